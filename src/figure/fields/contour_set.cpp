#include "figure/fields/contour_set.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <optional>

#include "figure/axes.h"
#include "figure/raster/contour_raster.h"
#include "figure/raster/raster_target.h"
#include "figure/raster/stroke_raster.h"
#include "figure/raster/text_outline.h"
#include "figure/figure_error.h"
#include "figure/raster/parallel_bands.h"
#include "figure/scales/ticker.h"
#include "figure/data_to_pixel.h"

namespace kovra::fig {

namespace {

std::pair<double, double> finite_range(const std::vector<double>& z) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const double v : z)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    return {lo, hi};
}

// Keeps of the line only the points needed to stay within `tolerance` pixels of it (Douglas-Peucker,
// the ends stay): a fine grid gives many sub-pixel steps that cost stroking time and show nothing.
// `keep` and `todo` are scratch space, reused from line to line.
void simplify(std::vector<QPointF>& px, double tolerance, std::vector<char>& keep,
              std::vector<std::pair<std::size_t, std::size_t>>& todo) {
    if (px.size() < 3) return;
    const double t2 = tolerance * tolerance;
    keep.assign(px.size(), 0);
    keep.front() = keep.back() = 1;
    todo.clear();
    todo.emplace_back(0, px.size() - 1);
    const QPointF* pts = px.data();
    while (!todo.empty()) {
        const auto [a, b] = todo.back();
        todo.pop_back();
        if (b <= a + 1) continue;
        const QPointF d = pts[b] - pts[a];
        const double len2 = d.x() * d.x() + d.y() * d.y();
        // The farthest point from the chord: its squared distance times len2 is cross^2, so no
        // division per point (a closed ring, len2 = 0: the distance from its start).
        double worst = -1.0;
        std::size_t at = a;
        const double ax = pts[a].x(), ay = pts[a].y(), dx = d.x(), dy = d.y();
        if (len2 > 0.0) {
            for (std::size_t i = a + 1; i < b; ++i) {
                const double cross = (pts[i].x() - ax) * dy - (pts[i].y() - ay) * dx;
                const double c2 = cross * cross;
                if (c2 > worst) worst = c2, at = i;
            }
            worst /= len2;
        } else {
            for (std::size_t i = a + 1; i < b; ++i) {
                const double ex = pts[i].x() - ax, ey = pts[i].y() - ay;
                const double dist2 = ex * ex + ey * ey;
                if (dist2 > worst) worst = dist2, at = i;
            }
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
}

// A label's box in pixels; boxes that only touch do not overlap.
struct PixelBox {
    double x0, y0, x1, y1;
    bool overlaps(const PixelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Point and direction at arc length s along a pixel polyline with cumulative lengths `cum`.
std::pair<QPointF, QPointF> point_at(const QPointF* pts, std::size_t n, const double* cum, double s) {
    const double* it = std::upper_bound(cum, cum + n, s);
    std::size_t k = it == cum ? 0 : static_cast<std::size_t>(it - cum) - 1;
    k = std::min(k, n - 2);
    const double seg = cum[k + 1] - cum[k];
    const double t = seg > 0.0 ? std::clamp((s - cum[k]) / seg, 0.0, 1.0) : 0.0;
    return {pts[k] + t * (pts[k + 1] - pts[k]), pts[k + 1] - pts[k]};
}

// The lines of one level, stroked together. On a raster device an opaque line goes out as separate
// segments: straight into the image where the stroke raster takes it (square ends, each pixel
// covered once, so the joints of a curve show neither seams nor overlaps), else through Qt's
// rasteriser, several times faster for wide solid segments than stroking a polyline with joins. A
// translucent line would show its overlaps at the joins, and a vector file should keep whole
// lines: those are drawn as polylines, in short pieces on a raster device (stroking cost grows
// faster than the length).
class LevelStroke {
public:
    LevelStroke(QPainter& p, bool raster, const QColor& color, double width)
        : p_(p), raster_(raster), segments_(raster && color.alpha() == 255), width_(width) {
        if (!segments_) return;
        direct_.emplace(p);
        if (direct_->handles_width(width)) direct_->begin(color);
        else direct_.reset();
    }
    void add(const QPointF* pts, std::size_t n) {
        if (n < 2) return;
        if (direct_) {
            for (std::size_t i = 1; i < n; ++i) direct_->add_joined_segment(pts[i - 1], pts[i], width_);
            return;
        }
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
        if (direct_) direct_->end();
        if (!lines_.empty()) p_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        lines_.clear();
    }

private:
    QPainter& p_;
    bool raster_, segments_;
    std::optional<StrokeRaster> direct_;
    double width_;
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
        // A level that is not a number has no line; filled bands need numbers to lie between.
        const auto nan = [](double v) { return std::isnan(v); };
        if (filled && std::any_of(levels_.begin(), levels_.end(), nan))
            throw FigureError("Os níveis de contorno preenchido devem ser números.");
        levels_.erase(std::remove_if(levels_.begin(), levels_.end(), nan), levels_.end());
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
    layout_.valid = false;
}

void ContourSet::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible()) {
        drawn_labels_.clear();
        layout_.valid = false;
        set_drawn({});
        return;
    }
    QPainter& p = *ctx.painter;
    const QFont font = ctx.font(label_options_.fontsize);
    // A quarter of a device pixel: simplification that no one can see.
    const double device_scale = std::max(1e-6, std::sqrt(std::abs(p.deviceTransform().determinant())));
    const QPaintDevice* device = p.device();
    const QRectF box = ax->bbox();
    const Range xl = ax->get_xlim(), yl = ax->get_ylim();
    std::vector<double> key{box.left(), box.top(), box.width(), box.height(), xl.lo, xl.hi, yl.lo, yl.hi,
                            0.25 / device_scale, ctx.pt(label_options_.fontsize), ctx.pt(label_options_.inline_spacing),
                            ctx.font_scale, device ? double(device->logicalDpiX()) : 0.0,
                            device ? double(device->logicalDpiY()) : 0.0, double(ax->xscale() == Scale::Log),
                            double(ax->yscale() == Scale::Log)};
    QString font_key = font.key();
    // Only plain axes map linearly, from their box and limits alone.
    const bool linear = ax->kind() == AxesKind::Cartesian || ax->kind() == AxesKind::Colorbar;
    if (!linear || !layout_.valid || layout_.key != key || layout_.font_key != font_key)
        make_layout(ctx, font, std::move(key), std::move(font_key), linear);
    const bool raster = raster_device(p);
    p.setBrush(Qt::NoBrush);
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const auto& pts = layout_.points[k];
        if (pts.empty()) continue;
        const QColor color = level_color(k);
        QPen pen(color, ctx.pt(linewidth_));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::BevelJoin);
        p.setPen(pen);
        LevelStroke stroke(p, raster, color, pen.widthF());
        std::uint32_t begin = 0;
        for (const std::uint32_t end : layout_.ends[k]) {
            stroke.add(pts.data() + begin, end - begin);
            begin = end;
        }
        stroke.flush();
    }
    if (!drawn_labels_.empty()) draw_labels(ctx, font);
    set_drawn(layout_.extent);
}

void ContourSet::make_layout(const RenderContext& ctx, const QFont& font, std::vector<double> key, QString font_key,
                             bool linear) {
    ++layouts_made_;
    Layout& out = layout_;
    out.key = std::move(key);
    out.font_key = std::move(font_key);
    out.points.assign(levels_.size(), {});
    out.ends.assign(levels_.size(), {});
    out.label_levels.clear();
    out.extent = QRectF();
    drawn_labels_.clear();
    const QPainter& p = *ctx.painter;
    const Axes& ax = *axes();
    const QRectF box = ax.bbox();
    const DataToPixel map(ax);
    const double device_scale = std::max(1e-6, std::sqrt(std::abs(p.deviceTransform().determinant())));
    const double tolerance = 0.25 / device_scale;
    const int nl = static_cast<int>(levels_.size());
    // The lines in pixels, simplified (levels side by side for a large set on plain axes, whose
    // mapping is a pure function) ...
    struct Simplified {
        std::vector<QPointF> pts;
        std::vector<double> arc;            // arc length at each point, from its line's start
        std::vector<std::uint32_t> ends;    // of each line in pts
        std::vector<std::uint32_t> closed;  // 1 for a closed line
    };
    std::vector<Simplified> lines(levels_.size());
    std::size_t total = 0;
    for (const auto& level : paths_)
        for (const ContourPath& path : level) total += path.points.size();
    // (A point costs about as much as four grid cells do in the tracing.)
    const int per_level = static_cast<int>(std::min<std::size_t>(4 * total / std::max(nl, 1), 1u << 30));
    const std::vector<int> bands = linear ? row_bands(nl, per_level) : std::vector<int>{0, nl};
    run_bands(bands, [&](int, int k0, int k1) {
        std::vector<QPointF> px;
        std::vector<char> keep;
        std::vector<std::pair<std::size_t, std::size_t>> todo;
        for (int k = k0; k < k1; ++k) {
            Simplified& s = lines[static_cast<std::size_t>(k)];
            for (const ContourPath& path : paths_[static_cast<std::size_t>(k)]) {
                px.clear();
                for (const QPointF& q : path.points) px.push_back(map(q.x(), q.y()));
                if (path.closed && !px.empty()) px.push_back(px.front());
                simplify(px, tolerance, keep, todo);
                if (px.size() < 2) continue;
                s.pts.insert(s.pts.end(), px.begin(), px.end());
                if (labels_on_) {
                    double length = 0.0;
                    s.arc.push_back(0.0);
                    for (std::size_t i = 1; i < px.size(); ++i) {
                        const QPointF d = px[i] - px[i - 1];
                        s.arc.push_back(length += std::sqrt(d.x() * d.x() + d.y() * d.y()));
                    }
                }
                s.ends.push_back(static_cast<std::uint32_t>(s.pts.size()));
                s.closed.push_back(path.closed ? 1u : 0u);
            }
        }
    });
    // ... then the labels placed, level after level, clear of those placed before.
    const QFontMetricsF metrics(font, p.device());
    const double gap = ctx.pt(label_options_.inline_spacing);
    const double text_h = metrics.height();
    std::vector<PixelBox> taken;
    std::vector<QPointF> before, after;
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        Simplified& level = lines[k];
        for (const QPointF& q : level.pts) {
            left = std::min(left, q.x()), right = std::max(right, q.x());
            top = std::min(top, q.y()), bottom = std::max(bottom, q.y());
        }
        if (!labels_on_) {
            out.points[k] = std::move(level.pts);
            out.ends[k] = std::move(level.ends);
            continue;
        }
        std::vector<QPointF>& level_pts = out.points[k];
        std::vector<std::uint32_t>& level_ends = out.ends[k];
        level_pts.reserve(level.pts.size() + 2 * level.ends.size());
        auto add_piece = [&](const QPointF* first, const QPointF* last) {
            if (last - first < 2) return;
            level_pts.insert(level_pts.end(), first, last);
            level_ends.push_back(static_cast<std::uint32_t>(level_pts.size()));
        };
        const std::string text = contour_label_text(levels_[k]);
        const double text_w = metrics.horizontalAdvance(QString::fromStdString(text));
        const double need = text_w + 2.0 * gap;
        std::uint32_t begin = 0;
        for (std::size_t li = 0; li < level.ends.size(); ++li) {
            const QPointF* px = level.pts.data() + begin;
            const std::size_t n = level.ends[li] - begin;
            begin = level.ends[li];
            const bool closed = level.closed[li] != 0;
            const double length = level.arc[begin - 1];
            if (!(length > 1.5 * need)) {  // too short for a label
                add_piece(px, px + n);
                continue;
            }
            const double* cum = level.arc.data() + (begin - n);
            bool placed = false;
            double s_center = 0.0;
            // Candidates from the middle outwards; the label must sit inside the axes and
            // clear of the labels already placed.
            for (const double f : {0.5, 0.35, 0.65, 0.2, 0.8, 0.1, 0.9}) {
                const double s = f * length;
                if (s < 0.5 * need || s > length - 0.5 * need) continue;
                const QPointF c = point_at(px, n, cum, s).first;
                const QRectF lb(c.x() - 0.5 * need, c.y() - 0.5 * need, need, need);
                if (!box.contains(lb)) continue;
                const PixelBox pb{lb.left(), lb.top(), lb.right(), lb.bottom()};
                if (std::any_of(taken.begin(), taken.end(), [&](const PixelBox& t) { return t.overlaps(pb); })) continue;
                s_center = s;
                placed = true;
                const double mx = 0.5 * need - 0.5 * text_w, my = 0.5 * need - 0.5 * text_h;
                taken.push_back({pb.x0 + mx, pb.y0 + my, pb.x1 - mx, pb.y1 - my});
                break;
            }
            if (!placed) {
                add_piece(px, px + n);
                continue;
            }
            const double s0 = s_center - 0.5 * need, s1 = s_center + 0.5 * need;
            const QPointF a = point_at(px, n, cum, s0).first, c = point_at(px, n, cum, s1).first;
            const QPointF center = point_at(px, n, cum, s_center).first;
            double angle = std::atan2(-(c.y() - a.y()), c.x() - a.x()) * 180.0 / M_PI;
            if (angle > 90.0) angle -= 180.0;
            if (angle <= -90.0) angle += 180.0;
            if (label_options_.inline_break) {
                // The polyline before s0 and after s1 (for a closed path: one piece round the back).
                before.clear();
                after.clear();
                for (std::size_t i = 0; i < n; ++i)
                    if (cum[i] < s0) before.push_back(px[i]);
                before.push_back(a);
                after.push_back(c);
                for (std::size_t i = 0; i < n; ++i)
                    if (cum[i] > s1) after.push_back(px[i]);
                if (closed) after.insert(after.end(), before.begin() + (before.size() > 1 ? 1 : 0), before.end());
                else add_piece(before.data(), before.data() + before.size());
                add_piece(after.data(), after.data() + after.size());
            } else {
                add_piece(px, px + n);
            }
            const PixelBox& t = taken.back();
            drawn_labels_.push_back({text, center, angle, QRectF(QPointF(t.x0, t.y0), QPointF(t.x1, t.y1))});
            out.label_levels.push_back(k);
        }
    }
    if (left <= right) out.extent = QRectF(QPointF(left, top), QPointF(right, bottom));
    out.valid = true;
}

void ContourSet::draw_labels(const RenderContext& ctx, const QFont& font) {
    QPainter& p = *ctx.painter;
    const QFontMetricsF metrics(font, p.device());
    const double text_h = metrics.height();
    // Each level's text width, measured once.
    std::vector<double> widths(levels_.size(), -1.0);
    auto width_of = [&](std::size_t k, const QString& text) {
        if (widths[k] < 0.0) widths[k] = metrics.horizontalAdvance(text);
        return widths[k];
    };
    const auto target = raster_target(p);
    if (!target || p.opacity() != 1.0 || !p.testRenderHint(QPainter::TextAntialiasing)) {
        p.setFont(font);
        for (std::size_t i = 0; i < drawn_labels_.size(); ++i) {
            const DrawnLabel& l = drawn_labels_[i];
            const std::size_t k = layout_.label_levels[i];
            const QString text = QString::fromStdString(l.text);
            const double w = width_of(k, text);
            p.save();
            p.translate(l.center);
            p.rotate(-l.angle);
            p.setPen(level_color(k));
            p.drawText(QRectF(-0.5 * w, -0.5 * text_h, w, text_h), Qt::AlignCenter, text);
            p.restore();
        }
        return;
    }
    // On an image the labels are their glyph outlines, filled straight into the pixels at their
    // angle, centred as text drawn centred in a box of its own size would be.
    const TextOutlines outlines(QFont(font, p.device()));
    const QTransform& to_image = target->to_device;
    const double tolerance = 0.1 / std::max(1e-6, std::sqrt(std::abs(to_image.determinant())));
    struct Fill {
        std::shared_ptr<const Outline> glyphs;
        QTransform to_image;
        QRgb color;
        QRect pixels;  // with a pixel to spare
    };
    std::vector<std::shared_ptr<const Outline>> level_glyphs(levels_.size());
    std::vector<Fill> fills;
    fills.reserve(drawn_labels_.size());
    for (std::size_t i = 0; i < drawn_labels_.size(); ++i) {
        const DrawnLabel& l = drawn_labels_[i];
        const std::size_t k = layout_.label_levels[i];
        if (!level_glyphs[k]) {
            const QString text = QString::fromStdString(l.text);
            level_glyphs[k] = outlines.get(text, QPointF(-0.5 * width_of(k, text), -0.5 * text_h + metrics.ascent()), tolerance);
        }
        QTransform t;
        t.translate(l.center.x(), l.center.y());
        t.rotate(-l.angle);
        t *= to_image;
        const QRect px = outline_pixels(*level_glyphs[k], t).adjusted(-1, -1, 1, 1);
        fills.push_back({level_glyphs[k], t, qPremultiply(level_color(k).rgba()), px});
    }
    // Many labels are filled on several threads, each in its own stripe of image rows: the
    // labels wholly inside a stripe there, in order, and those across two stripes afterwards.
    const QRect& clip = target->clip;
    constexpr int LABEL_WORK = 5000;  // about what a label costs, in grid cells of the tracing
    const int stripes = static_cast<int>(row_bands(static_cast<int>(fills.size()), LABEL_WORK).size()) - 1;
    const int stripe_h = std::max(1, (clip.height() + stripes - 1) / std::max(stripes, 1));
    std::vector<std::vector<const Fill*>> in_stripe(static_cast<std::size_t>(stripes));
    std::vector<const Fill*> across;
    for (const Fill& f : fills) {
        const int s0 = (f.pixels.top() - clip.top()) / stripe_h, s1 = (f.pixels.bottom() - clip.top()) / stripe_h;
        if (stripes > 1 && s0 == s1 && f.pixels.top() >= clip.top() && s1 < stripes) in_stripe[static_cast<std::size_t>(s0)].push_back(&f);
        else across.push_back(&f);
    }
    std::vector<int> bounds(static_cast<std::size_t>(stripes) + 1);
    for (int s = 0; s <= stripes; ++s) bounds[static_cast<std::size_t>(s)] = s;
    run_bands(bounds, [&](int, int s0, int s1) {
        for (int s = s0; s < s1; ++s)
            for (const Fill* f : in_stripe[static_cast<std::size_t>(s)]) fill_outline(*target, *f->glyphs, f->to_image, f->color);
    });
    for (const Fill* f : across) fill_outline(*target, *f->glyphs, f->to_image, f->color);
}

// ---- filled ----------------------------------------------------------------------------------------

FilledContourSet::FilledContourSet(ContourData data, const ContourOptions& options)
    : ContourSetBase(std::move(data), options, true) {}

const std::vector<ContourRegion>& FilledContourSet::bands() const {
    if (!bands_) {
        bands_.emplace();
        if (levels_.size() >= 2) *bands_ = contour_bands({data_.x, data_.y, data_.z}, levels_);
    }
    return *bands_;
}

QColor FilledContourSet::band_color(std::size_t k) const {
    return with_alpha(cmap_.color(norm()(0.5 * (levels_[k] + levels_[k + 1]))));
}

void FilledContourSet::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    drawn_as_pixels_ = false;
    if (!ax || !visible() || levels_.size() < 2) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    // The pixel classifier maps pixels to data linearly: log axes take the rings.
    const bool linear = ax->xscale() == Scale::Linear && ax->yscale() == Scale::Linear;
    if (ax->kind() == AxesKind::Cartesian && linear && draw_pixels(p, *ax)) {
        drawn_as_pixels_ = true;
        return;
    }
    draw_rings(p, *ax);
}

bool FilledContourSet::draw_pixels(QPainter& p, const Axes& ax) {
    const auto target = raster_target(p);
    if (!target) return false;
    const QRectF box = ax.bbox();
    const Range xl = ax.get_xlim(), yl = ax.get_ylim();
    const AxisMap mx{xl.lo, xl.hi, box.left(), box.right()}, my{yl.lo, yl.hi, box.bottom(), box.top()};
    const QTransform& t = target->to_device;
    // Image pixels that the grid covers, inside the clip.
    const double gx0 = mx.to_pixel(data_.x.front()), gx1 = mx.to_pixel(data_.x.back());
    const double gy0 = my.to_pixel(data_.y.front()), gy1 = my.to_pixel(data_.y.back());
    const QRectF grid_px = t.mapRect(QRectF(QPointF(gx0, gy0), QPointF(gx1, gy1)).normalized());
    const QRect area = (QRectF(target->clip) & grid_px).toAlignedRect() & target->clip;
    PixelCache key;
    key.area = area;
    key.device = {t.m11(), t.m22(), t.dx(), t.dy()};
    key.view = {xl.lo, xl.hi, yl.lo, yl.hi, box.left(), box.top(), box.width(), box.height()};
    key.colors.reserve(levels_.size() - 1);
    for (std::size_t k = 0; k + 1 < levels_.size(); ++k) key.colors.push_back(qPremultiply(band_color(k).rgba()));
    if (!(pixels_ == key) || pixels_.image.isNull()) {
        const BandClassifier classifier({data_.x, data_.y, data_.z}, levels_);
        // What the bands reach, as drawn extent (in painter coordinates, like the rings' box).
        const BandClassifier::Box cover = classifier.covered();
        key.extent = cover.xmin <= cover.xmax
            ? QRectF(QPointF(mx.to_pixel(cover.xmin), my.to_pixel(cover.ymin)),
                     QPointF(mx.to_pixel(cover.xmax), my.to_pixel(cover.ymax))).normalized()
            : QRectF();
        if (!area.isEmpty()) {
            // Image pixel -> painter coordinates -> data, one axis at a time.
            const double sx = 1.0 / t.m11(), ox = -t.dx() / t.m11(), sy = 1.0 / t.m22(), oy = -t.dy() / t.m22();
            const double dx = mx.to_data(1.0) - mx.to_data(0.0), dy = my.to_data(1.0) - my.to_data(0.0);
            const PixelToData to_x{dx * sx, mx.to_data(0.0) + dx * ox}, to_y{dy * sy, my.to_data(0.0) + dy * oy};
            key.image = band_image(classifier, key.colors, area, to_x, to_y);
        }
        pixels_ = std::move(key);
    }
    set_drawn(pixels_.extent);
    if (pixels_.image.isNull()) return true;
    p.save();
    p.resetTransform();
    p.drawImage(area.topLeft(), pixels_.image);
    p.restore();
    return true;
}

void FilledContourSet::draw_rings(QPainter& p, const Axes& ax) {
    const DataToPixel map(ax);
    QRectF extent;
    QPolygonF px;
    // Bands are filled without antialiasing: neighbours then meet without seams (nothing is
    // stroked along the boundaries), and large paths fill many times faster.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto& regions = bands();
    for (std::size_t k = 0; k < regions.size(); ++k) {
        if (regions[k].rings.empty()) continue;
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const auto& ring : regions[k].rings) {
            px.clear();
            px.reserve(static_cast<qsizetype>(ring.size()));
            for (const QPointF& q : ring) px.append(map(q.x(), q.y()));
            path.addPolygon(px);
            path.closeSubpath();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(band_color(k));
        p.drawPath(path);
        extent = extent.isNull() ? path.boundingRect() : extent.united(path.boundingRect());
    }
    p.restore();
    set_drawn(extent);
}

}  // namespace kovra::fig
