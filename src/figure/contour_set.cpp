#include "figure/contour_set.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "figure/axes.h"
#include "figure/figure_error.h"
#include "figure/ticker.h"
#include "figure/data_to_pixel.h"

namespace kovra::fig {

namespace {

std::pair<double, double> finite_range(const std::vector<double>& z) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const double v : z)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    return {lo, hi};
}

std::vector<QPointF> to_pixels(const DataToPixel& map, const std::vector<QPointF>& pts) {
    std::vector<QPointF> out;
    out.reserve(pts.size());
    for (const QPointF& p : pts) out.push_back(map(p.x(), p.y()));
    return out;
}

// The same line with only the points needed to stay within `tolerance` pixels of it (Douglas-Peucker,
// the ends stay): a fine grid gives many sub-pixel steps that cost stroking time and show nothing.
std::vector<QPointF> simplified(std::vector<QPointF> px, double tolerance) {
    if (px.size() < 3) return px;
    const double t2 = tolerance * tolerance;
    std::vector<char> keep(px.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> todo{{0, px.size() - 1}};
    while (!todo.empty()) {
        const auto [a, b] = todo.back();
        todo.pop_back();
        if (b <= a + 1) continue;
        const QPointF d = px[b] - px[a];
        const double len2 = d.x() * d.x() + d.y() * d.y();
        double worst = -1.0;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const QPointF e = px[i] - px[a];
            double dist2;
            if (len2 > 0.0) {
                const double cross = e.x() * d.y() - e.y() * d.x();
                dist2 = cross * cross / len2;
            } else {
                dist2 = e.x() * e.x() + e.y() * e.y();  // a closed ring: distance from its start
            }
            if (dist2 > worst) worst = dist2, at = i;
        }
        if (worst > t2) {
            keep[at] = 1;
            todo.emplace_back(a, at);
            todo.emplace_back(at, b);
        }
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < px.size(); ++i)
        if (keep[i]) px[n++] = px[i];
    px.resize(n);
    return px;
}

// Point and direction at arc length s along a pixel polyline with cumulative lengths `cum`.
std::pair<QPointF, QPointF> point_at(const std::vector<QPointF>& pts, const std::vector<double>& cum, double s) {
    const auto it = std::upper_bound(cum.begin(), cum.end(), s);
    std::size_t k = it == cum.begin() ? 0 : static_cast<std::size_t>(it - cum.begin()) - 1;
    k = std::min(k, pts.size() - 2);
    const double seg = cum[k + 1] - cum[k];
    const double t = seg > 0.0 ? std::clamp((s - cum[k]) / seg, 0.0, 1.0) : 0.0;
    return {pts[k] + t * (pts[k + 1] - pts[k]), pts[k + 1] - pts[k]};
}

// The lines of one level, stroked together. On a raster device an opaque line goes out as separate
// segments: Qt rasterises wide solid segments directly, several times faster than stroking a
// polyline with joins, and the missing joins of a smooth curve are invisible. A translucent line
// would show its overlaps at the joins, and a vector file should keep whole lines: those are drawn
// as polylines, in short pieces on a raster device (stroking cost grows faster than the length).
class LevelStroke {
public:
    LevelStroke(QPainter& p, bool raster, bool opaque) : p_(p), raster_(raster), segments_(raster && opaque) {}
    void add(const QPointF* pts, std::size_t n) {
        if (n < 2) return;
        if (segments_) {
            for (std::size_t i = 1; i < n; ++i) lines_.emplace_back(pts[i - 1], pts[i]);
            return;
        }
        const std::size_t piece = raster_ ? 48 : n;
        for (std::size_t start = 0; start + 1 < n; start += piece)
            p_.drawPolyline(pts + start, static_cast<int>(std::min(piece + 1, n - start)));
    }
    void add(const std::vector<QPointF>& pts) { add(pts.data(), pts.size()); }
    void flush() {
        if (!lines_.empty()) p_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        lines_.clear();
    }

private:
    QPainter& p_;
    bool raster_, segments_;
    std::vector<QLineF> lines_;
};

bool raster_device(const QPainter& p) { return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster; }

}  // namespace

std::string contour_label_text(double level) {
    if (std::abs(level) < 1e-12) level = 0.0;
    return with_true_minus(fmt::format("{:.6g}", level));
}

ContourSetBase::ContourSetBase(ContourData data, const ContourOptions& options, bool filled)
    : Artist(options.zorder), data_(std::move(data)), cmap_(Colormap::named(options.cmap)) {
    validate_contour_grid({data_.x, data_.y, data_.z});
    set_label(options.label);
    set_alpha(options.alpha);
    if (options.level_values) {
        levels_ = *options.level_values;
        std::sort(levels_.begin(), levels_.end());
        levels_.erase(std::unique(levels_.begin(), levels_.end()), levels_.end());
    } else {
        const auto [lo, hi] = finite_range(data_.z);
        if (std::isfinite(lo)) {
            const ContourLevels lv = contour_levels(lo, hi, options.levels);
            levels_ = filled ? lv.filled : lv.lines;
        }
    }
    double lo = levels_.empty() ? 0.0 : levels_.front(), hi = levels_.empty() ? 1.0 : levels_.back();
    vmin_ = options.vmin.value_or(lo);
    vmax_ = options.vmax.value_or(hi);
}

std::optional<DataBounds> ContourSetBase::data_bounds() const {
    DataBounds b;
    for (const double v : data_.x) b.add_x(v);
    for (const double v : data_.y) b.add_y(v);
    b.sticky_x = b.sticky_y = true;
    return b;
}

// ---- lines ---------------------------------------------------------------------------------------

ContourSet::ContourSet(ContourData data, const ContourOptions& options)
    : ContourSetBase(std::move(data), options, false), linewidth_(options.linewidth) {
    paths_ = contour_lines({data_.x, data_.y, data_.z}, levels_);
}

QColor ContourSet::level_color(std::size_t k) const { return with_alpha(cmap_.color(norm()(levels_[k]))); }

void ContourSet::clabel(const ContourLabelOptions& options) {
    labels_on_ = true;
    label_options_ = options;
}

void ContourSet::draw(const RenderContext& ctx) {
    drawn_labels_.clear();
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    const QRectF box = ax->bbox();
    const DataToPixel map(*ax);
    const QFont font = ctx.font(label_options_.fontsize);
    const QFontMetricsF metrics(font);
    const double gap = ctx.pt(label_options_.inline_spacing);
    QRectF extent;
    std::vector<QRectF> taken;
    p.setBrush(Qt::NoBrush);
    // A quarter of a device pixel: simplification that no one can see.
    const double device_scale = std::max(1e-6, std::sqrt(std::abs(p.deviceTransform().determinant())));
    const double tolerance = 0.25 / device_scale;
    const bool raster = raster_device(p);
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const QColor color = level_color(k);
        QPen pen(color, ctx.pt(linewidth_));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::BevelJoin);
        p.setPen(pen);
        LevelStroke stroke(p, raster, color.alpha() == 255);
        const std::string text = labels_on_ ? contour_label_text(levels_[k]) : std::string();
        const QString qtext = QString::fromStdString(text);
        const double text_w = labels_on_ ? metrics.horizontalAdvance(qtext) : 0.0;
        const double text_h = metrics.height();
        for (const ContourPath& path : paths_[k]) {
            std::vector<QPointF> px = to_pixels(map, path.points);
            if (path.closed && !px.empty()) px.push_back(px.front());
            px = simplified(std::move(px), tolerance);
            if (px.size() < 2) continue;
            QRectF b = QPolygonF(QList<QPointF>(px.begin(), px.end())).boundingRect();
            extent = extent.isNull() ? b : extent.united(b);
            std::vector<double> cum(px.size(), 0.0);
            for (std::size_t i = 1; i < px.size(); ++i) cum[i] = cum[i - 1] + std::hypot(px[i].x() - px[i - 1].x(), px[i].y() - px[i - 1].y());
            const double total = cum.back();
            const double need = text_w + 2.0 * gap;
            bool placed = false;
            double s_center = 0.0;
            if (labels_on_ && total > 1.5 * need) {
                // Candidates from the middle outwards; the label must sit inside the axes and
                // clear of the labels already placed.
                for (const double f : {0.5, 0.35, 0.65, 0.2, 0.8, 0.1, 0.9}) {
                    const double s = f * total;
                    if (s < 0.5 * need || s > total - 0.5 * need) continue;
                    const QPointF c = point_at(px, cum, s).first;
                    const QRectF lb(c.x() - 0.5 * need, c.y() - 0.5 * need, need, need);
                    if (!box.contains(lb)) continue;
                    if (std::any_of(taken.begin(), taken.end(), [&](const QRectF& t) { return t.intersects(lb); })) continue;
                    s_center = s;
                    placed = true;
                    taken.push_back(lb.adjusted(0.5 * need - 0.5 * text_w, 0.5 * need - 0.5 * text_h,
                                                -(0.5 * need - 0.5 * text_w), -(0.5 * need - 0.5 * text_h)));
                    break;
                }
            }
            if (!placed) {
                stroke.add(px);
                continue;
            }
            const double s0 = s_center - 0.5 * need, s1 = s_center + 0.5 * need;
            const QPointF a = point_at(px, cum, s0).first, c = point_at(px, cum, s1).first;
            const QPointF center = point_at(px, cum, s_center).first;
            double angle = std::atan2(-(c.y() - a.y()), c.x() - a.x()) * 180.0 / M_PI;
            if (angle > 90.0) angle -= 180.0;
            if (angle <= -90.0) angle += 180.0;
            if (label_options_.inline_break) {
                // The polyline before s0 and after s1 (for a closed path: one piece round the back).
                std::vector<QPointF> before, after;
                for (std::size_t i = 0; i < px.size(); ++i) {
                    if (cum[i] < s0) before.push_back(px[i]);
                    if (cum[i] > s1) after.push_back(px[i]);
                }
                before.push_back(a);
                after.insert(after.begin(), c);
                if (path.closed) {
                    after.insert(after.end(), before.begin() + (before.size() > 1 ? 1 : 0), before.end());
                    stroke.add(after);
                } else {
                    stroke.add(before);
                    stroke.add(after);
                }
            } else {
                stroke.add(px);
            }
            p.save();
            p.translate(center);
            p.rotate(-angle);
            p.setFont(font);
            p.setPen(color);
            const QRectF tr(-0.5 * text_w, -0.5 * text_h, text_w, text_h);
            p.drawText(tr, Qt::AlignCenter, qtext);
            p.restore();
            p.setPen(pen);
            drawn_labels_.push_back({text, center, angle, taken.back()});
        }
        stroke.flush();
    }
    set_drawn(extent);
}

// ---- filled ----------------------------------------------------------------------------------------

FilledContourSet::FilledContourSet(ContourData data, const ContourOptions& options)
    : ContourSetBase(std::move(data), options, true) {
    if (levels_.size() >= 2) bands_ = contour_bands({data_.x, data_.y, data_.z}, levels_);
}

QColor FilledContourSet::band_color(std::size_t k) const {
    return with_alpha(cmap_.color(norm()(0.5 * (levels_[k] + levels_[k + 1]))));
}

void FilledContourSet::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    const DataToPixel map(*ax);
    QRectF extent;
    QPolygonF px;
    // Bands are filled without antialiasing: neighbours then meet without seams (nothing is
    // stroked along the boundaries), and large paths fill many times faster.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t k = 0; k < bands_.size(); ++k) {
        if (bands_[k].rings.empty()) continue;
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const auto& ring : bands_[k].rings) {
            px.clear();
            px.reserve(static_cast<qsizetype>(ring.size()));
            for (const QPointF& q : ring) px.append(map(q.x(), q.y()));
            path.addPolygon(px);
            path.closeSubpath();
        }
        const QColor c = band_color(k);
        // An opaque band gets a hairline of its own colour so neighbours meet without seams.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path);
        extent = extent.isNull() ? path.boundingRect() : extent.united(path.boundingRect());
    }
    p.restore();
    set_drawn(extent);
}

}  // namespace kovra::fig
