/*
 * Lays out a box of labelled samples, finds a place for it on the axes and paints it. The box size
 * follows from the measured texts and a few spacings in font sizes, and drawing walks the rows
 * with the same spacings, so the two must change together. A fixed location is simple arithmetic
 * on the axes rectangle. The automatic one is searched again at each drawing: the drawn artists
 * become runs of pixel points, and candidate boxes are scored by how much of those runs they would
 * hide. The chosen location and box are recorded for later queries and hit tests.
 */
#include "figure/legend.h"

#include "figure/raster/stroke_raster.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <span>
#include <tuple>

#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/errorbar.h"
#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/lines.h"
#include "figure/patches.h"
#include "figure/polar/polar_axes.h"
#include "figure/text.h"

namespace kovra::fig {

namespace {

// The position in this table is the numeric value of the location, used by the casts in both
// directions and by the loops over codes 1 to 10 in choose_best. Reordering it would change what
// names and codes mean.
constexpr std::array<const char*, 11> LOC_NAMES = {
    "best", "upper right", "upper left", "lower left", "lower right", "right",
    "center left", "center right", "lower center", "upper center", "center"};

// Spacing in font sizes.
constexpr double BORDER_PAD = 0.4, LABEL_SPACING = 0.5, HANDLE_LENGTH = 2.0, HANDLE_TEXT_PAD = 0.8,
                 BORDER_AXES_PAD = 0.5;

// Liang-Barsky clipping: whether the segment p-q passes through the box.
bool segment_crosses_box(double px, double py, double qx, double qy, double x0, double y0, double x1, double y1) {
    // t0..t1 is the stretch of the segment still inside the edges tested so far, as fractions of
    // its length. From (0,5) to (10,5) against a box with x 2..4 and y 0..10, it shrinks to
    // 0.2..0.4, so the segment crosses.
    double t0 = 0.0, t1 = 1.0;
    const double dx = qx - px, dy = qy - py;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {px - x0, x1 - px, py - y0, y1 - py};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this edge: it is either wholly outside or not limited by
        // it, and dividing would be by zero.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        // A negative p means the segment enters across this edge, a positive one that it leaves.
        // Merely touching the box, t0 equal to t1, counts as crossing.
        if (p[k] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// Whether the outline of the circle (centre c, radius r) passes through the box.
bool circle_crosses_box(QPointF c, double r, const QRectF& b) {
    // Offset from the centre to the nearest point of the box, zero when the centre lies inside it;
    // fx and fy below lead to the farthest corner.
    const double nx = std::clamp(c.x(), b.left(), b.right()) - c.x(), ny = std::clamp(c.y(), b.top(), b.bottom()) - c.y();
    const double fx = std::max(std::abs(b.left() - c.x()), std::abs(b.right() - c.x()));
    const double fy = std::max(std::abs(b.top() - c.y()), std::abs(b.bottom() - c.y()));
    // A box wholly inside the disc does not count. For radius 10 around the origin and y 0..2, a
    // box with x 6..8 has its farthest corner at about 8.2 and misses the outline; one with x
    // 6..12 reaches about 12.2 and crosses it.
    return std::hypot(nx, ny) < r && std::hypot(fx, fy) > r;
}

}  // namespace

std::optional<LegendLoc> parse_legend_loc(std::string_view name) {
    // Takes the exact name or its decimal code, so "upper right" and "1" give the same location;
    // "01" or other capitals give nothing.
    for (std::size_t i = 0; i < LOC_NAMES.size(); ++i)
        if (name == LOC_NAMES[i] || name == std::to_string(i)) return static_cast<LegendLoc>(i);
    return std::nullopt;
}

std::string legend_loc_name(LegendLoc loc) { return LOC_NAMES[static_cast<std::size_t>(loc)]; }
int legend_loc_code(LegendLoc loc) { return static_cast<int>(loc); }

Legend::Legend(std::vector<LegendEntry> entries, const LegendOptions& o)
    : Artist(o.zorder),
      entries_(std::move(entries)),
      fontsize_(o.fontsize),
      frameon_(o.frameon),
      shadow_(o.shadow),
      face_(require_color(o.facecolor)),
      edge_(require_color(o.edgecolor)),
      text_color_(require_color(o.labelcolor)),
      framealpha_(o.framealpha) {
    // An unknown location throws here, so no legend is built with an undefined place.
    const auto loc = parse_legend_loc(o.loc);
    if (!loc) throw FigureError("Posição de legenda desconhecida: '" + o.loc + "'");
    loc_ = *loc;
    set_picker(o.picker);
    set_clip_on(false);
}

std::vector<std::string> Legend::texts() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

// Surplus texts are ignored, and entries beyond the end of a shorter list keep their text.
void Legend::set_texts(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < entries_.size() && i < texts.size(); ++i) entries_[i].text = texts[i];
}

// With a font size of 10 px and two texts 12 px high, the wider 50 px, the width is 8 + 20 + 8 +
// 50 = 86 and the height 12 + 5 + 12 + 8 = 37.
QSizeF Legend::box_size(const RenderContext& ctx) const {
    const double fs = ctx.pt(fontsize_);
    double text_w = 0.0, h = 0.0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // An empty text is measured as a space, so its row keeps the height of a line of text.
        const QSizeF s = Text::measure(ctx, entries_[i].text.empty() ? " " : entries_[i].text, fontsize_);
        text_w = std::max(text_w, s.width());
        // A row is at least as high as the sample drawn beside it, 0.7 of the font size.
        h += std::max(s.height(), 0.7 * fs);
        if (i + 1 < entries_.size()) h += LABEL_SPACING * fs;
    }
    const double w = 2 * BORDER_PAD * fs + HANDLE_LENGTH * fs + HANDLE_TEXT_PAD * fs + text_w;
    return {w, h + 2 * BORDER_PAD * fs};
}

QRectF Legend::box_at(const RenderContext& ctx, LegendLoc loc, const QRectF& ax) const {
    return box_at(ctx, loc, ax, box_size(ctx));
}

QRectF Legend::box_at(const RenderContext& ctx, LegendLoc loc, const QRectF& ax, QSizeF s) const {
    const double pad = BORDER_AXES_PAD * ctx.pt(fontsize_);
    // These are positions for the box's top left corner, with its size already taken off: an 86 px
    // box in axes 0..400 with 5 px of padding gets right = 309.
    const double left = ax.left() + pad, right = ax.right() - pad - s.width(),
                 hcenter = ax.center().x() - s.width() / 2;
    const double top = ax.top() + pad, bottom = ax.bottom() - pad - s.height(),
                 vcenter = ax.center().y() - s.height() / 2;
    double x = right, y = top;
    switch (loc) {
        // Best has no place of its own here; choose_best resolves it before a box is needed, and a
        // direct call gets the upper right.
        case LegendLoc::Best:
        case LegendLoc::UpperRight: x = right; y = top; break;
        case LegendLoc::UpperLeft: x = left; y = top; break;
        case LegendLoc::LowerLeft: x = left; y = bottom; break;
        case LegendLoc::LowerRight: x = right; y = bottom; break;
        case LegendLoc::Right:
        case LegendLoc::CenterRight: x = right; y = vcenter; break;
        case LegendLoc::CenterLeft: x = left; y = vcenter; break;
        case LegendLoc::LowerCenter: x = hcenter; y = bottom; break;
        case LegendLoc::UpperCenter: x = hcenter; y = top; break;
        case LegendLoc::Center: x = hcenter; y = vcenter; break;
    }
    return {QPointF(x, y), s};
}

std::pair<LegendLoc, QRectF> Legend::choose_best(const RenderContext& ctx, const QRectF& axes_px) const {
    // The candidate covering the fewest data vertices and crossed by the fewest segments wins;
    // ties go to the earlier candidate. On polar axes the circle and its labels are obstacles that
    // weigh far more than data, and the room around the circle is tried first.
    const Axes* ax = axes();
    // The lines' own drawn points are used in place; outlines made here are kept in `owned`.
    std::deque<std::vector<QPointF>> owned;
    // Views that own nothing. Those into `owned` stay valid as more outlines are added, because a
    // deque keeps its elements in place when it grows at the end.
    std::vector<std::span<const QPointF>> runs;
    if (ax) {
        // Artists of kinds not named below, images among them, are no obstacle, so a legend may
        // cover them at no cost.
        for (const auto& a : ax->artists()) {
            if (!a->visible()) continue;
            if (auto line = std::dynamic_pointer_cast<Line2D>(a)) {
                for (const auto& r : line->drawn_runs()) runs.emplace_back(r);
            } else if (a->kind() == ArtistKind::FillBetween || a->kind() == ArtistKind::Patch) {
                for (const auto& poly : a->drawn_shape().toSubpathPolygons())
                    runs.emplace_back(owned.emplace_back(poly.begin(), poly.end()));
            } else if (a->kind() == ArtistKind::ErrorBar || a->kind() == ArtistKind::Text ||
                       a->kind() == ArtistKind::Arrow || a->kind() == ArtistKind::Table) {
                // Obstacles by their box: a cross through it plus its outline.
                const QRectF e = a->window_extent();
                // Gives 7 points joined by 6 segments, so a candidate that covers such a box
                // completely pays 13.
                if (!e.isNull())
                    runs.emplace_back(owned.emplace_back(std::vector<QPointF>{e.topLeft(), e.topRight(), e.bottomRight(),
                                                                              e.bottomLeft(), e.topLeft(), e.bottomRight(),
                                                                              e.center()}));
            }
        }
    }
    // Runs in blocks of points with their bounds (each block's last segment reaches the next
    // block's first point): a candidate skips the blocks it cannot touch, which counts the same.
    struct Block {
        std::size_t run, begin, end;  // points begin..end-1 of runs[run]
        double x0, y0, x1, y1;        // bounds of points begin..end (end included when there)
    };
    constexpr std::size_t BLOCK = 32;
    std::vector<Block> blocks;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const auto& r = runs[k];
        // A run of 70 points gives blocks 0..31, 32..63 and 64..69.
        for (std::size_t b = 0; b < r.size(); b += BLOCK) {
            Block blk{k, b, std::min(r.size(), b + BLOCK), std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
            // Goes one point past the block where there is one. Without it, the segment from point
            // 31 to 32 could cross a candidate that the bounds of block 0 rule out.
            for (std::size_t i = b; i < std::min(r.size(), blk.end + 1); ++i) {
                blk.x0 = std::min(blk.x0, r[i].x());
                blk.x1 = std::max(blk.x1, r[i].x());
                blk.y0 = std::min(blk.y0, r[i].y());
                blk.y1 = std::max(blk.y1, r[i].y());
            }
            blocks.push_back(blk);
        }
    }
    const QSizeF size = box_size(ctx);
    struct Candidate {
        LegendLoc loc;
        QRectF box;
    };
    // Order matters: among equal scores the first one wins, so places are added from most to least
    // preferred.
    std::vector<Candidate> candidates;
    const auto* polar = dynamic_cast<const PolarAxes*>(ax);
    std::vector<QRectF> label_boxes;
    QPointF centre;
    double radius = 0.0;
    if (polar) {
        centre = polar->center_pixel();
        radius = polar->radius_pixels();
        label_boxes = polar->drawn_angle_label_boxes();
        const auto& radial = polar->drawn_radial_label_boxes();
        label_boxes.insert(label_boxes.end(), radial.begin(), radial.end());
        // The corners of the circle's own square, beside the circle; then those of the panel (the
        // slot, wider or taller than that square), the usual places inside the square inscribed
        // in the circle, and the panel's other places.
        QRectF panel = axes_px;
        // Axes outside a figure have no slot, and the axes rectangle stands for the panel.
        if (const Figure* fig = ax->figure()) {
            const auto r = fig->axes_rect(*ax);
            panel = fraction_to_pixels(r[0], r[1], r[2], r[3], fig->width_px(), fig->height_px());
        }
        // Half the side of the inscribed square, whose corners lie on the circle: about 70.7 for a
        // radius of 100.
        const double half = radius / std::sqrt(2.0);
        const QRectF inner(centre.x() - half, centre.y() - half, 2 * half, 2 * half);
        const QRectF square(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        for (const QRectF& area : {square, panel})
            for (const LegendLoc loc : {LegendLoc::UpperRight, LegendLoc::UpperLeft, LegendLoc::LowerLeft, LegendLoc::LowerRight})
                candidates.push_back({loc, box_at(ctx, loc, area, size)});
        for (int code = 1; code <= 10; ++code)
            candidates.push_back({static_cast<LegendLoc>(code), box_at(ctx, static_cast<LegendLoc>(code), inner, size)});
        // Codes 1 to 4 are the corners, which the first loop has already added for the panel.
        for (int code = 5; code <= 10; ++code)
            candidates.push_back({static_cast<LegendLoc>(code), box_at(ctx, static_cast<LegendLoc>(code), panel, size)});
        // Last, any spot of the disc on a lattice: a small panel may leave no room at the usual places.
        constexpr int STEPS = 9;
        for (int i = 0; i < STEPS; ++i)
            for (int j = 0; j < STEPS; ++j) {
                // The lattice spans the circle's square from edge to edge; with a radius of 100
                // the centres are 25 px apart.
                const QPointF at(centre.x() + radius * (2.0 * j / (STEPS - 1) - 1.0),
                                 centre.y() + radius * (2.0 * i / (STEPS - 1) - 1.0));
                const QRectF box(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height());
                const double fx = std::max(std::abs(box.left() - centre.x()), std::abs(box.right() - centre.x()));
                const double fy = std::max(std::abs(box.top() - centre.y()), std::abs(box.bottom() - centre.y()));
                // Only boxes whose farthest corner is inside the circle are kept. They are all
                // labelled Center wherever they sit, so the returned box, not the location, tells
                // where the legend is.
                if (std::hypot(fx, fy) < radius) candidates.push_back({LegendLoc::Center, box});
            }
    } else {
        for (int code = 1; code <= 10; ++code)
            candidates.push_back({static_cast<LegendLoc>(code), box_at(ctx, static_cast<LegendLoc>(code), axes_px, size)});
    }
    // One hit on the circle or a label outweighs 999 hits on data, yet the score stays finite, so
    // a crowded chart still gets the least bad place.
    constexpr double OBSTACLE = 1000.0;
    const double clearance = 0.3 * ctx.pt(fontsize_);
    // Both branches add candidates without conditions, so the list has a first element. The
    // infinite starting score lets that one be beaten by the first finite score.
    Candidate best = candidates.front();
    double best_score = std::numeric_limits<double>::infinity();
    for (const auto& cand : candidates) {
        const QRectF& box = cand.box;
        double score = 0.0;
        if (polar) {
            // The margin makes a near miss count as a hit: 3 px on every side for a font size of
            // 10 px.
            const QRectF near = box.adjusted(-clearance, -clearance, clearance, clearance);
            if (circle_crosses_box(centre, radius, near)) score += OBSTACLE;
            for (const auto& l : label_boxes)
                if (l.intersects(near)) score += OBSTACLE;
        }
        // On polar axes the legend also keeps clear of the strokes, not only of the vertices.
        const QRectF hit = polar ? box.adjusted(-clearance, -clearance, clearance, clearance) : box;
        const double x0 = hit.left(), x1 = hit.right(), y0 = hit.top(), y1 = hit.bottom();
        for (const Block& blk : blocks) {
            // Scores only grow, so a candidate that has reached the best one can no longer win,
            // and the rest of its blocks need no counting.
            if (!(score < best_score)) break;
            // Boxes that merely touch are not skipped, in line with the inclusive vertex test
            // below.
            if (blk.x1 < x0 || blk.x0 > x1 || blk.y1 < y0 || blk.y0 > y1) continue;
            const auto& r = runs[blk.run];
            // A lone vertex inside the box with both neighbours outside costs 3: one for the point
            // and one for each segment meeting there. A segment belongs to the block of its first
            // point, so none is counted twice across blocks.
            for (std::size_t i = blk.begin; i < blk.end && score < best_score; ++i) {
                const double px = r[i].x(), py = r[i].y();
                if (px >= x0 && px <= x1 && py >= y0 && py <= y1) score += 1.0;
                if (i + 1 < r.size()) {
                    const double qx = r[i + 1].x(), qy = r[i + 1].y();
                    // Drops segments lying wholly to one side before the costlier clipping; the
                    // vertex itself has been counted by now.
                    if (std::max(px, qx) < x0 || std::min(px, qx) > x1 || std::max(py, qy) < y0 || std::min(py, qy) > y1)
                        continue;
                    if (segment_crosses_box(px, py, qx, qy, x0, y0, x1, y1)) score += 1.0;
                }
            }
        }
        if (score < best_score) { best_score = score; best = cand; }
        // Nothing can beat zero, and later candidates lose ties, so the search can stop.
        if (score == 0.0) break;
    }
    return {best.loc, best.box};
}

// A handle that is none of these three leaves its space blank, and the text stays aligned with the
// other rows.
void Legend::draw_handle(const RenderContext& ctx, const Artist& handle, const QRectF& box) const {
    if (auto line = dynamic_cast<const Line2D*>(&handle)) line->draw_sample(ctx, box);
    else if (auto eb = dynamic_cast<const ErrorBar*>(&handle)) eb->draw_sample(ctx, box);
    else if (auto poly = dynamic_cast<const Polygon*>(&handle)) poly->draw_sample(ctx, box);
}

void Legend::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible() || entries_.empty()) { set_drawn({}); return; }
    const QRectF axes_px = ax->bbox();
    QRectF box;
    // The search runs at every drawing, so the legend can move when the data or the view changes.
    // The location found goes to `drawn_loc_`, and `loc_` stays Best.
    if (loc_ == LegendLoc::Best) {
        std::tie(drawn_loc_, box) = choose_best(ctx, axes_px);
    } else {
        drawn_loc_ = loc_;
        box = box_at(ctx, drawn_loc_, axes_px);
    }
    QPainter& p = *ctx.painter;
    const double fs = ctx.pt(fontsize_);
    const double radius = 0.2 * fs;
    if (frameon_) {
        const QColor shade(0, 0, 0, 128);
        const QRectF shadow_box = box.translated(ctx.pt(2), ctx.pt(2));
        QColor face = face_, edge = edge_;
        // The frame's opacity multiplies the colour's own: 0.8 on a colour of alpha 0.5 gives 0.4.
        face.setAlphaF(static_cast<float>(framealpha() * face.alphaF()));
        edge.setAlphaF(static_cast<float>(framealpha() * edge.alphaF()));
        const double edge_width = ctx.pt(0.8);
        // Straight into the image when the painter allows it: the painter hands fills of this size
        // to its thread pool, which costs more than the fill.
        StrokeRaster raster(p);
        // A visible edge whose width the raster cannot handle sends the whole frame to the
        // painter. A fully transparent edge is not drawn, so its width does not matter.
        if (raster.active() && (edge.alpha() == 0 || raster.handles_width(edge_width))) {
            // Shadow, face and edge go in this order because each is laid over the one before.
            if (shadow_) {
                raster.begin(shade);
                raster.add_rounded_rect(shadow_box, radius);
            }
            if (face.alpha()) {
                raster.begin(face);
                raster.add_rounded_rect(box, radius);
            }
            if (edge.alpha()) {
                raster.begin(edge);
                raster.add_rounded_outline(box, radius, edge_width);
            }
            raster.end();
        } else {
            if (shadow_) {
                p.setPen(Qt::NoPen);
                p.setBrush(shade);
                p.drawRoundedRect(shadow_box, radius, radius);
            }
            p.setBrush(face);
            p.setPen(edge.alpha() ? QPen(edge, edge_width) : QPen(Qt::NoPen));
            p.drawRoundedRect(box, radius, radius);
        }
    }
    // Repeats the row heights and gaps of box_size; a difference between the two would push the
    // rows out of the frame or leave a gap at its foot.
    double y = box.top() + BORDER_PAD * fs;
    const double hx = box.left() + BORDER_PAD * fs;
    for (const auto& e : entries_) {
        const QSizeF s = Text::measure(ctx, e.text.empty() ? " " : e.text, fontsize_);
        const double row_h = std::max(s.height(), 0.7 * fs);
        // Centres the sample on the row: for a font size of 10 px, y = 100 and a 12 px row, it
        // spans 102.5..109.5 around 106, the height at which the text is centred too. The text
        // starts 28 px to the right of the sample's left edge.
        const QRectF handle_box(hx, y + row_h / 2 - 0.35 * fs, HANDLE_LENGTH * fs, 0.7 * fs);
        if (e.handle) draw_handle(ctx, *e.handle, handle_box);
        Text::draw_plain(ctx, e.text, QPointF(hx + (HANDLE_LENGTH + HANDLE_TEXT_PAD) * fs, y + row_h / 2),
                         fontsize_, text_color_, HAlign::Left, VAlign::Center);
        y += row_h + LABEL_SPACING * fs;
    }
    QPainterPath shape;
    // The recorded shape is the plain rectangle: rounded corners are not cut out, and the shadow,
    // 2 pt further down and right, is left out.
    shape.addRect(box);
    ctx.add_extent(box);
    set_drawn(box, shape);
}

// False while hidden or without a recorded extent. The tolerance widens the box on all four sides,
// so with 5 px a box with x 100..186 answers from 95 to 191.
bool Legend::contains(QPointF pixel, double tolerance_px) const {
    return visible() && !extent_.isNull() && extent_.adjusted(-tolerance_px, -tolerance_px, tolerance_px, tolerance_px).contains(pixel);
}

}  // namespace kovra::fig
