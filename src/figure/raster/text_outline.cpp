#include "figure/raster/text_outline.h"

#include "figure/raster/pixel_math.h"

#include <QFontInfo>
#include <QHash>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace kovra::fig {

namespace {

struct OutlineKey {
    QString font_key, text;
    double ox, oy, tolerance;
    bool operator==(const OutlineKey&) const = default;
};

struct OutlineKeyHash {
    std::size_t operator()(const OutlineKey& k) const {
        std::size_t h = qHash(k.font_key) ^ (qHash(k.text) * 0x9e3779b97f4a7c15ull);
        for (const double v : {k.ox, k.oy, k.tolerance}) h ^= std::hash<double>()(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

// The path's subpaths as closed polygons; a cubic piece becomes n chords, n chosen so that no chord
// strays more than `tolerance` from the curve (a chord of a parameter step h lies within
// h^2 / 8 * max |B''| of it, and |B''| <= 6 * the larger second difference of the control points).
void flatten(const QPainterPath& path, double tolerance, Outline& out) {
    std::size_t start = out.points.size();
    auto close = [&] {
        if (out.points.size() > start + 1 && out.points.back() == out.points[start]) out.points.pop_back();
        if (out.points.size() >= start + 3) out.ends.push_back(static_cast<std::uint32_t>(out.points.size()));
        else out.points.resize(start);
        start = out.points.size();
    };
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            close();
            out.points.emplace_back(e.x, e.y);
        } else if (e.isLineTo()) {
            out.points.emplace_back(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < n && !out.points.empty()) {
            const QPointF p0 = out.points.back(), p1(e.x, e.y);
            const QPointF p2(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
            const QPointF p3(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            i += 2;
            const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
            const double m = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * m / tolerance))), 1, 64);
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps, u = 1.0 - t;
                out.points.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
            }
        }
    }
    close();
}

using pixel::ceil_int;
using pixel::floor_int;

// Integral of clamp(v, 0, 1) from -infinity to s.
inline double ramp_integral(double s) { return s <= 0.0 ? 0.0 : s < 1.0 ? 0.5 * s * s : s - 0.5; }

// Coverage of a w x h block of pixels, built edge by edge as differences along each row.
class CoverageBuffer {
public:
    void reset(int w, int h) {
        w_ = w, h_ = h;
        diff_.assign(static_cast<std::size_t>(w) * h, 0.0f);
        first_.assign(static_cast<std::size_t>(h), w);
        last_.assign(static_cast<std::size_t>(h), -1);
    }
    // Columns of row r that an edge touched: the coverage is zero left of them and (the outline
    // being closed) right of them.
    int first_column(int r) const { return first_[static_cast<std::size_t>(r)]; }
    int last_column(int r) const { return last_[static_cast<std::size_t>(r)]; }
    // Adds the edge a -> b (block pixel coordinates): every pixel gets the part of the edge's height
    // that passes it on its left, weighted by how much of the pixel lies right of the edge.
    void add_edge(QPointF a, QPointF b) {
        if (a.y() == b.y()) return;
        const double dir = b.y() > a.y() ? 1.0 : -1.0;
        if (dir < 0) std::swap(a, b);
        const double dxdy = (b.x() - a.x()) / (b.y() - a.y());
        const int r0 = std::max(0, floor_int(a.y()));
        const int r1 = std::min(h_ - 1, ceil_int(b.y()) - 1);
        for (int r = r0; r <= r1; ++r) {
            const double top = std::max(a.y(), double(r)), bottom = std::min(b.y(), double(r + 1));
            if (!(bottom > top)) continue;
            const double xt = a.x() + (top - a.y()) * dxdy, xb = a.x() + (bottom - a.y()) * dxdy;
            add_row_piece(r, std::min(xt, xb), std::max(xt, xb), dir * (bottom - top));
        }
    }
    // Running sums along row r: the coverage of its pixels, 0 ... 1, into cover[0 .. w); the row's
    // differences are cleared.
    void row_coverage(int r, float* cover) {
        float* d = diff_.data() + static_cast<std::size_t>(r) * w_;
        float sum = 0.0f;
        const int c1 = std::min(w_ - 1, last_[static_cast<std::size_t>(r)]);
        for (int c = first_[static_cast<std::size_t>(r)]; c <= c1; ++c) {
            sum += d[c];
            d[c] = 0.0f;
            cover[c] = std::min(1.0f, std::abs(sum));
        }
    }

private:
    // A piece of an edge inside row r, spread uniformly over lo ... hi in x, of signed height d.
    void add_row_piece(int r, double lo, double hi, double d) {
        float* row = diff_.data() + static_cast<std::size_t>(r) * w_;
        const double span = hi - lo;
        const int c0 = floor_int(lo), c1 = floor_int(hi) + 1;
        int& first = first_[static_cast<std::size_t>(r)];
        int& last = last_[static_cast<std::size_t>(r)];
        first = std::min(first, std::max(c0, 0));
        last = std::max(last, std::min(c1, w_ - 1));
        if (c1 == c0 + 1 && c0 >= 0 && c1 < w_) {
            // Within one pixel column (the usual case): that pixel's share right of the piece is
            // the part right of its middle; the next one is wholly right of it.
            const double cover = d * (c1 - 0.5 * (lo + hi));
            row[c0] += static_cast<float>(cover);
            row[c1] += static_cast<float>(d - cover);
            return;
        }
        double prev = 0.0;
        for (int c = c0; c <= c1; ++c) {
            // Mean over the piece of the pixel's share right of it.
            const double share = span > 1e-9 ? (ramp_integral(c + 1 - lo) - ramp_integral(c + 1 - hi)) / span
                                             : std::clamp(c + 1 - 0.5 * (lo + hi), 0.0, 1.0);
            const double cover = d * share;
            if (c >= w_) break;
            row[std::max(c, 0)] += static_cast<float>(cover - prev);
            prev = cover;
        }
    }

    int w_ = 0, h_ = 0;
    std::vector<float> diff_;
    std::vector<int> first_, last_;
};

inline std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

}  // namespace

TextOutlines::TextOutlines(const QFont& font)
    : font_(font),
      // The family, size, weight and style, and the pixel size on the device the font was made for.
      font_key_(font.key() + QLatin1Char('|') + QString::number(QFontInfo(font).pixelSize())) {}

std::shared_ptr<const Outline> TextOutlines::get(const QString& text, QPointF origin, double tolerance) const {
    constexpr std::size_t CAPACITY = 512;
    thread_local std::unordered_map<OutlineKey, std::shared_ptr<const Outline>, OutlineKeyHash> cache;
    OutlineKey key{font_key_, text, origin.x(), origin.y(), tolerance};
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() >= CAPACITY) cache.clear();
    QPainterPath path;
    path.addText(origin, font_, text);
    auto outline = std::make_shared<Outline>();
    flatten(path, tolerance, *outline);
    return cache.emplace(std::move(key), std::move(outline)).first->second;
}

QRect outline_pixels(const Outline& outline, const QTransform& to_image) {
    if (outline.points.empty() || to_image.type() == QTransform::TxProject) return {};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    const double m11 = to_image.m11(), m12 = to_image.m12(), m21 = to_image.m21(), m22 = to_image.m22();
    const double dx = to_image.dx(), dy = to_image.dy();
    for (const QPointF& q : outline.points) {
        // (As fill_outline maps them, to the last bit.)
        const double px = m11 * q.x() + m21 * q.y() + dx, py = m12 * q.x() + m22 * q.y() + dy;
        x0 = std::min(x0, px), x1 = std::max(x1, px);
        y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    constexpr double FAR = 1e6;
    if (!(x0 > -FAR && x1 < FAR && y0 > -FAR && y1 < FAR)) return {};
    return QRect(QPoint(floor_int(x0), floor_int(y0)), QPoint(ceil_int(x1) - 1, ceil_int(y1) - 1));
}

void fill_outline(const RasterTarget& target, const Outline& outline, const QTransform& to_image, QRgb color) {
    if (to_image.type() == QTransform::TxProject) return;
    if (outline.points.empty() || !target.image || qAlpha(color) == 0) return;
    thread_local std::vector<QPointF> pts;
    pts.resize(outline.points.size());
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    const double m11 = to_image.m11(), m12 = to_image.m12(), m21 = to_image.m21(), m22 = to_image.m22();
    const double dx = to_image.dx(), dy = to_image.dy();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const QPointF& q = outline.points[i];
        pts[i] = QPointF(m11 * q.x() + m21 * q.y() + dx, m12 * q.x() + m22 * q.y() + dy);
        x0 = std::min(x0, pts[i].x()), x1 = std::max(x1, pts[i].x());
        y0 = std::min(y0, pts[i].y()), y1 = std::max(y1, pts[i].y());
    }
    // (Labels lie inside the figure: anything far beyond it is not drawn.)
    constexpr double FAR = 1e6;
    if (!(x0 > -FAR && x1 < FAR && y0 > -FAR && y1 < FAR)) return;
    // Pixels the outline touches, inside the clip.
    const QRect& clip = target.clip;
    const int left = std::max(clip.left(), floor_int(x0)), right = std::min(clip.right(), ceil_int(x1) - 1);
    const int top = std::max(clip.top(), floor_int(y0)), bottom = std::min(clip.bottom(), ceil_int(y1) - 1);
    if (left > right || top > bottom) return;
    const int w = right - left + 1, h = bottom - top + 1;
    thread_local CoverageBuffer buffer;
    thread_local std::vector<float> cover;
    buffer.reset(w, h);
    cover.resize(static_cast<std::size_t>(w));
    const QPointF shift(left, top);
    std::uint32_t begin = 0;
    for (const std::uint32_t end : outline.ends) {
        for (std::uint32_t i = begin; i < end; ++i)
            buffer.add_edge(pts[i] - shift, pts[i + 1 < end ? i + 1 : begin] - shift);
        begin = end;
    }
    // Source over, with the colour's premultiplied channels scaled by the coverage.
    const std::uint32_t sa = qAlpha(color), sr = qRed(color), sg = qGreen(color), sb = qBlue(color);
    // The painter writes into the image's own buffer (it detached it when it began); so do we.
    auto* bits = const_cast<uchar*>(target.image->constBits());
    const bool opaque = target.image->format() == QImage::Format_RGB32;
    const qsizetype stride = target.image->bytesPerLine();
    for (int r = 0; r < h; ++r) {
        const int c0 = buffer.first_column(r), c1 = std::min(w - 1, buffer.last_column(r));
        if (c0 > c1) continue;
        buffer.row_coverage(r, cover.data());
        auto* line = reinterpret_cast<std::uint32_t*>(bits + (top + r) * stride) + left;
        for (int c = c0; c <= c1; ++c) {
            const std::uint32_t a = static_cast<std::uint32_t>(cover[c] * 255.0f + 0.5f);
            if (a == 0) continue;
            const std::uint32_t inv = 255 - div255(sa * a);
            const std::uint32_t d = line[c];
            const std::uint32_t oa = opaque ? 255u : div255(sa * a) + div255(qAlpha(d) * inv);
            const std::uint32_t orr = div255(sr * a) + div255(qRed(d) * inv);
            const std::uint32_t og = div255(sg * a) + div255(qGreen(d) * inv);
            const std::uint32_t ob = div255(sb * a) + div255(qBlue(d) * inv);
            line[c] = (std::min(oa, 255u) << 24) | (std::min(orr, 255u) << 16) | (std::min(og, 255u) << 8) | std::min(ob, 255u);
        }
    }
}

}  // namespace kovra::fig
