/*
 * Turns 3D artists into flat pixel primitives, puts these in back-to-front order and paints them
 * one over another. The constructors check and prepare the data; collect then projects it through
 * the scene and adds primitives that carry pixels, colours, an anchor in data coordinates and a
 * depth. Scene3D::order splits the items by the planes of flat layers, then ranks them by the
 * cells of a reference surface as seen from the eye, then by depth. Artists must be collected
 * before paint and outlive it, since primitives point back to them.
 */
#include "figure/three_d/collections3d.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "figure/scales/colors.h"
#include "figure/figure_error.h"
#include "figure/raster/polygon_raster.h"
#include "figure/raster/raster_target.h"
#include "figure/scales/ticker.h"

namespace kovra::fig {

namespace {

// Qt counts dash lengths in pen widths, hence the pattern for a width of 1.0. Flat caps end a
// stroke exactly at its points, so the pieces of a cut line meet without overlapping.
QPen pen_for(const QColor& c, double width_px, LineStyle style) {
    QPen pen(c, width_px);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (style != LineStyle::Solid && style != LineStyle::None && width_px > 0.0) {
        const auto dashes = dash_pattern(style, 1.0);
        if (!dashes.empty()) pen.setDashPattern(QList<qreal>(dashes.begin(), dashes.end()));
    }
    return pen;
}

// Without a finite value the result is the reversed pair (+inf, -inf), so callers test lo with
// isfinite before using it.
std::pair<double, double> finite_range(const std::vector<double>& z) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const double v : z)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    return {lo, hi};
}

// z is stored row by row, one row per y: 3 values of x and 2 of y need 6 heights. The minimum
// leaves at least one cell, so the counts of size - 1 used below stay above zero.
void check_grid(const SurfaceData& d) {
    if (d.x.size() < 2 || d.y.size() < 2 || d.z.size() != d.x.size() * d.y.size())
        throw FigureError("A superfície precisa de uma grade de pelo menos 2 × 2 pontos com Z do mesmo tamanho.");
}

}  // namespace

// A point counts as a whole or not at all: one non-finite coordinate drops it, so the other two do
// not widen the box.
void Bounds3D::add(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    xmin = std::min(xmin, x), xmax = std::max(xmax, x);
    ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    zmin = std::min(zmin, z), zmax = std::max(zmax, z);
}

void Bounds3D::add(const Bounds3D& o) {
    if (o.empty()) return;
    add(o.xmin, o.ymin, o.zmin);
    add(o.xmax, o.ymax, o.zmax);
}

// Picks the indices to keep, with the first and the last among them, so thinning does not shrink
// the extent. max_samples wins over the stride when it is at least 2 and below n; a stride below 1
// counts as 1.
std::vector<std::size_t> thin_indices(std::size_t n, int stride, std::optional<int> max_samples) {
    std::vector<std::size_t> out;
    if (n == 0) return out;
    if (max_samples && *max_samples >= 2 && static_cast<std::size_t>(*max_samples) < n) {
        const std::size_t m = static_cast<std::size_t>(*max_samples);
        // Spreads m indices evenly and rounds: n = 10, m = 4 gives 0, 3, 6, 9, and n = 6, m = 3
        // gives 0, 3, 5 because 2.5 rounds up.
        for (std::size_t k = 0; k < m; ++k)
            out.push_back(static_cast<std::size_t>(std::llround(static_cast<double>(k) * (n - 1) / (m - 1))));
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    const std::size_t s = static_cast<std::size_t>(std::max(1, stride));
    for (std::size_t k = 0; k < n; k += s) out.push_back(k);
    // Added when the stride steps past the end: n = 10 with stride 4 gives 0, 4, 8 and then 9.
    if (out.back() != n - 1) out.push_back(n - 1);
    return out;
}

// ---- surface ----------------------------------------------------------------------------------------

Surface3D::Surface3D(SurfaceData data, const SurfaceOptions& o)
    : Artist(o.zorder), cmap_(Colormap::named(o.cmap)), linewidth_(o.linewidth), antialiased_(o.antialiased) {
    check_grid(data);
    set_label(o.label);
    set_alpha(o.alpha);
    const auto rows = thin_indices(data.y.size(), o.rstride, o.max_samples);
    const auto cols = thin_indices(data.x.size(), o.cstride, o.max_samples);
    for (const std::size_t j : cols) x_.push_back(data.x[j]);
    for (const std::size_t i : rows) y_.push_back(data.y[i]);
    z_.reserve(rows.size() * cols.size());
    for (const std::size_t i : rows)
        for (const std::size_t j : cols) z_.push_back(data.z[i * data.x.size() + j]);
    // The default colour range comes from the thinned heights, so a dropped peak does not stretch
    // it. With no finite height it is 0 ... 1.
    const auto [lo, hi] = finite_range(z_);
    vmin_ = o.vmin.value_or(std::isfinite(lo) ? lo : 0.0);
    vmax_ = o.vmax.value_or(std::isfinite(hi) ? hi : 1.0);
    // Equal heights make the surface a flat layer, which Scene3D::order handles as a plane. Holes
    // do not prevent this, since finite_range skips them.
    if (std::isfinite(lo) && lo == hi) flat_ = lo;
    if (!o.color.empty()) color_ = require_color(o.color);
    if (!o.edgecolor.empty() && o.linewidth > 0.0) edge_ = require_color(o.edgecolor);
    if (!color_) {
        const std::size_t nr = y_.size(), nc = x_.size();
        const Normalize nrm = norm();
        // One colour per cell from the mean of its corners: heights 0, 1, 1 and 2 give 1. With a
        // single colour set, cell_rgb_ stays empty and collect must not read it.
        cell_rgb_.resize((nr - 1) * (nc - 1));
        for (std::size_t i = 0; i + 1 < nr; ++i)
            for (std::size_t j = 0; j + 1 < nc; ++j) {
                const std::size_t a = i * nc + j;
                const double zm = 0.25 * (z_[a] + z_[a + 1] + z_[a + nc] + z_[a + nc + 1]);
                cell_rgb_[i * (nc - 1) + j] = std::isfinite(zm) ? cmap_.rgba(nrm(zm)) : 0u;
            }
    }
}

Bounds3D Surface3D::bounds3d() const {
    Bounds3D b;
    const std::size_t nc = x_.size();
    for (std::size_t i = 0; i < y_.size(); ++i)
        for (std::size_t j = 0; j < nc; ++j) b.add(x_[j], y_[i], z_[i * nc + j]);
    return b;
}

void Surface3D::collect(Scene3D& scene) const {
    if (!visible()) return;
    const std::size_t nr = y_.size(), nc = x_.size();
    // The corners on screen and which cells are drawn, in buffers kept for the next drawing.
    thread_local std::vector<QPointF> px;
    // The buffers serve every surface drawn on this thread, so both are refilled in full below;
    // values left from another grid would have a different layout.
    thread_local std::vector<std::uint8_t> drawn;
    px.resize(nr * nc);
    for (std::size_t i = 0; i < nr; ++i)
        for (std::size_t j = 0; j < nc; ++j) px[i * nc + j] = scene.pixel({x_[j], y_[i], z_[i * nc + j]});
    // Cells with four finite corners are drawn.
    drawn.resize((nr - 1) * (nc - 1));
    for (std::size_t i = 0; i + 1 < nr; ++i)
        for (std::size_t j = 0; j + 1 < nc; ++j) {
            const std::size_t a = i * nc + j;
            drawn[i * (nc - 1) + j] = std::isfinite(z_[a]) && std::isfinite(z_[a + 1]) && std::isfinite(z_[a + nc]) &&
                                      std::isfinite(z_[a + nc + 1]);
        }
    // Signed indices let callers ask about neighbours off the grid, such as row -1. The range
    // tests come first, so drawn is not read outside its bounds.
    auto cell_drawn = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        return i >= 0 && j >= 0 && i + 1 < static_cast<std::ptrdiff_t>(nr) && j + 1 < static_cast<std::ptrdiff_t>(nc) &&
               drawn[static_cast<std::size_t>(i) * (nc - 1) + static_cast<std::size_t>(j)];
    };
    auto at = [&](std::ptrdiff_t i, std::ptrdiff_t j) { return px[static_cast<std::size_t>(i) * nc + static_cast<std::size_t>(j)]; };
    // Whether m1 and m2 (the midpoints of the far sides of two cells) lie on opposite sides of p-q;
    // worked out from the edge's upper end, so that both cells come to the same answer.
    auto apart = [](QPointF p, QPointF q, QPointF m1, QPointF m2) {
        if (p.y() > q.y() || (p.y() == q.y() && p.x() > q.x())) std::swap(p, q);
        const QPointF e = q - p;
        // The sign of the cross product tells the side: p = (0, 0), q = (4, 0), m1 = (2, 1), m2 =
        // (2, -1) give 4 and -4, so the cells are apart. A midpoint on the line gives 0 and counts
        // as not apart.
        const double s1 = e.x() * (m1.y() - p.y()) - e.y() * (m1.x() - p.x());
        const double s2 = e.x() * (m2.y() - p.y()) - e.y() * (m2.x() - p.x());
        return (s1 > 0.0 && s2 < 0.0) || (s1 < 0.0 && s2 > 0.0);
    };
    // cell_i and cell_j are set for the reference surface alone, because order() reads them as
    // positions in that surface's grid.
    const bool leads = scene.reference_grid() == this;
    const double width = edge_ ? scene.context().pt(linewidth_) : 0.0;
    const QColor plain = color_ ? with_alpha(*color_) : QColor();
    const QColor edge = edge_ ? with_alpha(*edge_) : QColor();
    for (std::size_t i = 0; i + 1 < nr; ++i)
        for (std::size_t j = 0; j + 1 < nc; ++j) {
            if (!drawn[i * (nc - 1) + j]) continue;
            // Corners run around the cell: a and b in row i, c and d in row i + 1. The bits of
            // shared_edges follow the same order, so the two must change together.
            const std::size_t a = i * nc + j, b = a + 1, c = a + nc + 1, d = a + nc;
            const double za = z_[a], zb = z_[b], zc = z_[c], zd = z_[d];
            Primitive3D p;
            p.kind = Primitive3D::Kind::Polygon;
            p.pixels = QPolygonF{px[a], px[b], px[c], px[d]};
            const double zm = 0.25 * (za + zb + zc + zd);
            p.fill = color_ ? plain : with_alpha(QColor::fromRgba(cell_rgb_[i * (nc - 1) + j]));
            if (edge_) p.stroke = edge, p.width_px = width;
            p.antialias = antialiased_;
            if (antialiased_) {
                const auto I = static_cast<std::ptrdiff_t>(i), J = static_cast<std::ptrdiff_t>(j);
                const QPointF pa = px[a], pb = px[b], pc = px[c], pd = px[d];
                // Bits 1, 2, 4 and 8 stand for the edges ab, bc, cd and da. An edge is shared when
                // the neighbour is drawn and lies across it on screen. Where the surface folds
                // over, both cells fall on the same side and the edge stays unmarked, like one on
                // the border.
                unsigned shared = 0;
                if (cell_drawn(I - 1, J) && apart(pa, pb, 0.5 * (pc + pd), 0.5 * (at(I - 1, J) + at(I - 1, J + 1)))) shared |= 1u;
                if (cell_drawn(I, J + 1) && apart(pb, pc, 0.5 * (pd + pa), 0.5 * (at(I, J + 2) + at(I + 1, J + 2)))) shared |= 2u;
                if (cell_drawn(I + 1, J) && apart(pc, pd, 0.5 * (pa + pb), 0.5 * (at(I + 2, J) + at(I + 2, J + 1)))) shared |= 4u;
                if (cell_drawn(I, J - 1) && apart(pd, pa, 0.5 * (pb + pc), 0.5 * (at(I, J - 1) + at(I + 1, J - 1)))) shared |= 8u;
                p.shared_edges = static_cast<std::uint8_t>(shared);
            }
            p.anchor = {0.5 * (x_[j] + x_[j + 1]), 0.5 * (y_[i] + y_[i + 1]), zm};
            p.depth = scene.depth(p.anchor);
            p.hint = zorder();
            p.plane = flat_;
            if (leads) p.cell_i = static_cast<int>(i), p.cell_j = static_cast<int>(j);
            p.owner = this;
            scene.add(std::move(p));
        }
}

// ---- lines --------------------------------------------------------------------------------------------

Line3D::Line3D(std::vector<double> x, std::vector<double> y, std::vector<double> z, const LineOptions& options)
    : Line2D(x, y, options), z_(std::move(z)) {
    // x can still be read here because the base class was given it without std::move.
    if (z_.size() != x.size()) throw FigureError("x, y e z da linha 3D devem ter o mesmo tamanho.");
}

Bounds3D Line3D::bounds3d() const {
    Bounds3D b;
    for (std::size_t k = 0; k < z_.size(); ++k) b.add(xdata()[k], ydata()[k], z_[k]);
    return b;
}

// Segments and markers become separate primitives, so a surface can hide part of a line and leave
// the rest in view.
void Line3D::collect(Scene3D& scene) const {
    if (!visible()) return;
    const auto& x = xdata();
    const auto& y = ydata();
    const RenderContext& ctx = scene.context();
    const QColor c = with_alpha(color());
    const double w = ctx.pt(linewidth());
    const Surface3D* grid = scene.reference_grid();
    if (linestyle() != LineStyle::None && w > 0.0) {
        for (std::size_t k = 0; k + 1 < z_.size(); ++k) {
            const Vec3 a{x[k], y[k], z_[k]}, b{x[k + 1], y[k + 1], z_[k + 1]};
            // One non-finite coordinate makes the sum non-finite, so a single test covers both
            // ends. A bad point breaks the line instead of joining its neighbours.
            if (!std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z)) continue;
            // Long segments are cut to about a grid cell each, so each piece finds its place.
            int pieces = 1;
            if (grid) {
                // The cells crossed along each axis decide the cut: 2.4 rows and 0.7 columns give
                // ceil(2.4) = 3 pieces. The limit of 256 bounds the work for a segment that spans
                // a great many cells.
                const double di = std::abs(grid_cell_coordinate(grid->y(), b.y) - grid_cell_coordinate(grid->y(), a.y));
                const double dj = std::abs(grid_cell_coordinate(grid->x(), b.x) - grid_cell_coordinate(grid->x(), a.x));
                pieces = std::clamp(static_cast<int>(std::ceil(std::max(di, dj))), 1, 256);
            }
            for (int s = 0; s < pieces; ++s) {
                const Vec3 p0 = a + (b - a) * (static_cast<double>(s) / pieces);
                const Vec3 p1 = a + (b - a) * (static_cast<double>(s + 1) / pieces);
                Primitive3D p;
                p.kind = Primitive3D::Kind::Segment;
                p.pixels = QPolygonF{scene.pixel(p0), scene.pixel(p1)};
                p.stroke = c;
                p.width_px = w;
                p.style = linestyle();
                p.anchor = (p0 + p1) * 0.5;
                p.depth = scene.depth(p.anchor);
                p.hint = zorder();
                p.owner = this;
                scene.add(std::move(p));
            }
        }
    }
    // Markers do not depend on the segments: a finite point between two bad ones still gets its
    // marker.
    if (marker() != Marker::None) {
        for (std::size_t k = 0; k < z_.size(); ++k) {
            const Vec3 a{x[k], y[k], z_[k]};
            if (!std::isfinite(a.x + a.y + a.z)) continue;
            Primitive3D p;
            p.kind = Primitive3D::Kind::Marker;
            p.pixels = QPolygonF{scene.pixel(a)};
            p.marker = marker();
            p.marker_px = ctx.pt(markersize());
            p.fill = with_alpha(markerfacecolor().value_or(color()));
            p.stroke = with_alpha(markeredgecolor().value_or(color()));
            p.anchor = a;
            p.depth = scene.depth(a);
            p.hint = zorder();
            p.owner = this;
            scene.add(std::move(p));
        }
    }
}

// ---- text -------------------------------------------------------------------------------------------

Text3D::Text3D(double x, double y, double z, std::string text, const TextOptions& options)
    : Text(x, y, std::move(text), options), z_(z) {}

Bounds3D Text3D::bounds3d() const {
    Bounds3D b;
    b.add(x_, y_, z_);
    return b;
}

void Text3D::collect(Scene3D& scene) const {
    if (!visible() || text_.empty()) return;
    Primitive3D p;
    p.kind = Primitive3D::Kind::Text;
    p.anchor = {x_, y_, z_};
    p.pixels = QPolygonF{scene.pixel(p.anchor)};
    p.depth = scene.depth(p.anchor);
    p.hint = zorder();
    // The pointer is non-const because paint_at records the drawn box in the text.
    p.text = const_cast<Text3D*>(this);
    p.owner = this;
    scene.add(std::move(p));
}

void Text3D::paint_at(const RenderContext& ctx, QPointF anchor) {
    const QPolygonF outline = draw_plain(ctx, text_, anchor, fontsize_, with_alpha(color_), ha_, va_, rotation_);
    set_drawn(outline.boundingRect());
}

// ---- filled contours on a plane -----------------------------------------------------------------------

PlaneContourf3D::PlaneContourf3D(SurfaceData data, const PlaneContourOptions& o)
    : Artist(o.zorder), data_(std::move(data)), cmap_(Colormap::named(o.cmap)), offset_(o.offset) {
    check_grid(data_);
    set_label(o.label);
    set_alpha(o.alpha);
    if (o.level_values) {
        // Bands lie between consecutive levels, so order and uniqueness matter: 0.4, 0.2, 0.4
        // becomes 0.2, 0.4 and makes one band.
        levels_ = *o.level_values;
        std::sort(levels_.begin(), levels_.end());
        levels_.erase(std::unique(levels_.begin(), levels_.end()), levels_.end());
    } else {
        const auto [lo, hi] = finite_range(data_.z);
        if (std::isfinite(lo)) levels_ = contour_levels(lo, hi, o.levels).filled;
    }
    if (levels_.size() >= 2) bands_ = contour_bands({data_.x, data_.y, data_.z}, levels_);
    // The outer levels, not the data, set the default colour range. With no levels, as when no
    // height is finite, it is 0 ... 1.
    vmin_ = o.vmin.value_or(levels_.empty() ? 0.0 : levels_.front());
    vmax_ = o.vmax.value_or(levels_.empty() ? 1.0 : levels_.back());
}

// Uses the first and last entries as the extent, so x and y must run in order. The heights play no
// part, as the layer itself lies at offset_.
Bounds3D PlaneContourf3D::bounds3d() const {
    Bounds3D b;
    b.add(data_.x.front(), data_.y.front(), offset_);
    b.add(data_.x.back(), data_.y.back(), offset_);
    return b;
}

void PlaneContourf3D::collect(Scene3D& scene) const {
    if (!visible()) return;
    const Normalize nrm = norm();
    const Vec3 centre{0.5 * (data_.x.front() + data_.x.back()), 0.5 * (data_.y.front() + data_.y.back()), offset_};
    const Projection3D::PixelMap::Plane plane = scene.pixel_map().plane(offset_);
    for (std::size_t k = 0; k < bands_.size(); ++k) {
        if (bands_[k].rings.empty()) continue;
        Primitive3D p;
        p.kind = Primitive3D::Kind::Path;
        // Rings are stored end to end and ring_ends holds running totals: rings of 4 and 3 points
        // give 4 and 7. Counting first sizes ring_points once, so the raw pointer stays valid
        // while writing.
        std::size_t n = 0;
        for (const auto& ring : bands_[k].rings) n += ring.size();
        p.ring_points.resize(n);
        p.ring_ends.reserve(bands_[k].rings.size());
        QPointF* out = p.ring_points.data();
        for (const auto& ring : bands_[k].rings) {
            for (const QPointF& q : ring) *out++ = plane.pixel(q.x(), q.y());
            p.ring_ends.push_back(static_cast<int>(out - p.ring_points.data()));
        }
        // The middle of the two levels gives the colour: 0.2 and 0.4 give 0.3.
        p.fill = with_alpha(cmap_.color(nrm(0.5 * (levels_[k] + levels_[k + 1]))));
        // All bands share anchor, depth and plane, so order() is left with zorder and then seq to
        // arrange them.
        p.anchor = centre;
        p.depth = scene.depth(centre);
        p.hint = zorder();
        p.plane = offset_;
        p.owner = this;
        scene.add(std::move(p));
    }
}

// ---- ordering -----------------------------------------------------------------------------------------

std::vector<std::size_t> Scene3D::order() const {
    const Limits3D& lim = proj_.limits();
    // abs allows for reversed z limits; the tiny minimum keeps the tolerances above zero when both
    // limits are equal.
    const double zspan = std::max(std::abs(lim.z1 - lim.z0), 1e-300);
    const double plane_tol = 1e-9 * zspan;
    const Vec3 eye = proj_.eye_data();

    // The distinct planes of flat layers.
    std::vector<double> planes;
    for (const auto& it : items_)
        if (it.plane) planes.push_back(*it.plane);
    std::sort(planes.begin(), planes.end());
    // Nearly equal heights merge into the first of them, so rounding does not make two planes of
    // one. Limits 0 ... 10 give a tolerance of 1e-8.
    planes.erase(std::unique(planes.begin(), planes.end(), [&](double a, double b) { return std::abs(a - b) <= plane_tol; }),
                 planes.end());
    // Which plane each item lies on (flat layers, and lines, markers and texts placed on one).
    std::vector<int> on_plane(items_.size(), -1);
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const double z = items_[k].plane ? *items_[k].plane : items_[k].anchor.z;
        for (std::size_t p = 0; p < planes.size(); ++p)
            if (std::abs(z - planes[p]) <= plane_tol) on_plane[k] = static_cast<int>(p);
        // A sloping cell whose mean height happens to match a plane is not part of that layer.
        if (!items_[k].plane && items_[k].kind == Primitive3D::Kind::Polygon) on_plane[k] = -1;
    }

    // Keys against the leading surface's grid.
    std::vector<double> key(items_.size(), 0.0);
    // 0 is behind the surface as the eye sees it, 1 is a surface cell itself, 2 is in front.
    std::vector<int> side(items_.size(), 1);
    const Surface3D* g = grid_;
    if (g) {
        auto cell = [](std::span<const double> axis, double v) {
            // Keeps the keys finite: a NaN key would break the strict ordering that std::sort
            // relies on.
            const double c = grid_cell_coordinate(axis, v);
            return std::isfinite(c) ? std::clamp(c, -1e6, 1e6) : 0.0;
        };
        // The eye's cell may lie outside the grid. Along a ray of sight the distance in rows plus
        // columns from this cell never falls, so painting the largest distance first puts covered
        // cells before those that cover them.
        const double ei = std::floor(cell(g->y(), eye.y)), ej = std::floor(cell(g->x(), eye.x));
        const std::size_t nr = g->y().size(), nc = g->x().size();
        const double on_tol = 0.02 * zspan;
        for (std::size_t k = 0; k < items_.size(); ++k) {
            const Primitive3D& it = items_[k];
            if (it.cell_i >= 0) {
                // With the eye in cell (-3, 5), cell (2, 4) gets 5 + 1 = 6 and cell (0, 5) gets 3,
                // so the first is painted earlier.
                key[k] = std::abs(it.cell_i - ei) + std::abs(it.cell_j - ej);
                continue;
            }
            double ci = cell(g->y(), it.anchor.y), cj = cell(g->x(), it.anchor.x);
            // Stays 2 for items outside the grid or over a hole, where there is no surface height
            // to compare with.
            int s = 2;
            if (ci >= 0 && cj >= 0 && ci < nr - 1 && cj < nc - 1) {
                const std::size_t i = static_cast<std::size_t>(ci), j = static_cast<std::size_t>(cj);
                const double ti = ci - i, tj = cj - j;
                const auto& z = g->z();
                const double z00 = z[i * nc + j], z01 = z[i * nc + j + 1], z10 = z[(i + 1) * nc + j], z11 = z[(i + 1) * nc + j + 1];
                // Surface height at the item's x and y, interpolated between the four corners: 0,
                // 2, 4 and 6 give 3 at the middle of the cell.
                const double zs = (1 - ti) * ((1 - tj) * z00 + tj * z01) + ti * ((1 - tj) * z10 + tj * z11);
                if (std::isfinite(zs)) {
                    // Without the shift, the next cell toward the eye could paint over an item
                    // lying on the surface. With ei = 8, ci = 3.7 becomes 4.2 and ranks with row
                    // 4, while 3.2 becomes 3.7 and stays in row 3. In the eye's own row or column
                    // nothing moves.
                    if (std::abs(it.anchor.z - zs) <= on_tol) {
                        // On the surface: lean half a cell toward the eye.
                        if (ei != std::floor(ci)) ci += ei > ci ? 0.5 : -0.5;
                        if (ej != std::floor(cj)) cj += ej > cj ? 0.5 : -0.5;
                    } else {
                        // An item on the eye's side of the surface is painted after the cell, any
                        // other before it.
                        s = ((it.anchor.z > zs) == (eye.z > zs)) ? 2 : 0;
                    }
                }
            }
            key[k] = std::abs(std::floor(ci) - ei) + std::abs(std::floor(cj) - ej);
            side[k] = s;
        }
    }

    // Sorted on copies of the keys side by side (the items themselves are large and far apart).
    struct Rank {
        double key;
        int side, seq;
        double depth, hint;
        std::size_t index;
    };
    std::vector<Rank> ranks;
    auto sort_part = [&](std::vector<std::size_t>& idx) {
        ranks.clear();
        ranks.reserve(idx.size());
        for (const std::size_t k : idx) {
            const Primitive3D& it = items_[k];
            // Without a reference surface key and side are 0 throughout, so depth decides.
            ranks.push_back({g ? key[k] : 0.0, g ? side[k] : 0, it.seq, it.depth, it.hint, k});
        }
        std::sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) {
            // Farthest cell first, then behind, surface, in front; then greater depth and lower
            // zorder. seq settles ties, since std::sort does not keep the order of equals.
            if (a.key != b.key) return a.key > b.key;
            if (a.side != b.side) return a.side < b.side;
            if (a.depth != b.depth) return a.depth > b.depth;
            if (a.hint != b.hint) return a.hint < b.hint;
            return a.seq < b.seq;
        });
        for (std::size_t r = 0; r < ranks.size(); ++r) idx[r] = ranks[r].index;
    };
    // Items on one plane do not hide each other by distance, so depth is left out and zorder
    // decides.
    auto sort_layer = [&](std::vector<std::size_t>& idx) {
        std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
            const Primitive3D &pa = items_[a], &pb = items_[b];
            if (pa.hint != pb.hint) return pa.hint < pb.hint;
            return pa.seq < pb.seq;
        });
    };
    // Splits by one plane after another: beyond it, on it, before it.
    std::vector<std::size_t> out;
    out.reserve(items_.size());
    // Planes come lowest first. With planes at 0 and 5 and the eye at z = 10 the output is below
    // 0, on 0, between, on 5, above 5; with the eye at -10 it is the reverse. The lambda receives
    // itself as self in order to recurse.
    auto arrange = [&](auto&& self, std::vector<std::size_t> idx, std::size_t plane) -> void {
        if (plane >= planes.size()) {
            sort_part(idx);
            out.insert(out.end(), idx.begin(), idx.end());
            return;
        }
        const double c = planes[plane];
        const bool eye_above = eye.z >= c;
        std::vector<std::size_t> far, on, near;
        for (const std::size_t k : idx) {
            if (on_plane[k] == static_cast<int>(plane)) { on.push_back(k); continue; }
            // An item on another plane is placed by that plane's merged height, so a whole layer
            // falls on the same side.
            const double z = on_plane[k] >= 0 ? planes[on_plane[k]] : items_[k].anchor.z;
            ((z > c) == eye_above ? near : far).push_back(k);
        }
        self(self, std::move(far), plane + 1);
        sort_layer(on);
        out.insert(out.end(), on.begin(), on.end());
        self(self, std::move(near), plane + 1);
    };
    std::vector<std::size_t> all(items_.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    arrange(arrange, std::move(all), 0);
    return out;
}

void Scene3D::paint(QPainter& p) {
    const auto idx = order();
    const bool aa_default = ctx_.antialias;
    // Fills go straight into the pixels when the painter draws on a plain image.
    std::optional<PolygonRaster> raster;
    // The colours handed to the raster do not include the painter's opacity, so direct filling is
    // limited to an opacity of 1.
    if (p.opacity() == 1.0)
        if (const auto target = raster_target(p)) raster.emplace(*target);
    for (const std::size_t k : idx) {
        Primitive3D& it = items_[k];
        switch (it.kind) {
        case Primitive3D::Kind::Polygon: {
            const bool aa = aa_default && it.antialias;
            const bool stroked = it.width_px > 0.0;
            // Unstroked cells (the smoothed ones only as quadrilaterals) are filled here.
            if (raster && !stroked && (!aa || it.pixels.size() == 4)) {
                const QRgb c = qPremultiply(it.fill.rgba());
                if (it.pixels.size() == 4) raster->fill_quad(std::span<const QPointF, 4>(it.pixels.constData(), 4), it.shared_edges, c, aa);
                else raster->fill(std::span<const QPointF>(it.pixels.constData(), it.pixels.size()), c);
                break;
            }
            p.setRenderHint(QPainter::Antialiasing, aa);
            // Qt::NoPen is needed for unstroked cells, because a QPen of width 0 still draws a
            // one-pixel line.
            p.setPen(stroked ? QPen(it.stroke, it.width_px) : QPen(Qt::NoPen));
            p.setBrush(it.fill);
            p.drawPolygon(it.pixels);
            break;
        }
        case Primitive3D::Kind::Path:
            // Filled contour bands: no antialiasing, so neighbours meet without seams.
            if (raster) {
                raster->fill(it.ring_points, it.ring_ends, qPremultiply(it.fill.rgba()));
                break;
            }
            {
                QPainterPath path;
                // Odd-even filling keeps holes open whichever way the rings run: a point inside
                // both an outer and an inner ring counts twice and stays empty.
                path.setFillRule(Qt::OddEvenFill);
                std::size_t start = 0;
                for (const int end : it.ring_ends) {
                    QPolygonF ring(it.ring_points.begin() + static_cast<std::ptrdiff_t>(start),
                                   it.ring_points.begin() + end);
                    path.addPolygon(ring);
                    path.closeSubpath();
                    // Ends are exclusive: 4 and 7 give the points 0 ... 3 and 4 ... 6.
                    start = static_cast<std::size_t>(end);
                }
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::NoPen);
                p.setBrush(it.fill);
                p.drawPath(path);
            }
            break;
        case Primitive3D::Kind::Segment:
            p.setRenderHint(QPainter::Antialiasing, aa_default);
            p.setPen(pen_for(it.stroke, it.width_px, it.style));
            p.drawLine(it.pixels[0], it.pixels[1]);
            break;
        case Primitive3D::Kind::Marker:
            p.setRenderHint(QPainter::Antialiasing, aa_default);
            draw_marker(p, it.marker, it.pixels[0], it.marker_px, it.fill, it.stroke, ctx_.pt(1.0));
            break;
        case Primitive3D::Kind::Text:
            p.setRenderHint(QPainter::Antialiasing, aa_default);
            if (it.text) it.text->paint_at(ctx_, it.pixels[0]);
            break;
        }
    }
    // Items switch this hint as they need it, so the context's default is put back for whatever
    // the painter draws next.
    p.setRenderHint(QPainter::Antialiasing, aa_default);
}

}  // namespace kovra::fig
