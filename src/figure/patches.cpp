/*
 * Turns points, bands and arrows into pixel outlines, paints them, and hands the outline and its
 * box to set_drawn() as the record of what is on screen. Coordinates go through the owning axes at
 * each draw, and a hidden shape records an empty result. Rectangle and FillBetween fill the point
 * list of Polygon, which also supplies the data bounds; FillBetween keeps its curves as well,
 * because its own draw() cuts them at gaps. FancyArrowPatch collects stroked and filled parts
 * separately and remembers its end pixels, so its hit test follows the last draw and not later
 * position changes.
 */
#include "figure/patches.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>

#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/figure_error.h"
#include "figure/lines.h"

namespace kovra::fig {

namespace {

QPen patch_pen(const QColor& c, double width_px, const std::vector<double>& dashes) {
    QPen pen(c, width_px);
    pen.setJoinStyle(Qt::MiterJoin);
    if (!dashes.empty()) {
        QList<qreal> pattern;
        for (double d : dashes) pattern << d;
        // QPen reads the pattern in multiples of the pen width: {4, 2} on a 3 px pen gives dashes
        // of 12 px and gaps of 6 px.
        pen.setDashPattern(pattern);
    }
    return pen;
}

}  // namespace

Polygon::Polygon(std::vector<QPointF> points, const PatchOptions& o)
    : Artist(o.zorder),
      points_(std::move(points)),
      face_(require_color(o.facecolor)),
      edge_(require_color(o.edgecolor)),
      linewidth_(o.linewidth),
      dashes_(dash_pattern(parse_linestyle(o.linestyle), o.linewidth)),
      coords_(o.coords) {
    set_label(o.label);
    set_alpha(o.alpha);
    set_picker(o.picker);
}

void Polygon::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible() || points_.empty()) { set_drawn({}); return; }
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(points_.size()));
    for (const auto& pt : points_) {
        // Non-finite points are dropped and their neighbours joined directly, so a square with one
        // bad corner is drawn as a triangle. FillBetween::draw() splits at such points instead.
        if (!std::isfinite(pt.x()) || !std::isfinite(pt.y())) continue;
        poly << ax->to_pixel(coords_, pt.x(), pt.y());
    }
    QPainter& p = *ctx.painter;
    p.setBrush(with_alpha(face_));
    const double lw = ctx.pt(linewidth_);
    // A QPen of width 0 is cosmetic and still paints one pixel, so a missing edge has to be asked
    // for with NoPen.
    if (lw > 0.0 && edge_.alpha() > 0) p.setPen(patch_pen(with_alpha(edge_), lw, dashes_));
    else p.setPen(Qt::NoPen);
    p.drawPolygon(poly);
    QPainterPath path;
    path.addPolygon(poly);
    // drawPolygon() closes the ring by itself, but addPolygon() leaves the subpath open.
    path.closeSubpath();
    QRectF box = poly.boundingRect();
    // Only the box is cut to the axes; the path handed on keeps its full outline.
    if (clip_on()) box = box.intersected(ax->bbox());
    set_drawn(box, path);
}

std::optional<DataBounds> Polygon::data_bounds() const {
    // Shapes placed in other coordinates report nothing, so their numbers are not mistaken for
    // data. A Data rectangle made from (1, 2, 3, 4) spans x 1 to 4 and y 2 to 6.
    if (coords_ != Coords::Data || points_.empty()) return std::nullopt;
    DataBounds b;
    for (const auto& p : points_) { b.add_x(p.x()); b.add_y(p.y()); }
    return b;
}

bool Polygon::contains(QPointF pixel, double tolerance_px) const { return Artist::contains(pixel, tolerance_px); }

// Follows the brush and pen rules of draw(), so the legend shows the same alpha, edge and dashes.
// It does not call set_drawn(), so painting a legend leaves the record of the last draw alone.
void Polygon::draw_sample(const RenderContext& ctx, const QRectF& box) const {
    QPainter& p = *ctx.painter;
    p.setBrush(with_alpha(face_));
    const double lw = ctx.pt(linewidth_);
    if (lw > 0.0 && edge_.alpha() > 0) p.setPen(patch_pen(with_alpha(edge_), lw, dashes_));
    else p.setPen(Qt::NoPen);
    p.drawRect(box);
}

Rectangle::Rectangle(double x, double y, double w, double h, const PatchOptions& o) : Polygon({}, o) {
    set_bounds(x, y, w, h);
}

void Rectangle::set_bounds(double x, double y, double w, double h) {
    // The corners go round the outline, since a crosswise order would give a bow tie: (1, 2, 3, 4)
    // becomes (1,2), (4,2), (4,6), (1,6). A negative width or height puts the rectangle on the
    // other side of x or y.
    points_ = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

FillBetween::FillBetween(std::vector<double> x, std::vector<double> y1, std::vector<double> y2, const PatchOptions& o)
    : Polygon({}, o) {
    set_data(std::move(x), std::move(y1), std::move(y2));
}

void FillBetween::set_data(std::vector<double> x, std::vector<double> y1, std::vector<double> y2) {
    if (y1.size() == 1 && x.size() > 1) y1.assign(x.size(), y1.front());
    if (y2.size() == 1 && x.size() > 1) y2.assign(x.size(), y2.front());
    // Checked after a lone y value has been spread over the x values, so y1 = {0} passes with
    // three of them. The members are still untouched here, so a throw leaves the previous band in
    // place.
    if (x.size() != y1.size() || x.size() != y2.size())
        throw FigureError("fill_between: x, y1 e y2 precisam ter o mesmo tamanho");
    x_ = std::move(x);
    y1_ = std::move(y1);
    y2_ = std::move(y2);
    points_.clear();
    for (std::size_t i = 0; i < x_.size(); ++i) points_.emplace_back(x_[i], y1_[i]);
    // Going out along y1 and back along y2 makes one ring: x = {0, 1}, y1 = {0, 0}, y2 = {1, 2}
    // gives (0,0), (1,0), (1,2), (0,1). The test i-- > 0 lets the unsigned index stop after 0
    // without wrapping.
    for (std::size_t i = x_.size(); i-- > 0;) points_.emplace_back(x_[i], y2_[i]);
}

void FillBetween::draw(const RenderContext& ctx) {
    // Non-finite values split the band into pieces.
    const Axes* ax = axes();
    if (!ax || !visible() || x_.empty()) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    p.setBrush(with_alpha(face_));
    const double lw = ctx.pt(linewidth_);
    if (lw > 0.0 && edge_.alpha() > 0) p.setPen(patch_pen(with_alpha(edge_), lw, dashes_));
    else p.setPen(Qt::NoPen);
    QPainterPath all;
    std::size_t i = 0;
    const auto finite = [&](std::size_t k) {
        return std::isfinite(x_[k]) && std::isfinite(y1_[k]) && std::isfinite(y2_[k]);
    };
    // Each pass skips bad samples and then takes the finite run [i, j). With five samples and a
    // NaN at index 2 the runs are [0, 2) and [3, 5).
    while (i < x_.size()) {
        while (i < x_.size() && !finite(i)) ++i;
        std::size_t j = i;
        while (j < x_.size() && finite(j)) ++j;
        // Trailing bad samples leave i and j both at the end, which is an empty run and must not
        // become a polygon.
        if (j > i) {
            QPolygonF poly;
            for (std::size_t k = i; k < j; ++k) poly << ax->data_to_pixel(x_[k], y1_[k]);
            for (std::size_t k = j; k-- > i;) poly << ax->data_to_pixel(x_[k], y2_[k]);
            p.drawPolygon(poly);
            // The pieces share one path, so the whole band is recorded as a single shape while the
            // gaps stay outside it.
            all.addPolygon(poly);
            all.closeSubpath();
        }
        i = j;
    }
    QRectF box = all.boundingRect();
    if (clip_on()) box = box.intersected(ax->bbox());
    set_drawn(box, all);
}

// ---- arrows -------------------------------------------------------------------------------------

ArrowStyle parse_arrowstyle(std::string_view code) {
    if (code == "->") return ArrowStyle::Simple;
    if (code == "<-") return ArrowStyle::Back;
    if (code == "<->") return ArrowStyle::Both;
    if (code == "-|>") return ArrowStyle::Filled;
    if (code == "<|-|>") return ArrowStyle::FilledBoth;
    if (code == "]-") return ArrowStyle::BracketTail;
    if (code == "]-[") return ArrowStyle::BracketBoth;
    if (code == "fancy") return ArrowStyle::Fancy;
    // The word "simple" is not ArrowStyle::Simple, which belongs to "->"; it selects the filled
    // block arrow.
    if (code == "simple") return ArrowStyle::SimpleShape;
    if (code == "wedge") return ArrowStyle::Wedge;
    throw FigureError("Estilo de seta desconhecido: '" + std::string(code) + "'");
}

// Inverse of parse_arrowstyle(): each text returned here parses back to the same style, so a new
// style has to be added to both.
std::string arrowstyle_code(ArrowStyle s) {
    switch (s) {
        case ArrowStyle::Simple: return "->";
        case ArrowStyle::Back: return "<-";
        case ArrowStyle::Both: return "<->";
        case ArrowStyle::Filled: return "-|>";
        case ArrowStyle::FilledBoth: return "<|-|>";
        case ArrowStyle::BracketTail: return "]-";
        case ArrowStyle::BracketBoth: return "]-[";
        case ArrowStyle::Fancy: return "fancy";
        case ArrowStyle::SimpleShape: return "simple";
        case ArrowStyle::Wedge: return "wedge";
    }
    // Reached only by a value cast from outside the enum.
    return "-|>";
}

FancyArrowPatch::FancyArrowPatch(QPointF tail, QPointF head, const ArrowOptions& o)
    : Artist(o.zorder),
      tail_(tail),
      head_(head),
      style_(parse_arrowstyle(o.arrowstyle)),
      mutation_(o.mutation_scale),
      linewidth_(o.linewidth),
      color_(require_color(o.color)),
      coords_(o.coords) {
    set_alpha(o.alpha);
    set_picker(o.picker);
    set_label(o.label);
    // Arrows may reach past the axes, as annotations do; draw() reports their box with
    // add_extent().
    set_clip_on(false);
}

void FancyArrowPatch::set_color(std::string_view color_text) { color_ = require_color(color_text); }

namespace {

// Unit vector along a->b and its normal; zero length gives (1, 0).
std::pair<QPointF, QPointF> frame_of(QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // The fallback avoids dividing by zero; a head on a zero-length arrow then points right. For
    // (0,0) to (3,4) the length is 5, u is (0.6, 0.8) and the normal (-0.8, 0.6).
    const QPointF u = len > 0.0 ? d / len : QPointF(1.0, 0.0);
    return {u, QPointF(-u.y(), u.x())};
}

}  // namespace

void FancyArrowPatch::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    const QPointF a = ax->to_pixel(coords_, tail_.x(), tail_.y());
    const QPointF b = ax->to_pixel(coords_, head_.x(), head_.y());
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) {
        set_drawn({});
        return;
    }
    // Kept for contains(), which works in pixels and has no axes transform of its own to call on.
    drawn_tail_ = a;
    drawn_head_ = b;
    QPainter& p = *ctx.painter;
    const QColor c = with_alpha(color_);
    const double m = ctx.pt(mutation_);
    const double lw = ctx.pt(linewidth_);
    const auto [u, n] = frame_of(a, b);
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    QPen pen(c, lw);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    QPainterPath outline;  // filled parts
    QPainterPath strokes;  // stroked parts

    // With m = 20 px a head is 8 px long and reaches 4 px to each side of the shaft.
    const double hl = 0.4 * m, hw = 0.2 * m;
    // `dir` points out of the arrow towards the tip, so a head at the tail is given -u.
    auto open_head = [&](QPointF tip, QPointF dir) {
        strokes.moveTo(tip - dir * hl + QPointF(-dir.y(), dir.x()) * hw);
        strokes.lineTo(tip);
        strokes.lineTo(tip - dir * hl - QPointF(-dir.y(), dir.x()) * hw);
    };
    auto filled_head = [&](QPointF tip, QPointF dir) {
        QPolygonF tri;
        const QPointF nn(-dir.y(), dir.x());
        tri << tip << tip - dir * hl + nn * hw << tip - dir * hl - nn * hw << tip;
        outline.addPolygon(tri);
    };
    // Here `dir` points into the shaft, the opposite of the heads: the bracket's short arms turn
    // towards the other end.
    auto bracket = [&](QPointF at, QPointF dir) {
        const QPointF nn(-dir.y(), dir.x());
        const double w = 0.2 * m, l = 0.1 * m;
        strokes.moveTo(at + nn * w + dir * l);
        strokes.lineTo(at + nn * w);
        strokes.lineTo(at - nn * w);
        strokes.lineTo(at - nn * w + dir * l);
    };
    // A filled head needs the shaft to stop short, or the blunt line end would show beside the
    // tip. Half the length is the limit, so with heads at both ends a 10 px arrow is cut by 5 px
    // on each side and the shaft never runs backwards.
    const double head_cut = std::min(hl, len * 0.5);
    switch (style_) {
        case ArrowStyle::Simple:
            strokes.moveTo(a); strokes.lineTo(b); open_head(b, u); break;
        case ArrowStyle::Back:
            strokes.moveTo(a); strokes.lineTo(b); open_head(a, -u); break;
        case ArrowStyle::Both:
            strokes.moveTo(a); strokes.lineTo(b); open_head(b, u); open_head(a, -u); break;
        case ArrowStyle::Filled:
            strokes.moveTo(a); strokes.lineTo(b - u * head_cut); filled_head(b, u); break;
        case ArrowStyle::FilledBoth:
            strokes.moveTo(a + u * head_cut); strokes.lineTo(b - u * head_cut);
            filled_head(b, u); filled_head(a, -u); break;
        case ArrowStyle::BracketTail:
            strokes.moveTo(a); strokes.lineTo(b); bracket(a, u); break;
        case ArrowStyle::BracketBoth:
            strokes.moveTo(a); strokes.lineTo(b); bracket(a, u); bracket(b, -u); break;
        case ArrowStyle::Fancy:
        case ArrowStyle::SimpleShape: {
            // A filled shaft that (fancy) tapers to a point at the tail, then a wide head.
            const bool fancy = style_ == ArrowStyle::Fancy;
            // The head is no longer than the arrow, so its base cannot fall behind the tail. For
            // "simple" with m = 20 and enough length, the head is 10 px long and 5 px to each
            // side, on a shaft of 2 px to each side.
            const double h_len = std::min((fancy ? 0.4 : 0.5) * m, len);
            const double h_w = (fancy ? 0.4 : 0.5) * m * 0.5;
            const double t_w = (fancy ? 0.4 : 0.2) * m * 0.5;
            const QPointF base = b - u * h_len;
            QPolygonF poly;
            if (fancy) poly << a;
            else poly << a + n * t_w;
            poly << base + n * t_w << base + n * h_w << b << base - n * h_w << base - n * t_w;
            if (!fancy) poly << a - n * t_w;
            poly << poly.front();
            outline.addPolygon(poly);
            break;
        }
        case ArrowStyle::Wedge: {
            const double w = 0.3 * m * 0.5;
            QPolygonF poly;
            // Widest at the tail and pointed at the head: m = 20 gives 3 px to each side of the
            // tail.
            poly << a + n * w << b << a - n * w << a + n * w;
            outline.addPolygon(poly);
            break;
        }
    }
    const bool filled_shape = style_ == ArrowStyle::Fancy || style_ == ArrowStyle::SimpleShape ||
                              style_ == ArrowStyle::Wedge;
    if (!strokes.isEmpty()) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(strokes);
    }
    if (!outline.isEmpty()) {
        // Whole-body shapes get an edge of at most 1 px, which keeps their proportions; separate
        // heads use the shaft's pen.
        p.setPen(filled_shape ? QPen(c, std::min(lw, 1.0)) : pen);
        p.setBrush(c);
        p.drawPath(outline);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(lw, 1.0));
    QPainterPath shape = outline;
    // A bare line encloses no area, so it is widened to at least 1 px before it joins the recorded
    // shape.
    if (!strokes.isEmpty()) shape = shape.united(stroker.createStroke(strokes));
    // The outline's own pen paints beyond the path, hence the margin of one line width on each
    // side.
    const QRectF box = shape.boundingRect().adjusted(-lw, -lw, lw, lw);
    ctx.add_extent(box);
    // contains() gives up on a null extent, so an arrow without any size still gets a one-pixel
    // box at its tail.
    set_drawn(box.isNull() ? QRectF(a, QSizeF(1, 1)) : box, shape);
}

bool FancyArrowPatch::contains(QPointF pixel, double tolerance_px) const {
    if (!visible() || extent_.isNull()) return false;
    const double tol = std::max({tolerance_px, 4.0, linewidth_});
    // Tests the straight tail-to-head line first, so a thin shaft can be picked from a few pixels
    // away; the shape test then covers the wide heads and bodies.
    if (distance_to_segment(pixel, drawn_tail_, drawn_head_) <= tol) return true;
    return shape_.contains(pixel);
}

}  // namespace kovra::fig
