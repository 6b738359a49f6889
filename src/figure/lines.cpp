#include "figure/lines.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <optional>

#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/figure_error.h"
#include "figure/raster/stroke_raster.h"

namespace kovra::fig {

LineStyle parse_linestyle(std::string_view code) {
    if (code == "-" || code == "solid") return LineStyle::Solid;
    if (code == "--" || code == "dashed") return LineStyle::Dashed;
    if (code == ":" || code == "dotted") return LineStyle::Dotted;
    if (code == "-." || code == "dashdot") return LineStyle::DashDot;
    if (code.empty() || code == "None" || code == "none" || code == " ") return LineStyle::None;
    throw FigureError("Estilo de linha desconhecido: '" + std::string(code) + "'");
}

Marker parse_marker(std::string_view code) {
    if (code.empty() || code == "None" || code == "none" || code == " ") return Marker::None;
    if (code.size() == 1) {
        switch (code[0]) {
            case 'o': return Marker::Circle;
            case 's': return Marker::Square;
            case '^': return Marker::TriangleUp;
            case 'v': return Marker::TriangleDown;
            case 'D': return Marker::Diamond;
            case '+': return Marker::Plus;
            case 'x': return Marker::Cross;
            case '*': return Marker::Star;
            case '.': return Marker::Point;
            case '>': return Marker::TriangleRight;
            default: break;
        }
    }
    throw FigureError("Marcador desconhecido: '" + std::string(code) + "'");
}

// Entries alternate between drawn and open lengths: a Dashed pen 2 px wide draws 7.4 px, then
// leaves 3.2 px open.
std::vector<double> dash_pattern(LineStyle style, double /*linewidth_pt*/) {
    // In multiples of the line width, so dashes grow with thicker lines.
    switch (style) {
        case LineStyle::Dashed: return {3.7, 1.6};
        case LineStyle::Dotted: return {1.0, 1.65};
        case LineStyle::DashDot: return {6.4, 1.6, 1.0, 1.6};
        default: return {};
    }
}

namespace {

// Vertices sit on a circle, starting at start_deg and stepping 360 / n degrees. The sine is
// subtracted because pixel y grows downwards, so 90 degrees points up: n = 3, radius 10 and a
// start of 90 around (0, 0) give (0, -10), (-8.66, 5) and (8.66, 5).
QPolygonF regular_polygon(QPointF c, double radius, int n, double start_deg) {
    QPolygonF poly;
    for (int i = 0; i < n; ++i) {
        const double a = (start_deg + 360.0 * i / n) * M_PI / 180.0;
        poly << QPointF(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a));
    }
    return poly;
}

QPolygonF star(QPointF c, double radius) {
    QPolygonF poly;
    const double inner = radius * 0.381966;
    for (int i = 0; i < 10; ++i) {
        const double a = (90.0 + 36.0 * i) * M_PI / 180.0;
        const double r = i % 2 == 0 ? radius : inner;
        poly << QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    }
    return poly;
}

QPen make_pen(const QColor& color, double width_px, LineStyle style) {
    QPen pen(color, width_px);
    // Square caps add half the pen width at both ends of a dash and would turn the dotted 1.0 /
    // 1.65 into 2.0 / 0.65, so broken styles take flat caps.
    pen.setCapStyle(style == LineStyle::Solid ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    const auto dashes = dash_pattern(style, width_px);
    if (!dashes.empty()) {
        QList<qreal> pattern;
        for (double d : dashes) pattern << d;
        pen.setDashPattern(pattern);
    }
    return pen;
}

}  // namespace

// Two points or fewer, or a tolerance that is zero, negative or NaN, give the input back
// unchanged. With tolerance 0.15, the points (0,0), (1,0), (2,0.1), (3,0), (3,5) become (0,0),
// (3,0), (3,5): the third lies 0.1 off the strip's axis and is dropped, while the last lies 5 off
// it and closes the strip at (3,0).
std::vector<QPointF> simplify_polyline(const std::vector<QPointF>& pts, double tolerance) {
    // Reumann-Witkam: walk along a strip of half-width `tolerance` around the line through the
    // current key point and its successor; a point leaving the strip, or stepping back along it
    // (data doubling back), closes the strip at the previous point.
    if (pts.size() <= 2 || !(tolerance > 0.0)) return pts;
    std::vector<QPointF> out;
    out.reserve(pts.size());
    out.push_back(pts[0]);
    std::size_t key = 0, last = 1;
    double ux = pts[1].x() - pts[0].x(), uy = pts[1].y() - pts[0].y();
    // Points are pixel positions (clamped far below overflow): a plain root is enough.
    double len = std::sqrt(ux * ux + uy * uy);
    double reach = len;
    for (std::size_t i = 2; i < pts.size(); ++i) {
        const double dx = pts[i].x() - pts[key].x(), dy = pts[i].y() - pts[key].y();
        bool keep_going = false;
        // Two equal points give a strip without a direction. The division is skipped and
        // keep_going stays false, so the next point closes that strip.
        if (len > 0.0) {
            const double along = (dx * ux + dy * uy) / len;
            const double across = std::abs(dx * uy - dy * ux) / len;
            // reach is the furthest position along the strip so far. Measuring against it, not
            // against the previous point, stops many tiny backward steps from adding up: with
            // reach 3 and tolerance 0.15, a point at 2.9 stays and one at 2.8 closes the strip.
            keep_going = across <= tolerance && along >= reach - tolerance;
            if (keep_going) reach = std::max(reach, along);
        }
        if (!keep_going) {
            out.push_back(pts[last]);
            key = last;
            ux = pts[i].x() - pts[key].x();
            uy = pts[i].y() - pts[key].y();
            len = std::sqrt(ux * ux + uy * uy);
            reach = len;
        }
        last = i;
    }
    out.push_back(pts.back());
    return out;
}

void draw_marker(QPainter& p, Marker m, QPointF c, double size, const QColor& face, const QColor& edge,
                 double edge_width) {
    if (m == Marker::None) return;
    const double r = size / 2.0;
    QPen pen(edge, edge_width);
    pen.setJoinStyle(Qt::MiterJoin);
    // Qt draws a pen of width 0 as a one-pixel line, so having no edge takes NoPen.
    p.setPen(edge_width > 0.0 ? pen : Qt::NoPen);
    p.setBrush(face);
    switch (m) {
        case Marker::Circle: p.drawEllipse(c, r, r); break;
        case Marker::Point: p.drawEllipse(c, r * 0.5, r * 0.5); break;
        case Marker::Square: p.drawRect(QRectF(c.x() - r, c.y() - r, size, size)); break;
        case Marker::Diamond: p.drawPolygon(regular_polygon(c, r, 4, 90.0)); break;
        case Marker::TriangleUp: p.drawPolygon(regular_polygon(c, r, 3, 90.0)); break;
        case Marker::TriangleDown: p.drawPolygon(regular_polygon(c, r, 3, -90.0)); break;
        case Marker::TriangleRight: p.drawPolygon(regular_polygon(c, r, 3, 0.0)); break;
        case Marker::Star: p.drawPolygon(star(c, r)); break;
        case Marker::Plus:
        case Marker::Cross: {
            // These two have no area to fill, so the pen does all the work: it takes the face
            // colour when the edge is fully transparent, and is at least 1 px wide.
            QPen line(edge.alpha() ? edge : face, std::max(edge_width, 1.0));
            p.setPen(line);
            if (m == Marker::Plus) {
                p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
                p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
            } else {
                p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
                p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
            }
            break;
        }
        case Marker::None: break;
    }
}

// An empty colour becomes "C0". Marker colours left empty stay unset and are resolved against
// color_ at draw time, so a later set_color recolours those markers too. markevery_ is kept at 1
// or more because draw divides by it.
Line2D::Line2D(std::vector<double> x, std::vector<double> y, const LineOptions& o)
    : Artist(o.zorder),
      color_(require_color(o.color.empty() ? "C0" : o.color)),
      linewidth_(o.linewidth),
      linestyle_(parse_linestyle(o.linestyle)),
      marker_(parse_marker(o.marker)),
      markersize_(o.markersize),
      markevery_(o.markevery < 1 ? 1 : o.markevery) {
    set_data(std::move(x), std::move(y));
    if (!o.markerfacecolor.empty()) marker_face_ = require_color(o.markerfacecolor);
    if (!o.markeredgecolor.empty()) marker_edge_ = require_color(o.markeredgecolor);
    set_label(o.label);
    set_alpha(o.alpha);
    set_picker(o.picker);
}

void Line2D::set_data(std::vector<double> x, std::vector<double> y) {
    // Checked before either member is touched, so a throw leaves the old data in place.
    if (x.size() != y.size())
        throw FigureError("x e y têm tamanhos diferentes (" + std::to_string(x.size()) + " e " +
                          std::to_string(y.size()) + ")");
    x_ = std::move(x);
    y_ = std::move(y);
}

// The other axis keeps its current values, so the new vector must have the present length;
// changing the length takes set_data.
void Line2D::set_xdata(std::vector<double> x) { set_data(std::move(x), y_); }
void Line2D::set_ydata(std::vector<double> y) { set_data(x_, std::move(y)); }
void Line2D::set_color(std::string_view color_text) { color_ = require_color(color_text); }

void Line2D::draw(const RenderContext& ctx) {
    runs_.clear();
    run_start_index_.clear();
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    // Axis maps once, then a tight loop (the hot path of every redraw).
    const QRectF box = ax->bbox();
    const bool linear = ax->kind() == AxesKind::Cartesian || ax->kind() == AxesKind::Colorbar;
    const AxisMap mx = x_axes_fraction_ ? AxisMap{0.0, 1.0, box.left(), box.right()} : ax->xmap();
    const AxisMap my = y_axes_fraction_ ? AxisMap{0.0, 1.0, box.bottom(), box.top()} : ax->ymap();
    constexpr double LIMIT = 1e7;  // keeps the rasteriser's fixed-point arithmetic in range
    std::vector<QPointF>* run = nullptr;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        const double xv = x_[i], yv = y_[i];
        // Points a log axis has no place for break the line, as missing values do.
        if (!std::isfinite(xv) || !std::isfinite(yv) || !mx.accepts(xv) || !my.accepts(yv)) { run = nullptr; continue; }
        QPointF p = (linear || x_axes_fraction_ || y_axes_fraction_) ? QPointF(mx.to_pixel(xv), my.to_pixel(yv)) : ax->data_to_pixel(xv, yv);
        p.setX(std::clamp(p.x(), -LIMIT, LIMIT));
        p.setY(std::clamp(p.y(), -LIMIT, LIMIT));
        if (!run) {
            runs_.emplace_back();
            run = &runs_.back();
            run->reserve(x_.size() - i);
            run_start_index_.push_back(i);
        }
        run->push_back(p);
    }
    QPainter& painter = *ctx.painter;
    QRectF extent;
    const double lw = ctx.pt(linewidth_);
    if (linestyle_ != LineStyle::None && lw > 0.0) {
        const QColor c = with_alpha(color_);
        painter.setBrush(Qt::NoBrush);
        // Raster fast path: a solid line drawn as separate square-capped segments of the
        // simplified polyline. Qt strokes a wide polyline as one self-overlapping polygon, which
        // costs several times more. Segments drawn one by one through the painter show their
        // overlaps unless the colour is opaque; straight into the image (each pixel blended once
        // with the strongest cover any piece or disc gives it) a translucent colour shows none
        // either, so translucent lines take the path only there (the batch report's data curves,
        // drawn at opacity 0.9, serve bench_analysis_actions).
        const bool image = linestyle_ == LineStyle::Solid && painter.device() &&
                           painter.device()->devType() == QInternal::Image;
        std::optional<StrokeRaster> maybe_raster;
        if (image) maybe_raster.emplace(painter);
        const bool fast = image && (c.alpha() == 255 || maybe_raster->handles_width(lw));
        if (fast) {
            QPen pen(c, lw);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            const double scale = std::max(1e-9, std::hypot(painter.transform().m11(), painter.transform().m12()));
            // Round joins and square ends, as the style's pen has them. Pieces reach half the
            // width past their ends (square caps); where a joint turns so far that the corners of
            // those caps would stand out (by more than a quarter of a device pixel), the pieces end
            // there half a device pixel past it instead, and a disc as wide as the stroke covers it.
            const bool square = lw > 1.0;
            const double half = 0.5 * lw, overlap = 0.5 / scale;
            const double turn_limit = 0.25 / (half * scale);  // radians: corners stand out about half-width x turn
            std::vector<QPointF> joints;
            std::vector<char> round;
            // Straight into the image when it can be (the same pieces, each pixel blended once
            // with the strongest cover any of them gives it); through the painter's line rasteriser
            // otherwise.
            StrokeRaster& raster = *maybe_raster;
            const bool direct = raster.handles_width(lw);
            if (direct) raster.begin(c);
            std::vector<QLineF> segments;
            for (const auto& r : runs_) {
                if (r.size() == 1) {
                    raster.end();
                    painter.drawPoint(r.front());
                    continue;
                }
                const auto kept = simplify_polyline(r, 0.15 / scale);
                const std::size_t n = kept.size();
                round.assign(n, 0);
                for (std::size_t i = 1; square && i + 1 < n; ++i) {
                    const QPointF e = kept[i] - kept[i - 1], d = kept[i + 1] - kept[i];
                    const double turn = std::abs(std::atan2(e.x() * d.y() - e.y() * d.x(), e.x() * d.x() + e.y() * d.y()));
                    if (turn > turn_limit) {
                        round[i] = 1;
                        joints.push_back(kept[i]);
                    }
                }
                for (std::size_t i = 0; i + 1 < n; ++i) {
                    const QPointF d = kept[i + 1] - kept[i];
                    const double len = std::hypot(d.x(), d.y());
                    if (!square || !(len > 0.0)) {
                        if (direct) raster.add_segment(kept[i], kept[i + 1], lw, false);
                        else segments.emplace_back(kept[i], kept[i + 1]);
                        continue;
                    }
                    const QPointF t = d / len;
                    const QPointF a = kept[i] - t * (round[i] ? overlap : half);
                    const QPointF b = kept[i + 1] + t * (round[i + 1] ? overlap : half);
                    if (direct) raster.add_segment(a, b, lw, false);
                    else segments.emplace_back(a, b);
                }
            }
            if (direct) {
                for (const QPointF& j : joints) raster.add_disc(j, half);
                raster.end();
            } else {
                if (!segments.empty()) painter.drawLines(segments.data(), static_cast<int>(segments.size()));
                // The discs straight into the image too when it can be (the painter's ellipses cost
                // more than the lines).
                if (raster.active() && !joints.empty()) {
                    raster.begin(c);
                    for (const QPointF& j : joints) raster.add_disc(j, half);
                    raster.end();
                } else {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(c);
                    for (const QPointF& j : joints) painter.drawEllipse(j, half, half);
                    painter.setBrush(Qt::NoBrush);
                }
            }
        } else {
            painter.setPen(make_pen(c, lw, linestyle_));
            for (const auto& r : runs_) {
                if (r.size() >= 2) painter.drawPolyline(r.data(), static_cast<int>(r.size()));
                else if (r.size() == 1) painter.drawPoint(r.front());
            }
        }
    }
    for (const auto& r : runs_) {
        if (r.empty()) continue;
        double x0 = r.front().x(), x1 = x0, y0 = r.front().y(), y1 = y0;
        for (const QPointF& p : r) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        const QRectF b(QPointF(x0, y0), QPointF(x1, y1));
        extent = extent.isNull() ? b : extent.united(b);
    }
    if (marker_ != Marker::None) {
        const double ms = ctx.pt(markersize_);
        const QColor face = with_alpha(marker_face_.value_or(color_));
        const QColor edge = with_alpha(marker_edge_.value_or(color_));
        std::size_t k = 0;
        for (const auto& r : runs_)
            for (const auto& p : r) {
                if (k++ % static_cast<std::size_t>(markevery_) != 0) continue;
                if (!box.adjusted(-ms, -ms, ms, ms).contains(p) && clip_on()) continue;
                draw_marker(painter, marker_, p, ms, face, edge, ctx.pt(1.0));
            }
        extent = extent.adjusted(-ms / 2, -ms / 2, ms / 2, ms / 2);
    }
    if (clip_on()) extent = extent.intersected(box);
    set_drawn(extent);
}

std::optional<DataBounds> Line2D::data_bounds() const {
    DataBounds b;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        // A point with either value non-finite is left out whole, as in draw. An axis held in axes
        // fraction adds nothing, so a spanning line does not stretch it.
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) continue;
        if (!x_axes_fraction_) b.add_x(x_[i]);
        if (!y_axes_fraction_) b.add_y(y_[i]);
    }
    if (!b.has_x() && !b.has_y()) return std::nullopt;
    return b;
}

bool Line2D::contains(QPointF pixel, double tolerance_px) const {
    return !hit_indices(pixel, tolerance_px).empty();
}

std::vector<std::size_t> Line2D::hit_indices(QPointF pixel, double tol) const {
    std::vector<std::size_t> hits;
    if (!visible() || runs_.empty()) return hits;
    tol = std::max(tol, linewidth_ * 0.5 + 1.0);
    const bool has_line = linestyle_ != LineStyle::None;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const auto& run = runs_[r];
        for (std::size_t i = 0; i < run.size(); ++i) {
            const QPointF d = run[i] - pixel;
            bool hit = std::hypot(d.x(), d.y()) <= std::max(tol, markersize_ * 0.5);
            // A segment counts for the point it starts at. Segments stay inside a run, so nothing
            // is hit across a gap.
            if (!hit && has_line && i + 1 < run.size()) hit = distance_to_segment(pixel, run[i], run[i + 1]) <= tol;
            // A run starting at data index 3 with i = 1 gives index 4.
            if (hit) hits.push_back(run_start_index_[r] + i);
        }
    }
    return hits;
}

// Draws one horizontal stroke and a single centred marker, whatever markevery_ says.
void Line2D::draw_sample(const RenderContext& ctx, const QRectF& box) const {
    QPainter& p = *ctx.painter;
    const double ymid = box.center().y();
    if (linestyle_ != LineStyle::None) {
        p.setPen(make_pen(with_alpha(color_), ctx.pt(linewidth_), linestyle_));
        p.drawLine(QPointF(box.left(), ymid), QPointF(box.right(), ymid));
    }
    if (marker_ != Marker::None)
        draw_marker(p, marker_, QPointF(box.center().x(), ymid), ctx.pt(markersize_),
                    with_alpha(marker_face_.value_or(color_)), with_alpha(marker_edge_.value_or(color_)), ctx.pt(1.0));
}

}  // namespace kovra::fig
