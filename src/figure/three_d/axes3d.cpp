#include "figure/three_d/axes3d.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "figure/scales/colors.h"
#include "figure/figure.h"
#include "figure/raster/polygon_raster.h"
#include "figure/raster/raster_target.h"
#include "figure/raster/stroke_raster.h"
#include "figure/scales/ticker.h"

namespace kovra::fig {

namespace {

QPointF unit(QPointF v, QPointF fallback) {
    const double n = std::hypot(v.x(), v.y());
    return n > 1e-9 ? v / n : fallback;
}

double wrap_degrees(double a) {
    a = std::fmod(a + 180.0, 360.0);
    if (a < 0) a += 360.0;
    return a - 180.0;
}

QPen grid_pen(const GridStyle& g, double width_px) {
    QColor c = require_color(g.color);
    c.setAlphaF(static_cast<float>(std::clamp(g.alpha, 0.0, 1.0) * c.alphaF()));
    QPen pen(c, width_px);
    const LineStyle style = parse_linestyle(g.linestyle);
    if (style == LineStyle::None) return QPen(Qt::NoPen);
    if (style != LineStyle::Solid) {
        const auto dashes = dash_pattern(style, 1.0);
        if (!dashes.empty()) pen.setDashPattern(QList<qreal>(dashes.begin(), dashes.end()));
    }
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Straight lines in one pen at a time: solid smoothed ones written straight into the pixels when
// the painter allows it (the painter's stroker costs far more for these few long lines), the rest
// through the painter. Lines given between two calls of flush() (or set_pen()) are one batch: they
// cover a pixel they share once, as one path would.
class LinePainter {
public:
    explicit LinePainter(QPainter& p) : p_(p), direct_(p) {}
    void set_pen(const QPen& pen) {
        flush();
        p_.setPen(pen);
        none_ = pen.style() == Qt::NoPen;
        width_ = pen.widthF();
        on_ = pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern && !pen.isCosmetic() &&
              direct_.handles_width(width_);
        square_ = pen.capStyle() != Qt::FlatCap;
        color_ = pen.color();
    }
    void line(QPointF a, QPointF b) {
        if (none_) return;
        if (!on_) {
            p_.drawLine(a, b);
            return;
        }
        if (!open_) direct_.begin(color_), open_ = true;
        direct_.add_segment(a, b, width_, square_);
    }
    // Draws the batch so far; to be called before anything else is drawn over it.
    void flush() {
        if (open_) direct_.end(), open_ = false;
    }
    ~LinePainter() { flush(); }

private:
    QPainter& p_;
    StrokeRaster direct_;
    QColor color_;
    double width_ = 0.0;
    bool on_ = false, none_ = false, square_ = true, open_ = false;
};

// The edge of the box that carries an axis, as seen on screen: x and y along the near bottom edges
// (top edges when seen from below), z on the vertical side edge further right on screen; `out`
// points away from the box, across the edge.
struct AxisEdge {
    Vec3 a, b;         // ends in data coordinates
    QPointF pa, pb;    // and on screen
    QPointF out;
    Vec3 across;       // from the edge over its pane to the box's far side (the ticks' direction)
};

AxisEdge axis_edge(const Projection3D& proj, const QRectF& box, int axis) {
    const Limits3D l = proj.limits();
    const Vec3 eye = proj.eye_box();
    const double xf = eye.x > 0 ? l.x0 : l.x1, yf = eye.y > 0 ? l.y0 : l.y1, zf = eye.z > 0 ? l.z0 : l.z1;
    const double xn = eye.x > 0 ? l.x1 : l.x0, yn = eye.y > 0 ? l.y1 : l.y0;
    auto px = [&](const Vec3& v) { return Projection3D::to_pixel(proj.project(v).xy(), box); };
    AxisEdge e;
    if (axis == 0) e.a = {l.x0, yn, zf}, e.b = {l.x1, yn, zf}, e.across = {0, yf - yn, 0};
    else if (axis == 1) e.a = {xn, l.y0, zf}, e.b = {xn, l.y1, zf}, e.across = {xf - xn, 0, 0};
    else {
        const Vec3 c1{xn, yf, 0}, c2{xf, yn, 0};
        const double s1 = px({c1.x, c1.y, l.z0}).x(), s2 = px({c2.x, c2.y, l.z0}).x();
        const bool first = s1 >= s2;
        const Vec3 c = first ? c1 : c2;
        e.a = {c.x, c.y, l.z0}, e.b = {c.x, c.y, l.z1};
        e.across = first ? Vec3{xf - xn, 0, 0} : Vec3{0, yf - yn, 0};
    }
    e.pa = px(e.a);
    e.pb = px(e.b);
    const QPointF centre = px({0.5 * (l.x0 + l.x1), 0.5 * (l.y0 + l.y1), 0.5 * (l.z0 + l.z1)});
    const QPointF dir = unit(e.pb - e.pa, QPointF(1, 0));
    QPointF out = 0.5 * (e.pa + e.pb) - centre;
    out -= dir * (out.x() * dir.x() + out.y() * dir.y());
    e.out = unit(out, QPointF(0, 1));
    return e;
}

// Where one tick and its label go: the tick's foot on the edge (in perspective, where the grid
// line meets it), the label's line box and the box of its ink (what the eye sees of it).
struct TickSpot {
    QPointF at, centre;
    QRectF box, ink;
};

TickSpot tick_spot(const RenderContext& ctx, const AxisSide& s, const Projection3D& proj, const QRectF& box,
                   const AxisEdge& e, double t, const std::string& text) {
    TickSpot spot;
    spot.at = Projection3D::to_pixel(proj.project(e.a + (e.b - e.a) * t).xy(), box);
    const QSizeF size = Text::measure(ctx, text, s.tick_label_size);
    const double along = 0.5 * (std::abs(e.out.x()) * size.width() + std::abs(e.out.y()) * size.height());
    spot.centre = spot.at + e.out * (ctx.pt(s.tick_length) + ctx.pt(3.5) + along);
    spot.box = QRectF(spot.centre.x() - 0.5 * size.width(), spot.centre.y() - 0.5 * size.height(), size.width(),
                      size.height());
    // A one-line label: its baseline one ascent below the top of its line box.
    const QFontMetricsF fm(ctx.font(s.tick_label_size), ctx.painter ? ctx.painter->device() : nullptr);
    spot.ink = fm.tightBoundingRect(QString::fromStdString(text)).translated(spot.box.left(), spot.box.top() + fm.ascent());
    if (spot.ink.isEmpty()) spot.ink = spot.box;
    return spot;
}

// The clearance kept between the ink of neighbouring tick labels: side by side, and stacked.
QSizeF label_clearance(const RenderContext& ctx) { return {ctx.pt(3.0), ctx.pt(2.0)}; }

bool clear_of(const QRectF& a, const QRectF& b, QSizeF gap) {
    return !a.adjusted(-gap.width(), -gap.height(), gap.width(), gap.height()).intersects(b);
}

// The densest nice ticks (at most 8 intervals) whose labels, placed as draw_axis places them,
// stand clear of each other along the edge.
std::vector<double> edge_ticks(const RenderContext& ctx, const AxisSide& s, const Projection3D& proj, const QRectF& box,
                               const AxisEdge& e, double lo, double hi, double edge_lo, double edge_hi) {
    const double span = hi - lo;
    if (!(span > 0.0) || !std::isfinite(span)) return nice_ticks(lo, hi, 1);
    const QSizeF gap = label_clearance(ctx);
    std::vector<double> best = nice_ticks(lo, hi, 1);
    for (int n = 8; n >= 1; --n) {
        std::vector<double> ticks = nice_ticks(lo, hi, n);
        if (ticks.size() < 2) continue;
        if (!s.show_tick_labels || !(s.tick_label_size > 0.0)) return ticks;
        const auto labels = ScalarFormatter().format(ticks, lo, hi).labels;
        bool apart = true;
        QRectF previous;
        for (std::size_t k = 0; apart && k < ticks.size() && k < labels.size(); ++k) {
            const QRectF ink = tick_spot(ctx, s, proj, box, e, (ticks[k] - edge_lo) / (edge_hi - edge_lo), labels[k]).ink;
            apart = k == 0 || clear_of(ink, previous, gap);
            previous = ink;
        }
        if (apart) return ticks;
        best = std::move(ticks);
    }
    return best;
}

}  // namespace

Axes3D::Axes3D(Figure* figure, std::optional<SubplotSlot> slot) : Axes(figure, std::move(slot)) {
    grid_on_ = true;
    margin_ = 0.0;
    zside_.side = Side::Right;
}

void Axes3D::view_init(double elev_deg, double azim_deg) {
    elev_ = elev_deg;
    azim_ = azim_deg;
}

Limits3D Axes3D::limits() const {
    const Range xl = get_xlim(), yl = get_ylim(), zl = get_zlim();
    return {xl.lo, xl.hi, yl.lo, yl.hi, zl.lo, zl.hi};
}

Projection3D Axes3D::projection() const {
    const QRectF box = bbox();
    const double aspect = box.height() > 0.0 ? box.width() / box.height() : 1.0;
    return Projection3D(elev_, azim_, limits(), aspect);
}

Projected Axes3D::project(double x, double y, double z) const { return projection().project({x, y, z}); }

std::optional<Vec3> Axes3D::pointer_on_plane(QPointF pixel, double c) const {
    return projection().ray_meets_z(pixel_to_ndc(pixel), c);
}

QPointF Axes3D::data_to_pixel(double x, double y) const {
    return Projection3D::to_pixel(project(x, y, get_zlim().lo).xy(), bbox());
}

std::optional<QPointF> Axes3D::pixel_to_data(QPointF pixel) const {
    const auto hit = pointer_on_plane(pixel, get_zlim().lo);
    if (!hit) return std::nullopt;
    return QPointF(hit->x, hit->y);
}

Range Axes3D::get_zlim() const {
    if (z_.autoscale && (z_.stale || x_->stale || y_->stale)) const_cast<Axes3D*>(this)->autoscale_view();
    return z_.limits;
}

void Axes3D::set_zlim(double lo, double hi) {
    z_.limits = {lo, hi};
    z_.autoscale = false;
}

void Axes3D::set_zlim(std::optional<double> lo, std::optional<double> hi) {
    const Range now = get_zlim();
    set_zlim(lo.value_or(now.lo), hi.value_or(now.hi));
}

void Axes3D::set_zlabel(std::string text) { zside_.label = std::move(text); }

void Axes3D::set_zlabel(std::string text, const LabelStyle& style) {
    zside_.label = std::move(text);
    zside_.label_style = style;
}

void Axes3D::autoscale_view() {
    Bounds3D b;
    for (const auto& a : artists_)
        if (const auto* a3 = dynamic_cast<const Artist3D*>(a.get())) b.add(a3->bounds3d());
    auto fit = [&](SharedAxis& axis, double lo, double hi) {
        if (axis.autoscale) {
            if (b.empty()) {
                axis.limits = {0.0, 1.0};
            } else {
                const ViewLimits v = autoscale_limits(lo, hi, margin_);
                axis.limits = axis.inverted ? Range{v.hi, v.lo} : Range{v.lo, v.hi};
            }
        }
        axis.stale = false;
    };
    fit(*x_, b.xmin, b.xmax);
    fit(*y_, b.ymin, b.ymax);
    fit(z_, b.zmin, b.zmax);
}

// ---- plotting ----------------------------------------------------------------------------------------

std::shared_ptr<Surface3D> Axes3D::plot_surface(SurfaceData data, const SurfaceOptions& options) {
    z_.stale = true;
    return add_artist(std::make_shared<Surface3D>(std::move(data), options));
}

std::shared_ptr<Line3D> Axes3D::plot3D(std::vector<double> x, std::vector<double> y, std::vector<double> z,
                                       LineOptions options) {
    if (options.color.empty()) options.color = next_color();
    z_.stale = true;
    return add_artist(std::make_shared<Line3D>(std::move(x), std::move(y), std::move(z), options));
}

std::shared_ptr<Text3D> Axes3D::text3D(double x, double y, double z, std::string text, const TextOptions& options) {
    z_.stale = true;
    return add_artist(std::make_shared<Text3D>(x, y, z, std::move(text), options));
}

std::shared_ptr<PlaneContourf3D> Axes3D::contourf_on_plane(SurfaceData data, const PlaneContourOptions& options) {
    z_.stale = true;
    return add_artist(std::make_shared<PlaneContourf3D>(std::move(data), options));
}

// ---- rotation ------------------------------------------------------------------------------------------

void Axes3D::start_rotation(QPointF pixel) {
    if (!mouse_rotation_) return;
    rotating_ = true;
    press_ = pixel;
    press_elev_ = elev_;
    press_azim_ = azim_;
}

bool Axes3D::rotate_to(QPointF pixel) {
    if (!rotating_) return false;
    const QRectF box = bbox();
    if (box.width() <= 0 || box.height() <= 0) return false;
    // Half a turn per axes width; dragging up lowers the eye.
    const double dazim = (pixel.x() - press_.x()) / box.width() * 180.0;
    const double delev = (pixel.y() - press_.y()) / box.height() * 180.0;
    elev_ = std::clamp(press_elev_ + delev, -90.0, 90.0);
    azim_ = wrap_degrees(press_azim_ - dazim);
    return true;
}

// ---- drawing -------------------------------------------------------------------------------------------

void Axes3D::draw_grid(const RenderContext& ctx, const QRectF& box) {
    tick_boxes_.clear();
    label_shapes_ = {};
    for (auto& marks : tick_marks_) marks.clear();
    content_ = {};
    if (!axis_on_) return;
    const Projection3D proj = projection();
    const Limits3D l = proj.limits();
    for (int k = 0; k < 8; ++k) {
        const QPointF c = Projection3D::to_pixel(
            proj.project({k & 1 ? l.x1 : l.x0, k & 2 ? l.y1 : l.y0, k & 4 ? l.z1 : l.z0}).xy(), box);
        content_ = content_.united(QRectF(c, QSizeF(0.01, 0.01)));
    }
    const Vec3 eye = proj.eye_box();
    const double xf = eye.x > 0 ? l.x0 : l.x1, yf = eye.y > 0 ? l.y0 : l.y1, zf = eye.z > 0 ? l.z0 : l.z1;
    auto px = [&](double x, double y, double z) { return Projection3D::to_pixel(proj.project({x, y, z}).xy(), box); };
    QPainter& p = *ctx.painter;
    std::optional<PolygonRaster> raster;
    if (p.opacity() == 1.0)
        if (const auto target = raster_target(p)) raster.emplace(*target);
    LinePainter lines(p);
    if (panes_on_) {
        QPen edge(pane_edge_color_, ctx.pt(0.8));
        edge.setJoinStyle(Qt::MiterJoin);
        lines.set_pen(edge);
        // The three far faces, a shade apart so that the corner between them reads.
        const QColor shades[3] = {pane_color_, pane_color_.darker(102), pane_color_.darker(104)};
        const QPolygonF panes[3] = {
            QPolygonF{px(xf, l.y0, l.z0), px(xf, l.y1, l.z0), px(xf, l.y1, l.z1), px(xf, l.y0, l.z1)},
            QPolygonF{px(l.x0, yf, l.z0), px(l.x1, yf, l.z0), px(l.x1, yf, l.z1), px(l.x0, yf, l.z1)},
            QPolygonF{px(l.x0, l.y0, zf), px(l.x1, l.y0, zf), px(l.x1, l.y1, zf), px(l.x0, l.y1, zf)}};
        for (int k = 0; k < 3; ++k) {
            if (raster) {
                // Large fills, straight into the pixels; the edges (square ends meeting at the
                // corners) over them.
                raster->fill_quad(std::span<const QPointF, 4>(panes[k].constData(), 4), 0, qPremultiply(shades[k].rgba()),
                                  p.testRenderHint(QPainter::Antialiasing));
                for (int c = 0; c < 4; ++c) lines.line(panes[k][c], panes[k][(c + 1) % 4]);
                lines.flush();
            } else {
                p.setBrush(shades[k]);
                p.drawPolygon(panes[k]);
            }
        }
    }
    // Ticks of the three axes for the current view (used by the grid and the decorations).
    AxisSide* sides[3] = {&xside_, &yside_, &zside_};
    const double lo[3] = {std::min(l.x0, l.x1), std::min(l.y0, l.y1), std::min(l.z0, l.z1)};
    const double hi[3] = {std::max(l.x0, l.x1), std::max(l.y0, l.y1), std::max(l.z0, l.z1)};
    for (int a = 0; a < 3; ++a) {
        AxisSide& s = *sides[a];
        if (s.fixed_ticks) {
            s.drawn_ticks.clear();
            for (const double t : *s.fixed_ticks)
                if (t >= lo[a] - 1e-12 * (hi[a] - lo[a]) && t <= hi[a] + 1e-12 * (hi[a] - lo[a])) s.drawn_ticks.push_back(t);
        } else {
            const double edge_lo = a == 0 ? l.x0 : a == 1 ? l.y0 : l.z0, edge_hi = a == 0 ? l.x1 : a == 1 ? l.y1 : l.z1;
            s.drawn_ticks = edge_ticks(ctx, s, proj, box, axis_edge(proj, box, a), lo[a], hi[a], edge_lo, edge_hi);
        }
        s.drawn_labels = ScalarFormatter().format(s.drawn_ticks, lo[a], hi[a]);
        if (s.fixed_labels && s.fixed_ticks)
            s.drawn_labels = FixedFormatter(*s.fixed_ticks, *s.fixed_labels).format(s.drawn_ticks, lo[a], hi[a]);
    }
    if (!grid_on_) return;
    lines.set_pen(grid_pen(grid_style_, ctx.pt(grid_style_.linewidth)));
    p.setBrush(Qt::NoBrush);
    // One batch per axis: where the lines of two axes cross they blend twice, as lines drawn one
    // by one do.
    for (const double t : xside_.drawn_ticks) {
        lines.line(px(t, yf, l.z0), px(t, yf, l.z1));
        lines.line(px(t, l.y0, zf), px(t, l.y1, zf));
    }
    lines.flush();
    for (const double t : yside_.drawn_ticks) {
        lines.line(px(xf, t, l.z0), px(xf, t, l.z1));
        lines.line(px(l.x0, t, zf), px(l.x1, t, zf));
    }
    lines.flush();
    for (const double t : zside_.drawn_ticks) {
        lines.line(px(xf, l.y0, t), px(xf, l.y1, t));
        lines.line(px(l.x0, yf, t), px(l.x1, yf, t));
    }
}

void Axes3D::draw_artists(const RenderContext& ctx, const QRectF& box) {
    const Projection3D proj = projection();
    Scene3D scene(proj, box, ctx, &scene_storage_);
    // The non-flat surface with the most cells leads the order.
    const Surface3D* lead = nullptr;
    for (const auto& a : artists_) {
        const auto* s = dynamic_cast<const Surface3D*>(a.get());
        if (!s || !s->visible() || s->flat_level()) continue;
        if (!lead || s->x().size() * s->y().size() > lead->x().size() * lead->y().size()) lead = s;
    }
    scene.set_reference_grid(lead);
    std::vector<Artist*> flat;
    for (const auto& a : artists_) {
        if (const auto* a3 = dynamic_cast<const Artist3D*>(a.get())) a3->collect(scene);
        else flat.push_back(a.get());
    }
    QPainter& p = *ctx.painter;
    p.save();
    scene.paint(p);
    p.restore();
    drawn_primitives_ = scene.items().size();
    for (const auto& item : scene.items())
        if (!item.pixels.isEmpty()) content_ = content_.united(item.pixels.boundingRect().adjusted(0, 0, 0.01, 0.01));
    // Flat artists (texts and arrows in axes fractions, ...) over the scene, by drawing order.
    std::stable_sort(flat.begin(), flat.end(), [](const Artist* a, const Artist* b) { return a->zorder() < b->zorder(); });
    for (Artist* a : flat) {
        if (!a->visible()) continue;
        p.save();
        if (a->clip_on()) p.setClipRect(box.adjusted(-0.5, -0.5, 0.5, 0.5));
        a->draw(ctx);
        p.restore();
        if (!a->clip_on()) ctx.add_extent(a->window_extent());
    }
}

void Axes3D::draw_axis_decorations(const RenderContext& ctx, const QRectF& box) {
    const Projection3D proj = projection();
    for (int a = 0; a < 3; ++a) draw_axis(ctx, proj, box, a);
}

void Axes3D::draw_axis(const RenderContext& ctx, const Projection3D& proj, const QRectF& box, int axis) {
    const Limits3D l = proj.limits();
    const AxisEdge e = axis_edge(proj, box, axis);
    AxisSide& s = axis == 0 ? xside_ : axis == 1 ? yside_ : zside_;
    const QPointF pa = e.pa, pb = e.pb, out = e.out;
    const QPointF dir = unit(pb - pa, QPointF(1, 0));
    QPainter& p = *ctx.painter;
    const Spine& spine = spines_[static_cast<int>(Side::Bottom)];
    LinePainter lines(p);
    lines.set_pen(QPen(spine.color, ctx.pt(spine.linewidth)));
    lines.line(pa, pb);
    const double tick_px = ctx.pt(s.tick_length);
    const double pad_px = ctx.pt(3.5);
    const QSizeF gap = label_clearance(ctx);
    double reach = 0.0;  // how far the tick labels stick out along `out`
    const QPen tick_pen(s.tick_color, ctx.pt(s.tick_width));
    lines.set_pen(tick_pen);
    const double lo = axis == 0 ? l.x0 : axis == 1 ? l.y0 : l.z0, hi = axis == 0 ? l.x1 : axis == 1 ? l.y1 : l.z1;
    for (std::size_t k = 0; k < s.drawn_ticks.size(); ++k) {
        const double t = (s.drawn_ticks[k] - lo) / (hi - lo);
        const bool labelled = s.show_tick_labels && k < s.drawn_labels.labels.size();
        const std::string& text = labelled ? s.drawn_labels.labels[k] : std::string();
        const TickSpot spot = tick_spot(ctx, s, proj, box, e, t, text);
        // Across the edge in the plane of its pane, a sixtieth of the box inwards and half that
        // outwards, so that perspective shortens the marks as it does the box.
        const Vec3 foot = e.a + (e.b - e.a) * t;
        const QLineF mark(Projection3D::to_pixel(proj.project(foot - e.across * (1.0 / 120.0)).xy(), box),
                          Projection3D::to_pixel(proj.project(foot + e.across * (1.0 / 60.0)).xy(), box));
        lines.line(mark.p1(), mark.p2());
        tick_marks_[axis].push_back(mark);
        if (!labelled) continue;
        // A label whose ink would touch that of one already drawn (at a shared corner, on a
        // crowded edge) is left out.
        if (std::any_of(tick_boxes_.begin(), tick_boxes_.end(), [&](const QRectF& o) { return !clear_of(spot.ink, o, gap); }))
            continue;
        tick_boxes_.push_back(spot.ink);
        content_ = content_.united(spot.box);
        lines.flush();
        Text::draw_plain(ctx, text, spot.centre, s.tick_label_size, s.tick_label_color, HAlign::Center, VAlign::Center);
        lines.set_pen(tick_pen);
        const QSizeF size = spot.box.size();
        reach = std::max(reach, std::abs(out.x()) * size.width() + std::abs(out.y()) * size.height());
    }
    if (s.label.empty()) return;
    // The label runs along its edge as seen on screen, turned so that it never reads upside down
    // (edges close to vertical read upwards).
    const LabelStyle& ls = s.label_style;
    const QSizeF size = Text::measure(ctx, s.label, ls.fontsize, ls.weight);
    double rotation = std::atan2(-dir.y(), dir.x()) * 180.0 / std::numbers::pi;
    if (rotation > 90.0) rotation -= 180.0;
    if (rotation <= -90.0) rotation += 180.0;
    if (std::abs(rotation) > 80.0) rotation = 90.0;
    const double rad = rotation * std::numbers::pi / 180.0;
    const double cw = std::abs(std::cos(rad)), sw = std::abs(std::sin(rad));
    const double w = cw * size.width() + sw * size.height(), h = sw * size.width() + cw * size.height();
    const double along = 0.5 * (std::abs(out.x()) * w + std::abs(out.y()) * h);
    const QPointF c = 0.5 * (pa + pb) + out * (tick_px + pad_px + reach + ctx.pt(ls.labelpad) + along);
    label_shapes_[axis] = Text::draw_plain(ctx, s.label, c, ls.fontsize, require_color(ls.color), HAlign::Center,
                                           VAlign::Center, rotation, ls.weight);
    content_ = content_.united(label_shapes_[axis].boundingRect());
}

void Axes3D::draw_title(const RenderContext& ctx, const QRectF& box) {
    if (title_.empty()) return;
    // Just above what was drawn: the box is usually smaller than the axes area (and may reach
    // past its top in close perspective).
    const double top = content_.isNull() ? box.top() : content_.top();
    Text::draw_plain(ctx, title_, QPointF(box.center().x(), top - ctx.pt(title_style_.pad)), title_style_.fontsize,
                     require_color(title_style_.color), HAlign::Center, VAlign::Bottom, 0.0, title_style_.weight);
}

}  // namespace kovra::fig
