#include "figure/contour_set.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <optional>

#include "figure/axes.h"
#include "figure/contour_raster.h"
#include "figure/raster_target.h"
#include "figure/stroke_raster.h"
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
        // The farthest point from the chord: its squared distance times len2 is cross^2, so no
        // division per point (a closed ring, len2 = 0: the distance from its start).
        double worst = -1.0;
        std::size_t at = a;
        const double ax = px[a].x(), ay = px[a].y(), dx = d.x(), dy = d.y();
        if (len2 > 0.0) {
            for (std::size_t i = a + 1; i < b; ++i) {
                const double cross = (px[i].x() - ax) * dy - (px[i].y() - ay) * dx;
                const double c2 = cross * cross;
                if (c2 > worst) worst = c2, at = i;
            }
            worst /= len2;
        } else {
            for (std::size_t i = a + 1; i < b; ++i) {
                const double ex = px[i].x() - ax, ey = px[i].y() - ay;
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
    std::vector<double> cum;
    struct Pending {
        QString text;
        QColor color;
        QPointF center;
        double angle, width;
    };
    std::vector<Pending> pending;
    for (std::size_t k = 0; k < levels_.size(); ++k) {
        const QColor color = level_color(k);
        QPen pen(color, ctx.pt(linewidth_));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::BevelJoin);
        p.setPen(pen);
        LevelStroke stroke(p, raster, color, pen.widthF());
        const std::string text = labels_on_ ? contour_label_text(levels_[k]) : std::string();
        const QString qtext = QString::fromStdString(text);
        const double text_w = labels_on_ ? metrics.horizontalAdvance(qtext) : 0.0;
        const double text_h = metrics.height();
        for (const ContourPath& path : paths_[k]) {
            std::vector<QPointF> px = to_pixels(map, path.points);
            if (path.closed && !px.empty()) px.push_back(px.front());
            px = simplified(std::move(px), tolerance);
            if (px.size() < 2) continue;
            double left = px[0].x(), right = left, top = px[0].y(), bottom = top;
            for (const QPointF& q : px) {
                left = std::min(left, q.x()), right = std::max(right, q.x());
                top = std::min(top, q.y()), bottom = std::max(bottom, q.y());
            }
            const QRectF b(QPointF(left, top), QPointF(right, bottom));
            extent = extent.isNull() ? b : extent.united(b);
            if (!labels_on_) {
                stroke.add(px);
                continue;
            }
            cum.assign(px.size(), 0.0);
            for (std::size_t i = 1; i < px.size(); ++i) {
                const QPointF d = px[i] - px[i - 1];
                cum[i] = cum[i - 1] + std::sqrt(d.x() * d.x() + d.y() * d.y());
            }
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
            pending.push_back({qtext, color, center, angle, text_w});
            drawn_labels_.push_back({text, center, angle, taken.back()});
        }
        stroke.flush();
    }
    // The labels over every line, grouped by their angle in whole degrees (a difference no one can
    // see): text at one rotation reuses the glyphs the font engine rendered for it.
    for (Pending& l : pending) l.angle = std::round(l.angle);
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.angle < b.angle; });
    p.setFont(font);
    const double text_h = metrics.height();
    for (const Pending& l : pending) {
        p.save();
        p.translate(l.center);
        p.rotate(-l.angle);
        p.setPen(l.color);
        const QRectF tr(-0.5 * l.width, -0.5 * text_h, l.width, text_h);
        p.drawText(tr, Qt::AlignCenter, l.text);
        p.restore();
    }
    set_drawn(extent);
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
    if (ax->kind() == AxesKind::Cartesian && draw_pixels(p, *ax)) {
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
