/*
 * Maps angle and radius to pixels around the centre of the axes box, and draws the face, grid,
 * artists, rim, labels and title on that basis. Angles are radians growing counterclockwise from
 * the right, and the radial limits run from the centre to the rim. draw_grid() also works out the
 * ticks and radius labels that draw_axis_decorations() reads, so it has to run first, even with
 * the grid switched off. Angle labels are placed by one shared method, which lets the title clear
 * them without depending on what was drawn before.
 */
#include "figure/polar/polar_axes.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "figure/scales/colors.h"
#include "figure/figure.h"

namespace kovra::fig {

namespace {

QPen styled_pen(const GridStyle& g, double width_px) {
    QColor c = require_color(g.color);
    // The grid's alpha multiplies the colour's own: 0.5 on a half-transparent colour leaves 0.25.
    c.setAlphaF(static_cast<float>(std::clamp(g.alpha, 0.0, 1.0) * c.alphaF()));
    const LineStyle style = parse_linestyle(g.linestyle);
    if (style == LineStyle::None) return QPen(Qt::NoPen);
    QPen pen(c, width_px);
    // Qt's default square cap would lengthen each dash and spoke by half the pen width at both
    // ends.
    pen.setCapStyle(Qt::FlatCap);
    if (style != LineStyle::Solid) {
        const auto dashes = dash_pattern(style, 1.0);
        if (!dashes.empty()) pen.setDashPattern(QList<qreal>(dashes.begin(), dashes.end()));
    }
    return pen;
}

}  // namespace

std::string degree_label(double degrees) {
    const double rounded = std::round(degrees);
    std::string text = std::abs(degrees - rounded) < 1e-9 ? fmt::format("{}", static_cast<long long>(rounded))
                                                          : fmt::format("{:.2f}", degrees);
    // Only text with a decimal point is trimmed, or "90" would shrink to "9". 22.5 goes from
    // "22.50" to "22.5", and 30.001 from "30.00" through "30." to "30".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return with_true_minus(text) + "\u00b0";
}

PolarAxes::PolarAxes(Figure* figure, std::optional<SubplotSlot> slot) : Axes(figure, std::move(slot)) {
    x_->limits = {0.0, 2.0 * std::numbers::pi};
    // The angle range stays one full turn whatever the data holds.
    x_->autoscale = false;
    grid_on_ = true;
    set_box_aspect(1.0);
}

QPointF PolarAxes::center_pixel() const { return bbox().center(); }

double PolarAxes::radius_pixels() const {
    const QRectF b = bbox();
    // The shorter side decides, so the circle fits any box: 300 by 200 px gives a radius of 100.
    return 0.5 * std::min(b.width(), b.height());
}

QPointF PolarAxes::data_to_pixel(double theta, double r) const {
    const Range rl = get_ylim();
    const double span = rl.hi - rl.lo;
    // With limits 1 to 3 and a 100 px circle, r = 2 lands 50 px out. A radius below the lower
    // limit turns negative and lands on the opposite side; limits without a span put everything at
    // the centre.
    const double rr = span != 0.0 ? (r - rl.lo) / span * radius_pixels() : 0.0;
    const QPointF c = center_pixel();
    // Pixel y grows downwards, so the sine is subtracted to make angles turn counterclockwise.
    return {c.x() + rr * std::cos(theta), c.y() - rr * std::sin(theta)};
}

std::optional<QPointF> PolarAxes::pixel_to_data(QPointF pixel) const {
    const QPointF c = center_pixel();
    const double dx = pixel.x() - c.x(), dy = c.y() - pixel.y();
    const double R = radius_pixels();
    if (!(R > 0.0)) return std::nullopt;
    double theta = std::atan2(dy, dx);
    // atan2 gives -π to π, while the axis runs from 0 to 2π: a pixel straight below the centre
    // goes from -π/2 to 3π/2.
    if (theta < 0) theta += 2.0 * std::numbers::pi;
    const Range rl = get_ylim();
    // Pixels outside the circle are converted too and give radii past the outer limit;
    // contains_pixel() is the test for being inside.
    return QPointF(theta, rl.lo + std::hypot(dx, dy) / R * (rl.hi - rl.lo));
}

bool PolarAxes::contains_pixel(QPointF pixel) const {
    const QPointF c = center_pixel();
    return std::hypot(pixel.x() - c.x(), pixel.y() - c.y()) <= radius_pixels();
}

void PolarAxes::autoscale_view() {
    x_->stale = false;
    // A radial range set by hand is kept, but the stale mark is cleared on this path as well.
    if (!y_->autoscale) { y_->stale = false; return; }
    double top = 0.0;
    bool any = false;
    for (const auto& a : artists_) {
        const auto b = a->data_bounds();
        if (!b || !b->has_y()) continue;
        any = true;
        // The sign is dropped because, measured from 0, r = -3 lies as far out as r = 3, only on
        // the opposite side.
        top = std::max({top, std::abs(b->ymax), std::abs(b->ymin)});
    }
    // The centre is r = 0; the outer circle the first nice tick at or past the data.
    double hi = 1.0;
    if (any && top > 0.0) {
        const auto ticks = nice_ticks(0.0, top, 5);
        hi = ticks.empty() ? top : ticks.back();
        // If the ticks are 0, 2, 4, 6, 8 and the data reaches 9, one more step makes the rim 10.
        // The small tolerance keeps a last tick that is a rounding error short of the data from
        // adding a whole ring.
        if (hi < top * (1 - 1e-12) && ticks.size() >= 2) hi += ticks[1] - ticks[0];
    }
    y_->limits = {0.0, hi};
    y_->stale = false;
}

void PolarAxes::draw_face(const RenderContext& ctx, const QRectF&) {
    if (face_.alpha() == 0) return;
    QPainter& p = *ctx.painter;
    p.setPen(Qt::NoPen);
    p.setBrush(face_);
    const double R = radius_pixels();
    p.drawEllipse(center_pixel(), R, R);
}

void PolarAxes::draw_grid(const RenderContext& ctx, const QRectF&) {
    const Range rl = get_ylim();
    const double R = radius_pixels();
    const int n = std::clamp(max_tick_intervals(R, yside_.tick_label_size, ctx.dpi, AxisOrientation::Vertical), 2, 6);
    // The limits may be reversed, so ticks are sought from the smaller to the larger, while the
    // positions below use the limits as set.
    const double lo = std::min(rl.lo, rl.hi), hi = std::max(rl.lo, rl.hi);
    yside_.drawn_ticks = yside_.fixed_ticks ? *yside_.fixed_ticks : nice_ticks(lo, hi, n);
    yside_.drawn_labels = ScalarFormatter().format(yside_.drawn_ticks, lo, hi);
    xside_.drawn_ticks.clear();
    xside_.drawn_labels = {};
    for (const double d : theta_grid_deg_) {
        xside_.drawn_ticks.push_back(d * std::numbers::pi / 180.0);
        xside_.drawn_labels.labels.push_back(degree_label(d));
    }
    // The return comes after the ticks and labels are stored, because draw_axis_decorations()
    // needs them without a grid too.
    if (!grid_on_) return;
    QPainter& p = *ctx.painter;
    p.setPen(styled_pen(grid_style_, ctx.pt(grid_style_.linewidth)));
    p.setBrush(Qt::NoBrush);
    const QPointF c = center_pixel();
    for (const double t : yside_.drawn_ticks) {
        const double rr = (t - rl.lo) / (rl.hi - rl.lo) * R;
        // Rings at the centre, on the rim or outside are left out; on a 100 px circle only radii
        // between 0.5 and 99.5 px are drawn. The rim belongs to draw_frame().
        if (rr > 0.5 && rr < R - 0.5) p.drawEllipse(c, rr, rr);
    }
    for (const double th : xside_.drawn_ticks) p.drawLine(c, QPointF(c.x() + R * std::cos(th), c.y() - R * std::sin(th)));
}

void PolarAxes::draw_artists(const RenderContext& ctx, const QRectF& box) {
    std::vector<Artist*> order;
    for (const auto& a : artists_) order.push_back(a.get());
    // A stable sort keeps artists of equal zorder in the order they were added, so later ones
    // paint on top.
    std::stable_sort(order.begin(), order.end(), [](const Artist* a, const Artist* b) { return a->zorder() < b->zorder(); });
    QPainter& p = *ctx.painter;
    QPainterPath circle;
    const double R = radius_pixels();
    // Half a pixel of slack keeps the clip from shaving the edge of what lies exactly on the rim.
    circle.addEllipse(center_pixel(), R + 0.5, R + 0.5);
    for (Artist* a : order) {
        if (!a->visible()) continue;
        // Each artist gets its own saved state, so neither the clip nor its pen and brush carry
        // over to the next.
        p.save();
        if (a->clip_on()) p.setClipPath(circle);
        a->draw(ctx);
        p.restore();
        // Read after draw(), since the extent depends on what was just painted. Clipped artists
        // stay within the circle and need no report.
        if (!a->clip_on()) ctx.add_extent(a->window_extent());
    }
}

void PolarAxes::draw_frame(const RenderContext& ctx, const QRectF&) {
    if (!outer_.visible) return;
    QPainter& p = *ctx.painter;
    p.setPen(QPen(outer_.color, ctx.pt(outer_.linewidth)));
    p.setBrush(Qt::NoBrush);
    const double R = radius_pixels();
    p.drawEllipse(center_pixel(), R, R);
}

std::vector<PolarAxes::AngleLabel> PolarAxes::angle_labels(const RenderContext& ctx) const {
    std::vector<AngleLabel> out;
    if (!xside_.show_tick_labels) return out;
    const QPointF c = center_pixel();
    const double R = radius_pixels();
    const double pad = ctx.pt(ANGLE_LABEL_PAD);
    for (const double deg : theta_grid_deg_) {
        const double th = deg * std::numbers::pi / 180.0;
        const QPointF dir(std::cos(th), -std::sin(th));
        AngleLabel l;
        l.text = degree_label(deg);
        const QSizeF size = Text::measure(ctx, l.text, xside_.tick_label_size);
        // The box's nearest side (or corner) sits `pad` outside the circle, whatever its width.
        const double reach = 0.5 * (std::abs(dir.x()) * size.width() + std::abs(dir.y()) * size.height());
        // Take a 100 px circle centred at (200, 200), a pad of 5 and a 30 by 10 label. At 0° the
        // reach is 15, so the box centre is at x = 320 and its left side at 305; at 90° the reach
        // is 5 and the bottom side sits at y = 95.
        const QPointF at = c + dir * (R + pad + reach);
        l.box = QRectF(at.x() - 0.5 * size.width(), at.y() - 0.5 * size.height(), size.width(), size.height());
        out.push_back(std::move(l));
    }
    return out;
}

void PolarAxes::draw_axis_decorations(const RenderContext& ctx, const QRectF&) {
    const QPointF c = center_pixel();
    const double R = radius_pixels();
    const Range rl = get_ylim();
    // Emptied before any drawing, so hidden labels leave no boxes from an earlier draw.
    angle_boxes_.clear();
    radial_boxes_.clear();
    for (const auto& l : angle_labels(ctx)) {
        Text::draw_plain(ctx, l.text, l.box.center(), xside_.tick_label_size, xside_.tick_label_color, HAlign::Center,
                         VAlign::Center);
        // These boxes must be complete before the radius labels, which are tested against them.
        angle_boxes_.push_back(l.box);
    }
    // Radius labels along a ray between two angle lines (22.5°).
    if (yside_.show_tick_labels) {
        const double th = 22.5 * std::numbers::pi / 180.0;
        for (std::size_t k = 0; k < yside_.drawn_ticks.size(); ++k) {
            const double rr = (yside_.drawn_ticks[k] - rl.lo) / (rl.hi - rl.lo) * R;
            // The number at the centre is skipped, and a tick without a matching label must not
            // read past the list.
            if (rr <= 0.5 || k >= yside_.drawn_labels.labels.size()) continue;
            const QPointF at(c.x() + rr * std::cos(th), c.y() - rr * std::sin(th));
            const std::string& text = yside_.drawn_labels.labels[k];
            // On a small circle the outer numbers would run into the angle labels: those are left out.
            const QSizeF size = Text::measure(ctx, text, yside_.tick_label_size);
            // The text stands to the right of and above its anchor, so this box has to match the
            // Left and Bottom alignment passed to draw_plain().
            const QRectF r(at.x(), at.y() - size.height(), size.width(), size.height());
            if (std::any_of(angle_boxes_.begin(), angle_boxes_.end(), [&](const QRectF& b) { return b.intersects(r); }))
                continue;
            const QPolygonF drawn = Text::draw_plain(ctx, text, at, yside_.tick_label_size, yside_.tick_label_color,
                                                     HAlign::Left, VAlign::Bottom);
            radial_boxes_.push_back(drawn.boundingRect());
        }
    }
}

void PolarAxes::draw_title(const RenderContext& ctx, const QRectF& box) {
    title_box_ = {};
    if (title_.empty()) return;
    // Above the highest angle label (their boxes as placed, at any label and title size).
    double top = center_pixel().y() - radius_pixels();
    if (axis_on_)
        for (const auto& l : angle_labels(ctx)) top = std::min(top, l.box.top());
    // Smaller y is higher: with the circle's top at 100 and a label top at 85, the title's bottom
    // goes to 85 less the pad. With the axis off only the circle counts.
    const QPolygonF drawn = Text::draw_plain(ctx, title_, QPointF(box.center().x(), top - ctx.pt(title_style_.pad)),
                                             title_style_.fontsize, require_color(title_style_.color), HAlign::Center,
                                             VAlign::Bottom, 0.0, title_style_.weight);
    title_box_ = drawn.boundingRect();
}

}  // namespace kovra::fig
