#include "figure/raster/contour_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "figure/figure_error.h"

namespace kovra::fig {

namespace {

// Supersampling of edge pixels: SUB x SUB points per pixel.
constexpr int SUB = 4;
// Neighbours whose colours differ by more than this (sum over the four channels) get a smoothed edge.
constexpr int EDGE_CONTRAST = 48;

int contrast(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
           std::abs(qAlpha(a) - qAlpha(b));
}

}  // namespace

BandClassifier::BandClassifier(const ContourGrid& grid, std::span<const double> levels)
    : g_(grid), nr_(static_cast<int>(grid.y.size())), nc_(static_cast<int>(grid.x.size())),
      levels_(levels.begin(), levels.end()) {
    validate_contour_grid(grid);
    validate_band_levels(levels_);
    if (levels_.size() >= 2 && std::isfinite(levels_.front()) && std::isfinite(levels_.back())) {
        const double step = (levels_.back() - levels_.front()) / static_cast<double>(levels_.size() - 1);
        bool even = step > 0.0;
        for (std::size_t k = 0; even && k < levels_.size(); ++k)
            even = std::abs(levels_[k] - (levels_.front() + step * static_cast<double>(k))) <= 0.01 * step;
        if (even) level0_ = levels_.front(), level_step_ = step;
    }
    rank_.resize(grid.z.size());
    for (std::size_t k = 0; k < grid.z.size(); ++k) {
        rank_[k] = rank_of(grid.z[k]);  // NaN: 0, and its cells are left out below anyway
    }
    valid_.resize(static_cast<std::size_t>(nr_ - 1) * (nc_ - 1));
    for (int i = 0; i + 1 < nr_; ++i)
        for (int j = 0; j + 1 < nc_; ++j) {
            const double* z0 = grid.z.data() + static_cast<std::size_t>(i) * nc_ + j;
            const double* z1 = z0 + nc_;
            valid_[static_cast<std::size_t>(i) * (nc_ - 1) + j] =
                std::isfinite(z0[0]) && std::isfinite(z0[1]) && std::isfinite(z1[0]) && std::isfinite(z1[1]);
        }
}

BandClassifier::Spot BandClassifier::locate(std::span<const double> a, double value) {
    const std::size_t n = a.size();
    const bool up = a[1] > a[0];
    const double lo = up ? a[0] : a[n - 1], hi = up ? a[n - 1] : a[0];
    if (!(value >= lo && value <= hi)) return {};
    const auto it = up ? std::upper_bound(a.begin(), a.end(), value)
                       : std::upper_bound(a.begin(), a.end(), value, std::greater<double>());
    const int j = std::clamp(static_cast<int>(it - a.begin()) - 1, 0, static_cast<int>(n) - 2);
    return {j, std::clamp((value - a[j]) / (a[j + 1] - a[j]), 0.0, 1.0)};
}

// How many levels are <= value (NaN gives 0). Evenly spaced levels (the usual case) give a guess
// that a step or two corrects; otherwise a search without branches.
int BandClassifier::rank_of(double value) const {
    const int n = static_cast<int>(levels_.size());
    if (n == 0 || std::isnan(value)) return 0;
    if (level_step_ > 0.0) {
        const double q = (value - level0_) / level_step_;
        int k = q < 0.0 ? 0 : q >= n ? n : static_cast<int>(q) + 1;
        while (k > 0 && levels_[k - 1] > value) --k;
        while (k < n && levels_[k] <= value) ++k;
        return k;
    }
    const double* base = levels_.data();
    std::size_t len = levels_.size();
    while (len > 1) {
        const std::size_t half = len / 2;
        base = base[half] <= value ? base + half : base;
        len -= half;
    }
    return static_cast<int>(base - levels_.data()) + (*base <= value ? 1 : 0);
}

// Corners run counter-clockwise in the cell's own coordinates (u along x's index, v along y's):
// 0 (0, 0), 1 (1, 0), 2 (1, 1), 3 (0, 1); edge k joins corner k to corner k + 1. A level's line in
// the cell runs from the edge where "above" turns to "below" (going round) to the edge where it
// turns back, with the region above on its left, as the tracer draws it.
BandClassifier::CellLine BandClassifier::cell_line(const double* val, const int* c, int l) const {
    const double level = levels_[static_cast<std::size_t>(l)];
    // The crossing on edge k, from corner k towards corner k + 1.
    static constexpr double CU[5] = {0.0, 1.0, 1.0, 0.0, 0.0}, CV[5] = {0.0, 0.0, 1.0, 1.0, 0.0};
    auto point = [&](int k, double& pu, double& pv) {
        const double a = val[k], b = val[(k + 1) & 3];
        const double t = std::clamp((level - a) / (b - a), 0.0, 1.0);
        pu = CU[k] + t * (CU[k + 1] - CU[k]);
        pv = CV[k] + t * (CV[k + 1] - CV[k]);
    };
    // Left of from -> to: (eu - su)(v - sv) - (ev - sv)(u - su) >= 0.
    auto line = [&](int from, int to, double& a, double& b, double& cc) {
        double su, sv, eu, ev;
        point(from, su, sv);
        point(to, eu, ev);
        a = -(ev - sv);
        b = eu - su;
        cc = -b * sv - a * su;
    };
    CellLine out{};
    const int up = (c[0] > l) | (c[1] > l) << 1 | (c[2] > l) << 2 | (c[3] > l) << 3;
    const int starts = up & ~((up >> 1) | (up << 3)) & 15;
    const int k0 = std::countr_zero(static_cast<unsigned>(starts));
    if (!(starts & (starts - 1))) {
        const int ends = ~up & ((up >> 1) | (up << 3)) & 15;
        line(k0, std::countr_zero(static_cast<unsigned>(ends)), out.a, out.b, out.c);
        out.a2 = out.b2 = 0.0, out.c2 = 1.0;  // always holds
        out.either = false;
        return out;
    }
    // Saddle: with the centre above, the two lines cut off the corners below and the region above
    // lies left of both; with it below, they cut off the corners above.
    const int k1 = std::countr_zero(static_cast<unsigned>(starts & (starts - 1)));
    const bool centre_above = 0.25 * (val[0] + val[1] + val[2] + val[3]) >= level;
    const int shift = centre_above ? 1 : 3;
    line(k0, (k0 + shift) & 3, out.a, out.b, out.c);
    line(k1, (k1 + shift) & 3, out.a2, out.b2, out.c2);
    out.either = !centre_above;
    return out;
}

int BandClassifier::band_in_cell(int i, int j, double u, double v) const {
    if (!valid_[static_cast<std::size_t>(i) * (nc_ - 1) + j]) return -1;
    const int* r0 = rank_.data() + static_cast<std::size_t>(i) * nc_;
    const int* r1 = r0 + nc_;
    const int c[4] = {r0[j], r0[j + 1], r1[j + 1], r1[j]};
    const int first = std::min(std::min(c[0], c[1]), std::min(c[2], c[3]));
    const int last = std::max(std::max(c[0], c[1]), std::max(c[2], c[3]));
    const double* z0 = g_.z.data() + static_cast<std::size_t>(i) * nc_;
    const double* z1 = z0 + nc_;
    const double val[4] = {z0[j], z0[j + 1], z1[j + 1], z1[j]};
    int count = first;  // levels below every corner
    // The regions of higher levels lie inside those of lower ones: count up to the first miss.
    while (count < last && cell_line(val, c, count).above(u, v)) ++count;
    return band_of(count);
}

void BandClassifier::classify_block(std::span<const Spot> rows, std::span<const Spot> cols, int* out) const {
    const std::size_t n = cols.size(), m = rows.size();
    if (m == 0) return;
    if (rows[0].cell < 0) {
        std::fill(out, out + n * m, -1);
        return;
    }
    const int i = rows[0].cell;
    const int* r0 = rank_.data() + static_cast<std::size_t>(i) * nc_;
    const int* r1 = r0 + nc_;
    const double* z0 = g_.z.data() + static_cast<std::size_t>(i) * nc_;
    const double* z1 = z0 + nc_;
    const unsigned char* ok = valid_.data() + static_cast<std::size_t>(i) * (nc_ - 1);
    constexpr int MAX_LINES = 32;
    CellLine lines[MAX_LINES];
    auto fill = [&](std::size_t s, std::size_t e, int id) {
        for (std::size_t r = 0; r < m; ++r) std::fill(out + r * n + s, out + r * n + e, id);
    };
    // Runs of points in one cell share its lines.
    for (std::size_t s = 0; s < n;) {
        const int j = cols[s].cell;
        std::size_t e = s + 1;
        while (e < n && cols[e].cell == j) ++e;
        if (j < 0 || !ok[j]) {
            fill(s, e, -1);
            s = e;
            continue;
        }
        const int c[4] = {r0[j], r0[j + 1], r1[j + 1], r1[j]};
        const int first = std::min(std::min(c[0], c[1]), std::min(c[2], c[3]));
        const int last = std::max(std::max(c[0], c[1]), std::max(c[2], c[3]));
        if (first == last) {
            fill(s, e, band_of(first));
        } else if (last - first > MAX_LINES) {
            for (std::size_t r = 0; r < m; ++r)
                for (std::size_t k = s; k < e; ++k) out[r * n + k] = band_in_cell(i, j, cols[k].frac, rows[r].frac);
        } else {
            const double val[4] = {z0[j], z0[j + 1], z1[j + 1], z1[j]};
            const int nl = last - first;
            for (int l = 0; l < nl; ++l) lines[l] = cell_line(val, c, first + l);
            for (std::size_t r = 0; r < m; ++r) {
                const double v = rows[r].frac;
                int* o = out + r * n;
                for (std::size_t k = s; k < e; ++k) {
                    const double u = cols[k].frac;
                    // The regions of higher levels lie inside those of lower ones: a count of
                    // the regions holding the point is the index of the first that does not.
                    int q = 0;
                    for (int l = 0; l < nl; ++l) q += lines[l].above(u, v);
                    o[k] = band_of(first + q);
                }
            }
        }
        s = e;
    }
}

int BandClassifier::band_at(double x, double y) const {
    const Spot sx = locate(g_.x, x), sy = locate(g_.y, y);
    if (sx.cell < 0 || sy.cell < 0) return -1;
    return band_in_cell(sy.cell, sx.cell, sx.frac, sy.frac);
}

BandClassifier::Box BandClassifier::covered() const {
    const int nl = static_cast<int>(levels_.size());
    int i0 = nr_, i1 = -1, j0 = nc_, j1 = -1;
    for (int i = 0; i + 1 < nr_; ++i) {
        const int* r0 = rank_.data() + static_cast<std::size_t>(i) * nc_;
        const int* r1 = r0 + nc_;
        const unsigned char* ok = valid_.data() + static_cast<std::size_t>(i) * (nc_ - 1);
        int row_j0 = nc_, row_j1 = -1;
        for (int j = 0; j + 1 < nc_; ++j) {
            const int first = std::min(std::min(r0[j], r0[j + 1]), std::min(r1[j], r1[j + 1]));
            const int last = std::max(std::max(r0[j], r0[j + 1]), std::max(r1[j], r1[j + 1]));
            // Some band meets the cell unless all of it lies below the first level or at/above the last.
            const bool meets = ok[j] && last > 0 && first < nl;
            row_j0 = meets ? std::min(row_j0, j) : row_j0;
            row_j1 = meets ? std::max(row_j1, j) : row_j1;
        }
        if (row_j1 < 0) continue;
        i0 = std::min(i0, i), i1 = std::max(i1, i);
        j0 = std::min(j0, row_j0), j1 = std::max(j1, row_j1);
    }
    if (i1 < 0) return {INFINITY, -INFINITY, INFINITY, -INFINITY};
    return {std::min(g_.x[j0], g_.x[j1 + 1]), std::max(g_.x[j0], g_.x[j1 + 1]),
            std::min(g_.y[i0], g_.y[i1 + 1]), std::max(g_.y[i0], g_.y[i1 + 1])};
}

QImage band_image(const BandClassifier& bands, std::span<const QRgb> colors, const QRect& area, PixelToData to_x,
                  PixelToData to_y) {
    QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return img;
    const int w = area.width(), h = area.height();
    std::vector<BandClassifier::Spot> cols(static_cast<std::size_t>(w));
    for (int c = 0; c < w; ++c) cols[c] = bands.locate_x(to_x(area.left() + c + 0.5));
    auto color_of = [&](int id) -> QRgb {
        return id >= 0 && static_cast<std::size_t>(id) < colors.size() ? colors[static_cast<std::size_t>(id)] : 0u;
    };
    // Whether bands a and b (or none, -1) meet at a visible edge: a table over the pairs when
    // there are not too many bands.
    const int nb = static_cast<int>(colors.size()) + 1;
    std::vector<unsigned char> table;
    if (nb <= 256) {
        table.resize(static_cast<std::size_t>(nb) * nb);
        for (int a = 0; a < nb; ++a)
            for (int b = 0; b < nb; ++b)
                table[static_cast<std::size_t>(a) * nb + b] = a != b && contrast(color_of(a - 1), color_of(b - 1)) > EDGE_CONTRAST;
    }
    auto strong = [&](int a, int b) -> unsigned char {
        if (!table.empty()) return table[static_cast<std::size_t>(a + 1) * nb + (b + 1)];
        return a != b && contrast(color_of(a), color_of(b)) > EDGE_CONTRAST;
    };
    // The pixels of an edge get the mean colour of SUB x SUB points spread over them.
    auto smooth = [&](int r, const std::vector<unsigned char>& edge) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
        for (int c = 0; c < w; ++c) {
            if (!edge[c]) continue;
            unsigned sum[4] = {0, 0, 0, 0};
            for (int a = 0; a < SUB; ++a) {
                const double y = to_y(area.top() + r + (a + 0.5) / SUB);
                for (int b = 0; b < SUB; ++b) {
                    const QRgb s = color_of(bands.band_at(to_x(area.left() + c + (b + 0.5) / SUB), y));
                    sum[0] += qRed(s), sum[1] += qGreen(s), sum[2] += qBlue(s), sum[3] += qAlpha(s);
                }
            }
            constexpr unsigned N = SUB * SUB, HALF = N / 2;
            line[c] = qRgba(static_cast<int>((sum[0] + HALF) / N), static_cast<int>((sum[1] + HALF) / N),
                            static_cast<int>((sum[2] + HALF) / N), static_cast<int>((sum[3] + HALF) / N));
        }
    };
    // Row by row (classified a cell row at a time): a row's edge marks are complete once the
    // next row has been compared with it.
    std::vector<BandClassifier::Spot> rows(static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r) rows[r] = bands.locate_y(to_y(area.top() + r + 0.5));
    std::vector<int> block, prev_ids(static_cast<std::size_t>(w));
    std::vector<unsigned char> prev_edge(static_cast<std::size_t>(w)), edge(static_cast<std::size_t>(w));
    for (int r0 = 0; r0 < h;) {
        int r1 = r0 + 1;
        while (r1 < h && rows[r1].cell == rows[r0].cell) ++r1;
        block.resize(static_cast<std::size_t>(r1 - r0) * w);
        bands.classify_block(std::span(rows).subspan(r0, r1 - r0), cols, block.data());
        for (int r = r0; r < r1; ++r) {
            const int* ids = block.data() + static_cast<std::size_t>(r - r0) * w;
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
            for (int c = 0; c < w; ++c) line[c] = color_of(ids[c]);
            std::fill(edge.begin(), edge.end(), 0);
            for (int c = 0; c + 1 < w; ++c) {
                const unsigned char e = strong(ids[c], ids[c + 1]);
                edge[c] |= e;
                edge[c + 1] |= e;
            }
            if (r > 0) {
                for (int c = 0; c < w; ++c) {
                    const unsigned char e = strong(ids[c], prev_ids[c]);
                    edge[c] |= e;
                    prev_edge[c] |= e;
                }
                smooth(r - 1, prev_edge);
            }
            std::copy(ids, ids + w, prev_ids.begin());
            std::swap(edge, prev_edge);
        }
        r0 = r1;
    }
    if (h > 0) smooth(h - 1, prev_edge);
    return img;
}

}  // namespace kovra::fig
