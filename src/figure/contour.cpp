/*
 * Turns a rectilinear grid of values into iso-lines and filled bands by marching squares. The
 * public functions validate the grid, build a Tracer and sort the cells by the levels that cross
 * them; the tracer then emits directed segments between integer nodes and chains them into paths
 * or rings. The segments, lo_ and hi_ are shared state in the tracer, so a trace must be followed
 * by its paths() or rings() before the next one starts. The region stays on the left of its
 * segments, so the sign of a ring's area later tells region_polygons whether it is an outline or a
 * hole.
 */
#include "figure/contour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "figure/figure_error.h"

namespace kovra::fig {

namespace {

// Cells of the grid are numbered i * (nc - 1) + j; corner k of cell (i, j) runs counter-clockwise
// from the lower left: (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j). Edge k joins corner k to
// corner k + 1. Graph nodes are edge crossings (the edge's id) or grid vertices (n_edges + vertex).
class Tracer {
public:
    // Node ids run over horizontal edges, then vertical edges, then vertices. A grid of 3 rows and
    // 4 columns has 9 + 8 = 17 edges and 12 vertices, so n_nodes_ is 29. head_ has twice that,
    // because crossings of a band's upper level use the same ids shifted by n_nodes_. The grid
    // must already be validated: x[1] and y[1] are read, and nc_ - 1 later divides.
    explicit Tracer(const ContourGrid& g)
        : g_(g), nr_(static_cast<int>(g.y.size())), nc_(static_cast<int>(g.x.size())),
          nh_(nr_ * (nc_ - 1)), n_edges_(nh_ + (nr_ - 1) * nc_), n_nodes_(n_edges_ + nr_ * nc_),
          head_(2 * static_cast<std::size_t>(n_nodes_), -1) {
        const int ncell = (nr_ - 1) * (nc_ - 1);
        valid_.assign(static_cast<std::size_t>(ncell), 0);
        cmin_.resize(static_cast<std::size_t>(ncell));
        cmax_.resize(static_cast<std::size_t>(ncell));
        for (int i = 0; i + 1 < nr_; ++i) {
            for (int j = 0; j + 1 < nc_; ++j) {
                const double a = z(i, j), b = z(i, j + 1), c = z(i + 1, j + 1), d = z(i + 1, j);
                const int cell = i * (nc_ - 1) + j;
                // One non-finite corner rules out the cell, as no crossing can be interpolated
                // there. Its cmin_ and cmax_ then mean nothing, so valid_ has to be checked before
                // they are used.
                const bool ok = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
                valid_[cell] = ok;
                cmin_[cell] = std::min(std::min(a, b), std::min(c, d));
                cmax_[cell] = std::max(std::max(a, b), std::max(c, d));
            }
        }
        border_.assign(static_cast<std::size_t>(ncell), 0);
        for (int i = 0; i + 1 < nr_; ++i) {
            for (int j = 0; j + 1 < nc_; ++j) {
                const int cell = i * (nc_ - 1) + j;
                if (!valid_[cell]) continue;
                unsigned char mask = 0;
                // Bit k stands for edge k: below, right, above, left. Neighbours outside the grid
                // count as invalid, so the outer rim and the rim of a gap in the data are handled
                // alike.
                if (!cell_valid(i - 1, j)) mask |= 1;
                if (!cell_valid(i, j + 1)) mask |= 2;
                if (!cell_valid(i + 1, j)) mask |= 4;
                if (!cell_valid(i, j - 1)) mask |= 8;
                border_[cell] = mask;
            }
        }
        // True when exactly one axis descends: index order is then mirrored in data coordinates,
        // and counter-clockwise walks come out clockwise. The output is reversed to make up for
        // it.
        flip_ = ((g.x[1] < g.x[0]) != (g.y[1] < g.y[0]));
    }

    // Traces the iso-line of one level (for paths()).
    void trace_line(double level, std::span<const int> cells) {
        segs_.clear();
        lo_ = level;
        hi_ = level;
        for (const int cell : cells) add_cell_line(cell, level, 0, false);
    }

    // Traces the boundary of the band lo <= z < hi (hi may be +inf): the line of lo with the band
    // on its left, the line of hi reversed, and the valid domain's boundary inside the band.
    void trace_band(double lo, double hi, std::span<const int> lo_cells, std::span<const int> hi_cells,
                    std::span<const int> border_cells) {
        segs_.clear();
        lo_ = lo;
        hi_ = hi;
        for (const int cell : lo_cells) add_cell_line(cell, lo, 0, false);
        // The shift by n_nodes_ keeps the two levels' crossings apart when both cut the same edge;
        // without it their chains would merge.
        if (std::isfinite(hi))
            for (const int cell : hi_cells) add_cell_line(cell, hi, n_nodes_, true);
        for (const int cell : border_cells)
            if (cmax_[cell] >= lo && cmin_[cell] < hi) add_border(cell);
    }

    // The directed segments of one level's line (with the region above on their left).
    std::vector<std::pair<int, int>> level_segments(double level, std::span<const int> cells) {
        // lo_ and hi_ stay untouched: only node ids leave here, and an id gets its position later,
        // from the levels that trace_band sets.
        segs_.clear();
        for (const int cell : cells) add_cell_line(cell, level, 0, false);
        std::vector<std::pair<int, int>> out;
        out.reserve(segs_.size());
        for (const Seg& s : segs_) out.emplace_back(s.from, s.to);
        return out;
    }

    // trace_band from segments traced beforehand (each level's line serves two bands).
    void trace_band(double lo, double hi, const std::vector<std::pair<int, int>>& lo_segs,
                    const std::vector<std::pair<int, int>>& hi_segs, std::span<const int> border_cells) {
        segs_.clear();
        lo_ = lo;
        hi_ = hi;
        for (const auto& [a, b] : lo_segs) add(a, b);
        if (std::isfinite(hi))
            for (const auto& [a, b] : hi_segs) add(n_nodes_ + b, n_nodes_ + a);
        for (const int cell : border_cells)
            if (cmax_[cell] >= lo && cmin_[cell] < hi) add_border(cell);
    }

    // Each unused segment starts a walk that follows the links until the start node returns or no
    // segment leaves. Rings are closed implicitly, without repeating the first point, and those
    // with fewer than three points are dropped.
    std::vector<std::vector<QPointF>> rings() {
        link();
        std::vector<std::vector<QPointF>> out;
        for (std::size_t s = 0; s < segs_.size(); ++s) {
            if (segs_[s].used) continue;
            std::vector<QPointF> ring;
            const int start = segs_[s].from;
            int cur = static_cast<int>(s);
            while (cur >= 0) {
                segs_[cur].used = true;
                push_point(ring, segs_[cur].from);
                const int to = segs_[cur].to;
                if (to == start) break;
                cur = take(to);
            }
            if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
            if (ring.size() >= 3) out.push_back(orient(std::move(ring)));
        }
        unlink();
        return out;
    }

    // Open lines go first, each from its true beginning; what is left over can only be loops. In
    // the other order a walk could enter an open line midway and split it.
    std::vector<ContourPath> paths() {
        link();
        std::vector<char> has_in(segs_.size(), 0);
        // A segment whose start node is no other segment's end begins an open line.
        std::vector<int> incoming_nodes;
        incoming_nodes.reserve(segs_.size());
        for (const Seg& s : segs_) incoming_nodes.push_back(s.to);
        std::sort(incoming_nodes.begin(), incoming_nodes.end());
        std::vector<ContourPath> out;
        auto walk = [&](int first, bool closed) {
            ContourPath path;
            path.closed = closed;
            const int start = segs_[first].from;
            int cur = first;
            int last_to = -1;
            while (cur >= 0) {
                segs_[cur].used = true;
                push_point(path.points, segs_[cur].from);
                last_to = segs_[cur].to;
                if (closed && last_to == start) break;
                cur = take(last_to);
            }
            if (!closed && last_to >= 0) push_point(path.points, last_to);
            if (closed && path.points.size() > 1 && path.points.front() == path.points.back())
                path.points.pop_back();
            // A line that merely touches a grid vertex shrinks to one point and is dropped.
            if (path.points.size() >= 2) {
                if (flip_) std::reverse(path.points.begin(), path.points.end());
                out.push_back(std::move(path));
            }
        };
        for (std::size_t s = 0; s < segs_.size(); ++s) {
            if (segs_[s].used) continue;
            if (std::binary_search(incoming_nodes.begin(), incoming_nodes.end(), segs_[s].from)) continue;
            walk(static_cast<int>(s), false);
        }
        for (std::size_t s = 0; s < segs_.size(); ++s)
            if (!segs_[s].used) walk(static_cast<int>(s), true);
        unlink();
        return out;
    }

    int rows() const { return nr_; }
    int cols() const { return nc_; }
    bool valid(int cell) const { return valid_[cell]; }
    bool is_border(int cell) const { return border_[cell] != 0; }
    double cell_min(int cell) const { return cmin_[cell]; }
    double cell_max(int cell) const { return cmax_[cell]; }

private:
    struct Seg {
        int from, to;
        int next = -1;  // next segment leaving the same node
        bool used = false;
    };

    double z(int i, int j) const { return g_.z[static_cast<std::size_t>(i) * nc_ + j]; }
    bool cell_valid(int i, int j) const {
        return i >= 0 && j >= 0 && i + 1 < nr_ && j + 1 < nc_ && valid_[i * (nc_ - 1) + j];
    }
    // Two cells that share an edge compute the same id for it. That alone joins their segments; no
    // coordinates are compared.
    int hedge(int i, int j) const { return i * (nc_ - 1) + j; }
    int vedge(int i, int j) const { return nh_ + i * nc_ + j; }
    int vnode(int i, int j) const { return n_edges_ + i * nc_ + j; }

    // Example at level 5 with corners 8, 2, 1, 3: only corner 0 is above, so the line starts on
    // edge 0 (above to below) and ends on edge 3 (below to above), cutting off that corner.
    void add_cell_line(int cell, double level, int offset, bool reversed) {
        const int i = cell / (nc_ - 1), j = cell % (nc_ - 1);
        const double v[4] = {z(i, j), z(i, j + 1), z(i + 1, j + 1), z(i + 1, j)};
        const int edge[4] = {hedge(i, j), vedge(i, j + 1), hedge(i + 1, j), vedge(i, j)};
        bool up[4];
        // A value equal to the level counts as above. cells_per_level and side() follow the same
        // rule, and they have to agree or chains would break at grid points lying on a level.
        for (int k = 0; k < 4; ++k) up[k] = v[k] >= level;
        // Going round the cell counter-clockwise, a line starts where "above" turns to "below"
        // and ends where "below" turns back to "above", with the region above on its left.
        int starts[2], ends[2], ns = 0, ne = 0;
        for (int k = 0; k < 4; ++k) {
            const bool a = up[k], b = up[(k + 1) & 3];
            if (a && !b && ns < 2) starts[ns++] = k;
            if (!a && b && ne < 2) ends[ne++] = k;
        }
        auto put = [&](int from_edge, int to_edge) {
            if (reversed) add(offset + to_edge, offset + from_edge);
            else add(offset + from_edge, offset + to_edge);
        };
        if (ns == 1) {
            put(edge[starts[0]], edge[ends[0]]);
        } else if (ns == 2) {
            // Saddle: the centre value decides whether the two "above" corners are joined.
            const double centre = 0.25 * (v[0] + v[1] + v[2] + v[3]);
            // A shift of 1 ends on the next edge and cuts off a low corner; 3 ends on the previous
            // edge and cuts off a high one. Corners 8, 2, 8, 2 have centre 5, so level 4 joins the
            // high corners and level 6 separates them.
            const int shift = centre >= level ? 1 : 3;
            for (int s = 0; s < 2; ++s) put(edge[starts[s]], edge[(starts[s] + shift) & 3]);
        }
    }

    // The part inside the band of each edge of `cell` on the valid domain's boundary, run
    // counter-clockwise round the cell (so the band stays on the left).
    void add_border(int cell) {
        const int i = cell / (nc_ - 1), j = cell % (nc_ - 1);
        const double v[4] = {z(i, j), z(i, j + 1), z(i + 1, j + 1), z(i + 1, j)};
        const int edge[4] = {hedge(i, j), vedge(i, j + 1), hedge(i + 1, j), vedge(i, j)};
        const int corner[4] = {vnode(i, j), vnode(i, j + 1), vnode(i + 1, j + 1), vnode(i + 1, j)};
        const unsigned char mask = border_[cell];
        // -1 is below the band, 0 inside, 1 at or above its top. With an infinite lo_ or hi_ the
        // matching answer cannot occur for finite corners, so no crossing is placed at an infinite
        // level.
        auto side = [&](double value) { return value < lo_ ? -1 : value >= hi_ ? 1 : 0; };
        for (int k = 0; k < 4; ++k) {
            if (!(mask & (1 << k))) continue;
            const int sa = side(v[k]), sb = side(v[(k + 1) & 3]);
            if (sa == sb && sa != 0) continue;
            // An end inside the band uses its vertex, any other the crossing of the level it lies
            // beyond. For the band 2 to 5 and an edge rising from 1 to 7, the piece runs from
            // edge[k] (at 1/6) to n_nodes_ + edge[k] (at 4/6), the same nodes where the level
            // lines meet the border.
            const int from = sa == 0 ? corner[k] : sa < 0 ? edge[k] : n_nodes_ + edge[k];
            const int to = sb == 0 ? corner[(k + 1) & 3] : sb < 0 ? edge[k] : n_nodes_ + edge[k];
            add(from, to);
        }
    }

    void add(int from, int to) { segs_.push_back(Seg{from, to}); }

    void link() {
        for (std::size_t s = segs_.size(); s-- > 0;) {
            segs_[s].next = head_[segs_[s].from];
            head_[segs_[s].from] = static_cast<int>(s);
        }
    }
    void unlink() {
        // Clears just the entries in use, so the cost follows the number of segments, not the grid
        // size. It reads segs_, hence it must run before the next trace clears them.
        for (const Seg& s : segs_) head_[s.from] = -1;
    }
    // Next unused segment leaving `node`, or -1.
    int take(int node) {
        // The first segment of a walk is marked used without leaving its list, so used entries are
        // skipped here.
        int s = head_[node];
        while (s >= 0 && segs_[s].used) s = segs_[s].next;
        head_[node] = s >= 0 ? segs_[s].next : -1;
        return s;
    }

    QPointF node_point(int node) const {
        double level = lo_;
        if (node >= n_nodes_) node -= n_nodes_, level = hi_;
        if (node >= n_edges_) {
            const int k = node - n_edges_;
            return {g_.x[k % nc_], g_.y[k / nc_]};
        }
        int i0, j0, i1, j1;
        if (node < nh_) {
            i0 = i1 = node / (nc_ - 1);
            j0 = node % (nc_ - 1);
            j1 = j0 + 1;
        } else {
            const int k = node - nh_;
            i0 = k / nc_;
            i1 = i0 + 1;
            j0 = j1 = k % nc_;
        }
        const double a = z(i0, j0), b = z(i1, j1);
        // b - a is not zero: an edge gets a crossing node only if its ends fall on different sides
        // of the level. The ends are read in a fixed order, so both cells sharing the edge, and
        // both bands sharing the level, get the same point. The clamp absorbs rounding.
        double t = (level - a) / (b - a);
        t = std::clamp(t, 0.0, 1.0);
        return {g_.x[j0] + t * (g_.x[j1] - g_.x[j0]), g_.y[i0] + t * (g_.y[i1] - g_.y[i0])};
    }
    void push_point(std::vector<QPointF>& pts, int node) const {
        const QPointF p = node_point(node);
        if (pts.empty() || pts.back() != p) pts.push_back(p);
    }
    std::vector<QPointF> orient(std::vector<QPointF> ring) const {
        if (flip_) std::reverse(ring.begin(), ring.end());
        return ring;
    }

    const ContourGrid& g_;
    int nr_, nc_, nh_, n_edges_, n_nodes_;
    bool flip_ = false;
    double lo_ = 0.0, hi_ = 0.0;
    std::vector<unsigned char> valid_, border_;
    std::vector<double> cmin_, cmax_;
    // First segment leaving each node; all -1 except between link() and unlink().
    std::vector<int> head_;
    std::vector<Seg> segs_;
};

bool strictly_monotonic(std::span<const double> v) {
    if (v.size() < 2) return false;
    const bool up = v[1] > v[0];
    for (std::size_t k = 1; k < v.size(); ++k) {
        if (!std::isfinite(v[k]) || !std::isfinite(v[k - 1])) return false;
        if (up ? !(v[k] > v[k - 1]) : !(v[k] < v[k - 1])) return false;
    }
    return true;
}

// For each level of `sorted` (ascending), the cells its line crosses: lo < level <= hi.
std::vector<std::vector<int>> cells_per_level(const Tracer& t, std::span<const double> sorted) {
    std::vector<std::vector<int>> out(sorted.size());
    const int ncell = (t.rows() - 1) * (t.cols() - 1);
    for (int cell = 0; cell < ncell; ++cell) {
        if (!t.valid(cell)) continue;
        // For levels 1, 2, 3 and a cell from 1 to 2.5, first points at 2 and last at 3, so only
        // level 2 is listed. Level 1 equals the minimum: every corner counts as above and no line
        // passes.
        const auto first = std::upper_bound(sorted.begin(), sorted.end(), t.cell_min(cell));
        const auto last = std::upper_bound(first, sorted.end(), t.cell_max(cell));
        for (auto it = first; it < last; ++it) out[static_cast<std::size_t>(it - sorted.begin())].push_back(cell);
    }
    return out;
}

std::vector<int> border_cells(const Tracer& t) {
    std::vector<int> out;
    const int ncell = (t.rows() - 1) * (t.cols() - 1);
    for (int cell = 0; cell < ncell; ++cell)
        if (t.valid(cell) && t.is_border(cell)) out.push_back(cell);
    return out;
}

std::vector<std::size_t> sorted_order(std::span<const double> levels) {
    std::vector<std::size_t> order(levels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return levels[a] < levels[b]; });
    return order;
}

}  // namespace

void validate_contour_grid(const ContourGrid& grid) {
    if (grid.x.size() < 2 || grid.y.size() < 2)
        throw FigureError("A grade de contorno precisa de pelo menos 2 × 2 pontos.");
    if (grid.z.size() != grid.x.size() * grid.y.size())
        throw FigureError("O tamanho de Z não corresponde à grade de contorno.");
    // Strict order rules out cells of zero width and makes flip_, taken from the first two
    // coordinates, hold for the whole grid.
    if (!strictly_monotonic(grid.x) || !strictly_monotonic(grid.y))
        throw FigureError("As coordenadas da grade de contorno devem ser estritamente monótonas.");
}

std::vector<ContourPath> contour_lines(const ContourGrid& grid, double level) {
    const double one[1] = {level};
    return std::move(contour_lines(grid, std::span<const double>(one, 1)).front());
}

std::vector<std::vector<ContourPath>> contour_lines(const ContourGrid& grid, std::span<const double> levels) {
    validate_contour_grid(grid);
    Tracer tracer(grid);
    const auto order = sorted_order(levels);
    std::vector<double> sorted;
    for (const std::size_t k : order) sorted.push_back(levels[k]);
    const auto cells = cells_per_level(tracer, sorted);
    std::vector<std::vector<ContourPath>> out(levels.size());
    for (std::size_t s = 0; s < sorted.size(); ++s) {
        if (!std::isfinite(sorted[s])) continue;
        tracer.trace_line(sorted[s], cells[s]);
        // Back in the caller's order: for levels {3, 1} order is {1, 0}, and the lines of level 1,
        // traced first, land in out[1].
        out[order[s]] = tracer.paths();
    }
    return out;
}

ContourRegion contour_region(const ContourGrid& grid, double level) {
    const double two[2] = {level, std::numeric_limits<double>::infinity()};
    return std::move(contour_bands(grid, std::span<const double>(two, 2)).front());
}

ContourRegion contour_band(const ContourGrid& grid, double lo, double hi) {
    const double two[2] = {lo, hi};
    return std::move(contour_bands(grid, std::span<const double>(two, 2)).front());
}

std::vector<ContourRegion> contour_bands(const ContourGrid& grid, std::span<const double> levels) {
    validate_contour_grid(grid);
    // Negated so that NaN fails too; a lone NaN level has no pair to compare and is caught by the
    // next loop.
    for (std::size_t k = 1; k < levels.size(); ++k)
        if (!(levels[k] > levels[k - 1]))
            throw FigureError("Os níveis de contorno preenchido devem ser crescentes.");
    for (const double level : levels)
        if (std::isnan(level)) throw FigureError("Os níveis de contorno preenchido devem ser números.");
    if (levels.size() < 2) return {};
    Tracer tracer(grid);
    const auto cells = cells_per_level(tracer, levels);
    const auto border = border_cells(tracer);
    std::vector<ContourRegion> bands(levels.size() - 1);
    auto segments_of = [&](std::size_t k) {
        return std::isfinite(levels[k]) ? tracer.level_segments(levels[k], cells[k]) : std::vector<std::pair<int, int>>{};
    };
    std::vector<std::pair<int, int>> lower = segments_of(0);
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
        std::vector<std::pair<int, int>> upper = segments_of(k + 1);
        tracer.trace_band(levels[k], levels[k + 1], lower, upper, border);
        bands[k].rings = tracer.rings();
        // The line traced as the top of this band is the bottom of the next, so each level is
        // traced once.
        lower = std::move(upper);
    }
    return bands;
}

// Shoelace formula, closing the ring from last point to first. Positive when counter-clockwise:
// the unit square (0, 0), (1, 0), (1, 1), (0, 1) sums to 2 and gives 1, reversed -1.
double ring_area(std::span<const QPointF> ring) {
    double twice = 0.0;
    const std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k) {
        const QPointF& a = ring[k];
        const QPointF& b = ring[(k + 1) % n];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return 0.5 * twice;
}

namespace {

bool point_in_ring(QPointF p, const std::vector<QPointF>& ring) {
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t a = 0, b = n - 1; a < n; b = a++) {
        const QPointF& pa = ring[a];
        const QPointF& pb = ring[b];
        // The same strict comparison for both ends gives a vertex at the ray's height to one side
        // consistently and skips horizontal edges, so the divisor below is never zero.
        if ((pa.y() > p.y()) != (pb.y() > p.y())) {
            const double x = pa.x() + (p.y() - pa.y()) * (pb.x() - pa.x()) / (pb.y() - pa.y());
            if (p.x() < x) inside = !inside;
        }
    }
    return inside;
}

// A point just left of the ring's longest edge: inside the region that the ring bounds.
QPointF probe_left_of(const std::vector<QPointF>& ring) {
    std::size_t best = 0;
    double best_len = -1.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const QPointF d = ring[(k + 1) % ring.size()] - ring[k];
        const double len = std::hypot(d.x(), d.y());
        if (len > best_len) best_len = len, best = k;
    }
    const QPointF a = ring[best], b = ring[(best + 1) % ring.size()];
    const QPointF d = b - a;
    const QPointF mid = 0.5 * (a + b);
    // The normal is as long as the edge, so the step is a millionth of it: for (0, 0) to (2, 0)
    // the probe is (1, 0.000002). On a hole that side is the band, so the probe falls within the
    // outline around it and off the hole's own edge.
    const double eps = 1e-6 * best_len;
    return mid + QPointF(-d.y(), d.x()) * (eps / std::max(best_len, 1e-300));
}

}  // namespace

std::vector<ContourPolygon> region_polygons(const ContourRegion& region) {
    struct Outer {
        std::size_t ring;
        double area;
    };
    std::vector<Outer> outers;
    std::vector<std::size_t> holes;
    double scale = 0.0;
    for (const auto& r : region.rings)
        for (const QPointF& p : r) scale = std::max({scale, std::abs(p.x()), std::abs(p.y())});
    // Area tolerance relative to the largest coordinate squared: at coordinates up to 100 it is
    // 1e-10. Rings within it are degenerate and join neither list.
    const double tiny = 1e-14 * std::max(scale * scale, 1e-300);
    for (std::size_t k = 0; k < region.rings.size(); ++k) {
        const double a = ring_area(region.rings[k]);
        if (a > tiny) outers.push_back({k, a});
        else if (a < -tiny) holes.push_back(k);
    }
    // Smallest first, so the first outline that contains a hole's probe is the innermost one. If
    // an outline of area 100 surrounds an island of area 4 that has a hole itself, that hole goes
    // to the island. The returned polygons keep this order.
    std::sort(outers.begin(), outers.end(), [](const Outer& a, const Outer& b) { return a.area < b.area; });
    std::vector<ContourPolygon> out(outers.size());
    for (std::size_t o = 0; o < outers.size(); ++o) out[o].outer = region.rings[outers[o].ring];
    for (const std::size_t h : holes) {
        const QPointF probe = probe_left_of(region.rings[h]);
        for (std::size_t o = 0; o < outers.size(); ++o) {
            if (point_in_ring(probe, out[o].outer)) {
                out[o].holes.push_back(region.rings[h]);
                break;
            }
        }
    }
    return out;
}

}  // namespace kovra::fig
