#include "figure/fields/contour.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "figure/figure_error.h"
#include "figure/raster/parallel_bands.h"

namespace kovra::fig {

namespace {

// Cells of the grid are numbered i * (nc - 1) + j; corner k of cell (i, j) runs counter-clockwise
// from the lower left: (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j). Edge k joins corner k to
// corner k + 1. Nodes are edge crossings (the edge's id: horizontal edges first, then vertical
// ones) or grid vertices (n_edges + vertex); the crossings of a band's upper level are offset by
// n_nodes so the two levels' lines stay apart.
//
// All levels are traced in one pass over the cells: each cell is visited once, only for the
// levels between its lowest and highest corner, and every crossing point is computed once, by
// the segment that leaves it. The segments of one level are then joined into chains through an
// edge-indexed table. A large grid is traced in bands of rows, and its levels joined, on several
// threads; the results are the same as on one.

// Point where `level` crosses the edge from value a at (x0, y0) to value b at (x1, y1).
inline QPointF crossing(double a, double b, double level, double x0, double y0, double x1, double y1) {
    double t = (level - a) / (b - a);
    t = std::clamp(t, 0.0, 1.0);
    return {x0 + t * (x1 - x0), y0 + t * (y1 - y0)};
}

// One traced line segment of one level, with the point of its start node.
struct Seg {
    int from, to;
    QPointF p;
};

// The chains of one level: consecutive points of each chain in `pts[begin, end)`, duplicates
// dropped. A closed chain repeats no point; an open one runs between two edges of the valid
// domain's boundary.
struct Chain {
    int begin, end;
    int first_node, last_node;
    bool closed;
};
struct LevelLine {
    std::vector<QPointF> pts;
    std::vector<Chain> chains;
};

// Where chains() notes, per edge, the segment leaving it and whether one arrives (all clear between
// calls), and which segments it took.
struct ChainScratch {
    std::vector<int> next;
    std::vector<unsigned char> has_in, used;
};

// A border cell: its mask of sides on the valid domain's boundary and its value range.
struct BorderCell {
    int cell;
    unsigned char mask;
    double lo, hi;
};

// How many of the ascending `levels` are <= a value (NaN gives 0). Evenly spaced levels (the usual
// case) give a guess that a step or two corrects; otherwise a search without branches.
class LevelRank {
public:
    explicit LevelRank(const std::vector<double>& levels) : lv_(levels) {
        const std::size_t n = lv_.size();
        if (n >= 2 && std::isfinite(lv_.front()) && std::isfinite(lv_.back())) {
            const double step = (lv_.back() - lv_.front()) / static_cast<double>(n - 1);
            bool even = step > 0.0;
            for (std::size_t k = 0; even && k < n; ++k)
                even = std::abs(lv_[k] - (lv_.front() + step * static_cast<double>(k))) <= 0.01 * step;
            if (even) inv_step_ = 1.0 / step;
        }
    }
    int operator()(double value) const {
        const int n = static_cast<int>(lv_.size());
        if (n == 0 || std::isnan(value)) return 0;
        const double* lv = lv_.data();
        if (inv_step_ > 0.0) {
            const double q = (value - lv[0]) * inv_step_;
            int k = q < 0.0 ? 0 : q >= n ? n : static_cast<int>(q) + 1;
            while (k > 0 && lv[k - 1] > value) --k;
            while (k < n && lv[k] <= value) ++k;
            return k;
        }
        const double* base = lv;
        std::size_t len = lv_.size();
        while (len > 1) {
            const std::size_t half = len / 2;
            base = base[half] <= value ? base + half : base;
            len -= half;
        }
        return static_cast<int>(base - lv) + (*base <= value ? 1 : 0);
    }

private:
    const std::vector<double>& lv_;
    double inv_step_ = 0.0;
};

class Tracer {
public:
    explicit Tracer(const ContourGrid& g)
        : g_(g), nr_(static_cast<int>(g.y.size())), nc_(static_cast<int>(g.x.size())),
          nh_(nr_ * (nc_ - 1)), n_edges_(nh_ + (nr_ - 1) * nc_), n_nodes_(n_edges_ + nr_ * nc_) {
        const int ncell = (nr_ - 1) * (nc_ - 1);
        valid_.resize(static_cast<std::size_t>(ncell));
        bool all_valid = true;
        std::vector<unsigned char> finite(g.z.size());
        for (std::size_t k = 0; k < g.z.size(); ++k) finite[k] = std::isfinite(g.z[k]);
        for (int i = 0; i + 1 < nr_; ++i) {
            const unsigned char* r0 = finite.data() + static_cast<std::size_t>(i) * nc_;
            const unsigned char* r1 = r0 + nc_;
            unsigned char* out = valid_.data() + static_cast<std::size_t>(i) * (nc_ - 1);
            for (int j = 0; j + 1 < nc_; ++j) {
                out[j] = r0[j] & r0[j + 1] & r1[j] & r1[j + 1];
                all_valid &= out[j] != 0;
            }
        }
        for (int i = 0; i + 1 < nr_; ++i) {
            const bool edge_row = i == 0 || i + 2 == nr_;
            for (int j = 0; j + 1 < nc_; ++j) {
                if (all_valid && !edge_row && j != 0 && j + 2 != nc_) {
                    j = nc_ - 3;  // interior of a fully valid grid: no border until the last column
                    continue;
                }
                const int cell = i * (nc_ - 1) + j;
                if (!valid_[cell]) continue;
                unsigned char mask = 0;
                if (!cell_valid(i - 1, j)) mask |= 1;
                if (!cell_valid(i, j + 1)) mask |= 2;
                if (!cell_valid(i + 1, j)) mask |= 4;
                if (!cell_valid(i, j - 1)) mask |= 8;
                if (!mask) continue;
                const double a = z(i, j), b = z(i, j + 1), c = z(i + 1, j + 1), d = z(i + 1, j);
                border_.push_back({cell, mask, std::min(std::min(a, b), std::min(c, d)),
                                   std::max(std::max(a, b), std::max(c, d))});
            }
        }
        flip_ = ((g.x[1] < g.x[0]) != (g.y[1] < g.y[0]));
    }

    // Traces the lines of all levels of `sorted` (ascending, finite) in one pass over the cells into
    // per-level lists of segments, each in cell order. A large grid is split into bands of rows
    // traced side by side; their lists, joined in band order, are the same as one pass makes.
    void trace_segments(std::span<const double> sorted) {
        levels_.assign(sorted.begin(), sorted.end());
        const std::size_t nl = sorted.size();
        // rank[v]: how many levels are <= z at vertex v, so corner v is "above" level l when
        // rank[v] > l, and the levels crossing a cell are those from its lowest corner rank up to
        // (excluding) its highest.
        rank_.resize(g_.z.size());
        const LevelRank rank_of(levels_);
        run_bands(row_bands(nr_, nc_), [&](int, int i0, int i1) {
            const std::size_t k1 = static_cast<std::size_t>(i1) * nc_;
            for (std::size_t k = static_cast<std::size_t>(i0) * nc_; k < k1; ++k) rank_[k] = rank_of(g_.z[k]);
        });
        segs_.resize(nl);
        for (auto& v : segs_) v.clear();
        const std::vector<int> bands = row_bands(nr_ - 1, nc_ - 1);
        std::vector<std::vector<std::vector<Seg>>> parts(bands.size() - 2, std::vector<std::vector<Seg>>(nl));
        run_bands(bands, [&](int b, int i0, int i1) { trace_rows(i0, i1, b == 0 ? segs_ : parts[b - 1]); });
        for (const auto& part : parts)
            for (std::size_t l = 0; l < nl; ++l) segs_[l].insert(segs_[l].end(), part[l].begin(), part[l].end());
    }

    // The segments of the cell rows row0 .. row1 - 1 into out[level].
    void trace_rows(int row0, int row1, std::vector<std::vector<Seg>>& out) const {
        const double* lv = levels_.data();
        const double* xs = g_.x.data();
        const double* ys = g_.y.data();
        for_each_crossing(row0, row1, [&](int i, int j, const double* v, int l, int up, int starts) {
            const double level = lv[l];
            const double x0 = xs[j], x1 = xs[j + 1], y0 = ys[i], y1 = ys[i + 1];
            const int edge[4] = {hedge(i, j), vedge(i, j + 1), hedge(i + 1, j), vedge(i, j)};
            std::vector<Seg>& segs = out[static_cast<std::size_t>(l)];
            auto put_seg = [&](int k, int to_k) {
                QPointF p;
                switch (k) {
                    case 0: p = crossing(v[0], v[1], level, x0, y0, x1, y0); break;
                    case 1: p = crossing(v[1], v[2], level, x1, y0, x1, y1); break;
                    case 2: p = crossing(v[3], v[2], level, x0, y1, x1, y1); break;
                    default: p = crossing(v[0], v[3], level, x0, y0, x0, y1); break;
                }
                segs.push_back(Seg{edge[k], edge[to_k], p});
            };
            const int k0 = std::countr_zero(static_cast<unsigned>(starts));
            if (!(starts & (starts - 1))) {
                const int ends = ~up & ((up >> 1) | (up << 3)) & 15;  // below, corner k + 1 above
                put_seg(k0, std::countr_zero(static_cast<unsigned>(ends)));
            } else {
                // Saddle: the centre value decides whether the two "above" corners are joined.
                const double centre = 0.25 * (v[0] + v[1] + v[2] + v[3]);
                const int shift = centre >= level ? 1 : 3;
                const int k1 = std::countr_zero(static_cast<unsigned>(starts & (starts - 1)));
                put_seg(k0, (k0 + shift) & 3);
                put_seg(k1, (k1 + shift) & 3);
            }
        });
    }

    // Joins the segments of level `l` (of trace_segments) into chains, with `sc` as scratch space
    // (one per thread).
    void chains(int l, LevelLine& out) { chains(l, out, scratch_); }
    void chains(int l, LevelLine& out, ChainScratch& sc) const {
        out.pts.clear();
        out.chains.clear();
        const std::vector<Seg>& segs = segs_[static_cast<std::size_t>(l)];
        const int s0 = 0, s1 = static_cast<int>(segs.size());
        if (s0 == s1) return;
        if (sc.next.empty()) {
            sc.next.assign(static_cast<std::size_t>(n_edges_), -1);
            sc.has_in.assign(static_cast<std::size_t>(n_edges_), 0);
        }
        sc.used.assign(static_cast<std::size_t>(s1 - s0), 0);
        for (int s = s0; s < s1; ++s) {
            sc.next[segs[s].from] = s;
            sc.has_in[segs[s].to] = 1;
        }
        out.pts.reserve(static_cast<std::size_t>(s1 - s0) + 16);
        const double level = levels_[l];
        auto walk = [&](int first, bool closed) {
            Chain c{static_cast<int>(out.pts.size()), 0, segs[first].from, -1, closed};
            auto push = [&](QPointF p) {
                if (static_cast<int>(out.pts.size()) == c.begin || out.pts.back() != p) out.pts.push_back(p);
            };
            int cur = first;
            for (;;) {
                sc.used[cur - s0] = 1;
                push(segs[cur].p);
                const int to = segs[cur].to;
                const int nxt = sc.next[to];
                if (closed && to == c.first_node) break;
                if (nxt < 0 || sc.used[nxt - s0]) {
                    c.last_node = to;
                    if (!closed) push(node_point(to, level));
                    break;
                }
                cur = nxt;
            }
            if (closed) {
                c.last_node = c.first_node;
                if (static_cast<int>(out.pts.size()) - c.begin > 1 && out.pts[c.begin] == out.pts.back()) out.pts.pop_back();
            }
            c.end = static_cast<int>(out.pts.size());
            out.chains.push_back(c);
        };
        // A segment whose start is no other segment's end begins an open line.
        for (int s = s0; s < s1; ++s)
            if (!sc.has_in[segs[s].from]) walk(s, false);
        for (int s = s0; s < s1; ++s)
            if (!sc.used[s - s0]) walk(s, true);
        for (int s = s0; s < s1; ++s) {
            sc.next[segs[s].from] = -1;
            sc.has_in[segs[s].to] = 0;
        }
    }

    // The lines of one level as paths.
    std::vector<ContourPath> paths(const LevelLine& line) const {
        std::vector<ContourPath> out;
        out.reserve(line.chains.size());
        for (const Chain& c : line.chains) {
            if (c.end - c.begin < 2) continue;
            ContourPath path;
            path.closed = c.closed;
            path.points.assign(line.pts.begin() + c.begin, line.pts.begin() + c.end);
            if (flip_) std::reverse(path.points.begin(), path.points.end());
            out.push_back(std::move(path));
        }
        return out;
    }

    // The boundary rings of the band lo <= z < hi: the lines of lo with the band on their left,
    // the lines of hi reversed, and the valid domain's boundary inside the band. Closed lines are
    // rings as they stand; open ones are joined through the boundary pieces.
    std::vector<std::vector<QPointF>> band_rings(double lo, double hi, const LevelLine& lo_line,
                                                 const LevelLine& hi_line) {
        std::vector<std::vector<QPointF>> out;
        lo_ = lo;
        hi_ = hi;
        pieces_.clear();
        for (std::size_t c = 0; c < lo_line.chains.size(); ++c) {
            const Chain& ch = lo_line.chains[c];
            if (ch.closed) {
                if (ch.end - ch.begin >= 3) {
                    out.emplace_back(lo_line.pts.begin() + ch.begin, lo_line.pts.begin() + ch.end);
                    if (flip_) std::reverse(out.back().begin(), out.back().end());
                }
            } else {
                pieces_.push_back({ch.first_node, ch.last_node, Piece::Lower, static_cast<int>(c)});
            }
        }
        for (std::size_t c = 0; c < hi_line.chains.size(); ++c) {
            const Chain& ch = hi_line.chains[c];
            if (ch.closed) {
                if (ch.end - ch.begin >= 3) {
                    out.emplace_back(hi_line.pts.rbegin() + (static_cast<int>(hi_line.pts.size()) - ch.end),
                                     hi_line.pts.rbegin() + (static_cast<int>(hi_line.pts.size()) - ch.begin));
                    if (flip_) std::reverse(out.back().begin(), out.back().end());
                }
            } else {
                pieces_.push_back({n_nodes_ + ch.last_node, n_nodes_ + ch.first_node, Piece::Upper, static_cast<int>(c)});
            }
        }
        border_pts_.clear();
        for (const BorderCell& b : border_)
            if (b.hi >= lo && b.lo < hi) add_border(b);
        if (pieces_.empty()) return out;
        // The pieces by start node (then in order), for take().
        starts_.clear();
        for (std::size_t s = 0; s < pieces_.size(); ++s) starts_.push_back({pieces_[s].from, static_cast<int>(s)});
        std::sort(starts_.begin(), starts_.end());
        std::vector<QPointF> ring;
        auto push = [&](QPointF p) {
            if (ring.empty() || ring.back() != p) ring.push_back(p);
        };
        for (std::size_t s = 0; s < pieces_.size(); ++s) {
            if (pieces_[s].used) continue;
            ring.clear();
            const int start = pieces_[s].from;
            int cur = static_cast<int>(s);
            while (cur >= 0) {
                Piece& pc = pieces_[cur];
                pc.used = true;
                // Each piece adds its points but the last (the next piece's first).
                if (pc.kind == Piece::Lower) {
                    const Chain& ch = lo_line.chains[pc.index];
                    for (int k = ch.begin; k + 1 < ch.end; ++k) push(lo_line.pts[k]);
                } else if (pc.kind == Piece::Upper) {
                    const Chain& ch = hi_line.chains[pc.index];
                    for (int k = ch.end - 1; k > ch.begin; --k) push(hi_line.pts[k]);
                } else {
                    push(border_pts_[pc.index]);
                }
                if (pc.to == start) break;
                cur = take(pc.to);
            }
            if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
            if (ring.size() >= 3) {
                if (flip_) std::reverse(ring.begin(), ring.end());
                out.push_back(ring);
            }
        }
        return out;
    }

private:
    struct Piece {
        enum Kind : unsigned char { Lower, Upper, Border };
        int from, to;
        Kind kind;
        int index;
        bool used = false;
    };

    // Calls f(i, j, corner values, level, "above" mask, line-start mask) for each valid cell of the
    // cell rows row0 .. row1 - 1 and each level crossing it, in cell order. Going round the cell counter-clockwise, a line starts where "above"
    // turns to "below" and ends where "below" turns back to "above", with the region above on its
    // left.
    template <class F>
    void for_each_crossing(int row0, int row1, F&& f) const {
        for (int i = row0; i < row1; ++i) {
            const double* z0 = g_.z.data() + static_cast<std::size_t>(i) * nc_;
            const double* z1 = z0 + nc_;
            const int* r0 = rank_.data() + static_cast<std::size_t>(i) * nc_;
            const int* r1 = r0 + nc_;
            const unsigned char* ok = valid_.data() + static_cast<std::size_t>(i) * (nc_ - 1);
            for (int j = 0; j + 1 < nc_; ++j) {
                const int c[4] = {r0[j], r0[j + 1], r1[j + 1], r1[j]};
                const int first = std::min(std::min(c[0], c[1]), std::min(c[2], c[3]));
                const int last = std::max(std::max(c[0], c[1]), std::max(c[2], c[3]));
                if (first == last || !ok[j]) continue;
                const double v[4] = {z0[j], z0[j + 1], z1[j + 1], z1[j]};
                for (int l = first; l < last; ++l) {
                    const int up = (c[0] > l) | (c[1] > l) << 1 | (c[2] > l) << 2 | (c[3] > l) << 3;
                    const int starts = up & ~((up >> 1) | (up << 3)) & 15;
                    f(i, j, v, l, up, starts);
                }
            }
        }
    }

    double z(int i, int j) const { return g_.z[static_cast<std::size_t>(i) * nc_ + j]; }
    bool cell_valid(int i, int j) const {
        return i >= 0 && j >= 0 && i + 1 < nr_ && j + 1 < nc_ && valid_[i * (nc_ - 1) + j];
    }
    int hedge(int i, int j) const { return i * (nc_ - 1) + j; }
    int vedge(int i, int j) const { return nh_ + i * nc_ + j; }
    int vnode(int i, int j) const { return n_edges_ + i * nc_ + j; }

    // The part inside the band of each side of a border cell on the valid domain's boundary, run
    // counter-clockwise round the cell (so the band stays on the left).
    void add_border(const BorderCell& b) {
        const int i = b.cell / (nc_ - 1), j = b.cell % (nc_ - 1);
        const double v[4] = {z(i, j), z(i, j + 1), z(i + 1, j + 1), z(i + 1, j)};
        const int edge[4] = {hedge(i, j), vedge(i, j + 1), hedge(i + 1, j), vedge(i, j)};
        const int corner[4] = {vnode(i, j), vnode(i, j + 1), vnode(i + 1, j + 1), vnode(i + 1, j)};
        auto side = [&](double value) { return value < lo_ ? -1 : value >= hi_ ? 1 : 0; };
        for (int k = 0; k < 4; ++k) {
            if (!(b.mask & (1 << k))) continue;
            const int sa = side(v[k]), sb = side(v[(k + 1) & 3]);
            if (sa == sb && sa != 0) continue;
            const int from = sa == 0 ? corner[k] : sa < 0 ? edge[k] : n_nodes_ + edge[k];
            const int to = sb == 0 ? corner[(k + 1) & 3] : sb < 0 ? edge[k] : n_nodes_ + edge[k];
            pieces_.push_back({from, to, Piece::Border, static_cast<int>(border_pts_.size())});
            border_pts_.push_back(node_point(from));
        }
    }

    // First unused piece leaving `node`, or -1.
    int take(int node) const {
        auto it = std::lower_bound(starts_.begin(), starts_.end(), std::pair<int, int>(node, -1));
        for (; it != starts_.end() && it->first == node; ++it)
            if (!pieces_[it->second].used) return it->second;
        return -1;
    }

    QPointF node_point(int node) const {
        double level = lo_;
        if (node >= n_nodes_) node -= n_nodes_, level = hi_;
        if (node >= n_edges_) {
            const int k = node - n_edges_;
            return {g_.x[k % nc_], g_.y[k / nc_]};
        }
        return node_point(node, level);
    }
    QPointF node_point(int edge, double level) const {
        int i0, j0, i1, j1;
        if (edge < nh_) {
            i0 = i1 = edge / (nc_ - 1);
            j0 = edge % (nc_ - 1);
            j1 = j0 + 1;
        } else {
            const int k = edge - nh_;
            i0 = k / nc_;
            i1 = i0 + 1;
            j0 = j1 = k % nc_;
        }
        return crossing(z(i0, j0), z(i1, j1), level, g_.x[j0], g_.y[i0], g_.x[j1], g_.y[i1]);
    }

    const ContourGrid& g_;
    int nr_, nc_, nh_, n_edges_, n_nodes_;
    bool flip_ = false;
    double lo_ = 0.0, hi_ = 0.0;
    std::vector<unsigned char> valid_;
    std::vector<BorderCell> border_;
    std::vector<double> levels_;
    std::vector<int> rank_;
    std::vector<std::vector<Seg>> segs_;
    ChainScratch scratch_;
    std::vector<Piece> pieces_;
    std::vector<QPointF> border_pts_;
    std::vector<std::pair<int, int>> starts_;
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

}  // namespace

void validate_contour_grid(const ContourGrid& grid) {
    if (grid.x.size() < 2 || grid.y.size() < 2)
        throw FigureError("A grade de contorno precisa de pelo menos 2 × 2 pontos.");
    if (grid.z.size() != grid.x.size() * grid.y.size())
        throw FigureError("O tamanho de Z não corresponde à grade de contorno.");
    if (!strictly_monotonic(grid.x) || !strictly_monotonic(grid.y))
        throw FigureError("As coordenadas da grade de contorno devem ser estritamente monótonas.");
}

void validate_band_levels(std::span<const double> levels) {
    for (std::size_t k = 1; k < levels.size(); ++k)
        if (!(levels[k] > levels[k - 1]))
            throw FigureError("Os níveis de contorno preenchido devem ser crescentes.");
    for (const double level : levels)
        if (std::isnan(level)) throw FigureError("Os níveis de contorno preenchido devem ser números.");
}

std::vector<ContourPath> contour_lines(const ContourGrid& grid, double level) {
    const double one[1] = {level};
    return std::move(contour_lines(grid, std::span<const double>(one, 1)).front());
}

std::vector<std::vector<ContourPath>> contour_lines(const ContourGrid& grid, std::span<const double> levels) {
    validate_contour_grid(grid);
    // Finite levels in ascending order (the others have no line).
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < levels.size(); ++k)
        if (std::isfinite(levels[k])) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return levels[a] < levels[b]; });
    std::vector<double> sorted;
    sorted.reserve(order.size());
    for (const std::size_t k : order) sorted.push_back(levels[k]);
    std::vector<std::vector<ContourPath>> out(levels.size());
    if (sorted.empty()) return out;
    Tracer tracer(grid);
    tracer.trace_segments(sorted);
    // The levels are joined into lines independently: a large grid's levels on several threads.
    const std::size_t cells = (grid.x.size() - 1) * (grid.y.size() - 1);
    const int nl = static_cast<int>(sorted.size());
    run_bands(row_bands(nl, static_cast<int>(std::min<std::size_t>(cells / std::max(nl, 1), 1u << 30))),
              [&](int, int l0, int l1) {
                  ChainScratch scratch;
                  LevelLine line;
                  for (int l = l0; l < l1; ++l) {
                      tracer.chains(l, line, scratch);
                      out[order[static_cast<std::size_t>(l)]] = tracer.paths(line);
                  }
              });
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
    validate_band_levels(levels);
    if (levels.size() < 2) return {};
    Tracer tracer(grid);
    // Infinite levels have no line; the finite ones form a contiguous, ascending run.
    std::size_t f0 = 0, f1 = levels.size();
    while (f0 < f1 && !std::isfinite(levels[f0])) ++f0;
    while (f1 > f0 && !std::isfinite(levels[f1 - 1])) --f1;
    tracer.trace_segments(levels.subspan(f0, f1 - f0));
    auto line_of = [&](std::size_t k, LevelLine& line) {
        if (k >= f0 && k < f1) tracer.chains(static_cast<int>(k - f0), line);
        else line.pts.clear(), line.chains.clear();
    };
    std::vector<ContourRegion> bands(levels.size() - 1);
    LevelLine lower, upper;
    line_of(0, lower);
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
        line_of(k + 1, upper);
        bands[k].rings = tracer.band_rings(levels[k], levels[k + 1], lower, upper);
        std::swap(lower, upper);
    }
    return bands;
}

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
    const double tiny = 1e-14 * std::max(scale * scale, 1e-300);
    for (std::size_t k = 0; k < region.rings.size(); ++k) {
        const double a = ring_area(region.rings[k]);
        if (a > tiny) outers.push_back({k, a});
        else if (a < -tiny) holes.push_back(k);
    }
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
