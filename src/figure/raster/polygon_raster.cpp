#include "figure/raster/polygon_raster.h"

#include "figure/raster/pixel_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovra::fig {

namespace {

using pixel::byte_mul;
using pixel::over;

inline void blend_run(std::uint32_t* px, int n, std::uint32_t src) {
    const std::uint32_t keep = 255u - qAlpha(src);
    if (keep == 0) {
        std::fill(px, px + n, src);
        return;
    }
    int k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), v128 = _mm_set1_epi16(128), mask8 = _mm_set1_epi16(0xff);
    const __m128i s = _mm_set1_epi32(static_cast<int>(src));
    const __m128i f = _mm_set1_epi16(static_cast<short>(keep));
    // (t + (t >> 8) + 128) >> 8 per 16-bit lane: byte_mul's rounding.
    auto scale = [&](__m128i d) {
        const __m128i t = _mm_mullo_epi16(d, f);
        return _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), v128), 8), mask8);
    };
    for (; k + 4 <= n; k += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + k));
        const __m128i lo = scale(_mm_unpacklo_epi8(d, zero)), hi = scale(_mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + k), _mm_adds_epu8(_mm_packus_epi16(lo, hi), s));
    }
    // The short runs of thin cells: two at a time.
    if (k + 2 <= n) {
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + k));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(px + k), _mm_adds_epu8(_mm_packus_epi16(scale(_mm_unpacklo_epi8(d, zero)), zero), s));
        k += 2;
    }
#endif
    for (; k < n; ++k) px[k] = src + byte_mul(px[k], keep);
}

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// The largest integer <= x, for pixel positions: far ones are held a long way off the image, and
// a fraction within 2^-22 below a whole number counts as that number (so truncating a positive
// shifted value gives the floor without a compare); the same x always gives the same result.
inline int ifloor(double x) {
    constexpr double shift = 1073741824.0;  // 2^30
    return static_cast<int>(std::min(std::max(x, -1e9), 1e9) + shift) - static_cast<int>(shift);
}

// The first pixel (or sample) whose centre lies past x: centres on an edge belong to the pixels
// before it, as the painter has it.
inline int first_after(double x) { return ifloor(x + 0.5); }

int clamped(double v, int lo, int hi) { return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi))); }

// Sample offsets of the 4 x 4 grid from a pixel's centre.
constexpr double SAMPLE[4] = {-0.375, -0.125, 0.125, 0.375};

}  // namespace

PolygonRaster::PolygonRaster(const RasterTarget& target) {
    if (!target.image || target.clip.isEmpty()) return;
    bits_ = const_cast<std::uint8_t*>(target.image->constBits());
    stride_ = target.image->bytesPerLine();
    sx_ = target.to_device.m11();
    sy_ = target.to_device.m22();
    tx_ = target.to_device.dx();
    ty_ = target.to_device.dy();
    left_ = target.clip.left();
    right_ = target.clip.right();
    top_ = target.clip.top();
    bottom_ = target.clip.bottom();
}

void PolygonRaster::blend_span(int r, int c0, int c1, QRgb color) {
    blend_run(reinterpret_cast<std::uint32_t*>(bits_ + r * stride_) + c0, c1 - c0, color);
}

void PolygonRaster::blend_pixel(int r, int c, QRgb color, int cover) {
    auto* px = reinterpret_cast<std::uint32_t*>(bits_ + r * stride_) + c;
    *px = over(*px, byte_mul(color, static_cast<std::uint32_t>(cover)));
}

// ---- centre-sampled fills ----------------------------------------------------------------------------

void PolygonRaster::add_edge(QPointF a, QPointF b) {
    if (a.y() == b.y()) return;
    int dir = 1;
    if (a.y() > b.y()) std::swap(a, b), dir = -1;
    // From the upper end, so that both polygons along a shared edge work with the same numbers.
    const int r0 = std::max(first_after(a.y()), top_), r1 = std::min(first_after(b.y()), bottom_ + 1);
    if (r0 >= r1) return;
    edges_.push_back({a.x(), a.y(), (b.x() - a.x()) / (b.y() - a.y()), r0, r1, dir});
}

void PolygonRaster::fill(std::span<const QPointF> points, QRgb color, Rule rule) {
    const int end = static_cast<int>(points.size());
    fill(points, std::span<const int>(&end, 1), color, rule);
}

void PolygonRaster::fill(std::span<const QPointF> points, std::span<const int> ring_ends, QRgb color, Rule rule) {
    if (!bits_ || points.size() < 3 || qAlpha(color) == 0) return;
    if (!std::all_of(points.begin(), points.end(), finite)) return;
    edges_.clear();
    // Device corners and the first row below each: a side whose ends share it crosses no row.
    corners_.resize(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const QPointF p = device(points[k]);
        corners_[k] = {p, first_after(p.y())};
    }
    std::size_t start = 0;
    auto ring = [&](std::size_t end) {
        for (std::size_t k = start; k < end; ++k) {
            const Corner& a = corners_[k];
            const Corner& b = corners_[k + 1 < end ? k + 1 : start];
            if (a.row != b.row) add_edge(a.at, b.at);
        }
        start = end;
    };
    for (const int e : ring_ends) {
        const std::size_t end = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(e, 0)), start, points.size());
        ring(end);
    }
    if (start < points.size()) ring(points.size());
    scan_color_ = color;
    scan(rule);
}

void PolygonRaster::scan(Rule rule) {
    if (edges_.empty()) return;
    if (edges_.size() <= 64) {
        std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.r0 < b.r0; });
    } else {
        // By first row, counted into place.
        const int first = top_, rows = bottom_ - top_ + 2;
        row_start_.assign(static_cast<std::size_t>(rows) + 1, 0);
        for (const Edge& e : edges_) ++row_start_[static_cast<std::size_t>(e.r0 - first) + 1];
        for (std::size_t k = 1; k < row_start_.size(); ++k) row_start_[k] += row_start_[k - 1];
        sorted_.resize(edges_.size());
        for (const Edge& e : edges_) sorted_[static_cast<std::size_t>(row_start_[static_cast<std::size_t>(e.r0 - first)]++)] = e;
        edges_.swap(sorted_);
    }
    active_.clear();
    std::size_t next = 0;
    int row = edges_.front().r0;
    auto column = [&](double x) { return std::clamp(first_after(x), left_, right_ + 1); };
    while (next < edges_.size() || !active_.empty()) {
        if (active_.empty()) row = std::max(row, edges_[next].r0);
        while (next < edges_.size() && edges_[next].r0 <= row) active_.push_back(static_cast<int>(next++));
        const double yc = row + 0.5;
        crossings_.clear();
        for (const int e : active_) {
            const Edge& E = edges_[static_cast<std::size_t>(e)];
            crossings_.push_back({E.x0 + (yc - E.y0) * E.dxdy, E.dir});
        }
        auto by_x = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
        if (crossings_.size() <= 16) {
            for (std::size_t i = 1; i < crossings_.size(); ++i)
                for (std::size_t j = i; j > 0 && by_x(crossings_[j], crossings_[j - 1]); --j) std::swap(crossings_[j], crossings_[j - 1]);
        } else {
            std::sort(crossings_.begin(), crossings_.end(), by_x);
        }
        if (rule == Rule::OddEven) {
            for (std::size_t i = 0; i + 1 < crossings_.size(); i += 2) {
                const int c0 = column(crossings_[i].x), c1 = column(crossings_[i + 1].x);
                if (c0 < c1) blend_span(row, c0, c1, scan_color_);
            }
        } else {
            int winding = 0;
            double from = 0.0;
            for (const Crossing& c : crossings_) {
                const int before = winding;
                winding += c.dir;
                if (before == 0) from = c.x;
                else if (winding == 0) {
                    const int c0 = column(from), c1 = column(c.x);
                    if (c0 < c1) blend_span(row, c0, c1, scan_color_);
                }
            }
        }
        ++row;
        std::erase_if(active_, [&](int e) { return edges_[static_cast<std::size_t>(e)].r1 <= row; });
    }
}

// ---- antialiased quadrilaterals --------------------------------------------------------------------------

void PolygonRaster::fill_quad(std::span<const QPointF, 4> q, unsigned shared, QRgb color, bool smooth) {
    if (!bits_ || qAlpha(color) == 0) return;
    QPointF d[4];
    for (int k = 0; k < 4; ++k) {
        d[k] = device(q[k]);
        if (!finite(d[k])) return;
    }
    if (!smooth) shared = 0xFu;
    auto cross = [](QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); };
    // The turn at each corner (k + 1): convex when all turn the same way.
    int left = 0, right = 0, odd = -1;
    double turn[4];
    for (int k = 0; k < 4; ++k) {
        turn[k] = cross(d[(k + 1) % 4] - d[k], d[(k + 2) % 4] - d[(k + 1) % 4]);
        left += turn[k] > 0.0;
        right += turn[k] < 0.0;
    }
    if (left == 0 && right == 0) return;  // all four corners on a line
    const Side sides[4] = {{d[0], d[1], (shared & 1u) != 0}, {d[1], d[2], (shared & 2u) != 0},
                           {d[2], d[3], (shared & 4u) != 0}, {d[3], d[0], (shared & 8u) != 0}};
    if (left == 0 || right == 0) {
        fill_convex(d, sides, 4, color);
        return;
    }
    if (!smooth) {
        edges_.clear();
        for (int e = 0; e < 4; ++e) add_edge(d[e], d[(e + 1) % 4]);
        scan_color_ = color;
        scan(Rule::OddEven);
        return;
    }
    // A dart (one corner turning against the others): two triangles on the diagonal from that
    // corner, meeting along it without a seam.
    if ((left == 1) != (right == 1)) {
        for (int k = 0; k < 4; ++k)
            if ((left == 1 && turn[k] > 0.0) || (right == 1 && turn[k] < 0.0)) odd = (k + 1) % 4;
        const int a = odd, b = (odd + 1) % 4, c = (odd + 2) % 4, e = (odd + 3) % 4;
        const QPointF t1[3] = {d[a], d[b], d[c]}, t2[3] = {d[a], d[c], d[e]};
        const Side s1[3] = {sides[a], sides[b], {d[c], d[a], true}};
        const Side s2[3] = {{d[a], d[c], true}, sides[c], sides[e]};
        fill_convex(t1, s1, 3, color);
        fill_convex(t2, s2, 3, color);
        return;
    }
    // A bow tie: two opposite sides cross; the two triangles beside the crossing, bounded by
    // pieces of the sides (on the sides' own lines).
    for (int k = 0; k < 2; ++k) {
        const QPointF p0 = d[k], p1 = d[k + 1], p2 = d[k + 2], p3 = d[(k + 3) % 4];
        const double den = cross(p1 - p0, p3 - p2);
        if (den == 0.0) continue;
        const double t = cross(p2 - p0, p3 - p2) / den, u = cross(p2 - p0, p1 - p0) / den;
        if (!(t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0)) continue;
        const QPointF x = p0 + t * (p1 - p0);
        // Sides k (p0 p1) and k + 2 (p2 p3) cross at x.
        const Side& sa = sides[k];
        const Side& sb = sides[(k + 1) % 4];
        const Side& sc = sides[(k + 2) % 4];
        const Side& sd = sides[(k + 3) % 4];
        const QPointF t1[3] = {x, p1, p2}, t2[3] = {x, p3, p0};
        const Side s1[3] = {sa, sb, sc}, s2[3] = {sc, sd, sa};
        fill_convex(t1, s1, 3, color);
        fill_convex(t2, s2, 3, color);
        return;
    }
    fill_quad_sampled(d, color);
}

void PolygonRaster::fill_convex(const QPointF* d, const Side* sides, int count, QRgb color) {
    auto cross = [](QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); };
    double area2 = 0.0;
    for (int k = 0; k < count; ++k) area2 += cross(d[k], d[(k + 1) % count]);
    if (!(std::abs(area2) > 1e-12)) return;
    const double s = area2 > 0.0 ? 1.0 : -1.0;

    // Each side as a boundary along rows: where its line crosses height y, x = ax + (y - ay) * dxdy
    // from its upper end (the same numbers for the two cells that share it); the inside is to its
    // right (a left bound) or to its left. A horizontal side keeps the heights below it or above.
    struct Line {
        double ax, ay, dxdy;
        bool hard;
        double top, bottom;  // the heights this piece's side spans
    };
    struct Level {
        double ay;
        bool below, hard;
    };
    Line lefts[4], rights[4];
    Level levels[4];
    int nl = 0, nr = 0, nh = 0;
    bool any_soft = false;
    for (int k = 0; k < count; ++k) {
        QPointF a = sides[k].from, c = sides[k].to;
        if (a == c) continue;
        double sigma = s;
        if (a.y() > c.y() || (a.y() == c.y() && a.x() > c.x())) std::swap(a, c), sigma = -s;
        const double ex = c.x() - a.x(), ey = c.y() - a.y();
        const bool hard = sides[k].shared;
        any_soft |= !hard;
        // Inside where sigma (ex (y - ay) - ey (x - ax)) >= 0.
        if (ey == 0.0) levels[nh++] = {a.y(), sigma * ex > 0.0, hard};
        else {
            const double y0 = d[k].y(), y1 = d[(k + 1) % count].y();
            const Line line{a.x(), a.y(), ex / ey, hard, std::min(y0, y1), std::max(y0, y1)};
            if (-sigma * ey > 0.0) lefts[nl++] = line;
            else rights[nr++] = line;
        }
    }
    double xmin = d[0].x(), xmax = xmin, ymin = d[0].y(), ymax = ymin;
    for (int k = 1; k < count; ++k)
        xmin = std::min(xmin, d[k].x()), xmax = std::max(xmax, d[k].x()), ymin = std::min(ymin, d[k].y()), ymax = std::max(ymax, d[k].y());
    const int r0 = clamped(std::floor(ymin), top_, bottom_ + 1), r1 = clamped(std::ceil(ymax), top_, bottom_ + 1);
    const int cl = clamped(std::floor(xmin), left_, right_ + 1), cr = clamped(std::ceil(xmax), left_, right_ + 1);
    if (cl >= cr) return;
    // Samples (4 per pixel when smoothing, else 1) of one line at height y inside the quad, as
    // g0 .. g1 - 1: hard edges decide at the pixel row's centre yc and in whole pixels, smoothed
    // ones at y and per sample.
    const int per = any_soft ? 4 : 1;
    auto bound = [per](const Line& p, double y, double yc) {
        return p.hard ? per * first_after(p.ax + (yc - p.ay) * p.dxdy) : first_after(per * (p.ax + (y - p.ay) * p.dxdy));
    };
    auto samples = [&](double y, double yc, int& g0, int& g1) {
        for (int e = 0; e < nh; ++e)
            if (((levels[e].hard ? yc : y) > levels[e].ay) != levels[e].below) return false;
        int lo = cl * per, hi = cr * per;
        for (int e = 0; e < nl; ++e) lo = std::max(lo, bound(lefts[e], y, yc));
        for (int e = 0; e < nr; ++e) hi = std::min(hi, bound(rights[e], y, yc));
        g0 = lo, g1 = hi;
        return lo < hi;
    };
    if (!any_soft) {
        // Whole pixels by their centres: the rows whose centre lies in (ymin, ymax], each bounded
        // on either hand by the side that spans its height (the others lie beyond it).
        if (nl == 0 || nr == 0) return;
        const int from = std::max(r0, first_after(ymin)), to = std::min(r1, first_after(ymax));
        auto by_top = [](Line* lines, int count) {  // a side or three: in order down the piece
            for (int i = 1; i < count; ++i)
                for (int j = i; j > 0 && lines[j].top < lines[j - 1].top; --j) std::swap(lines[j], lines[j - 1]);
        };
        by_top(lefts, nl);
        by_top(rights, nr);
        int li = 0, ri = 0;
        auto* line = reinterpret_cast<std::uint32_t*>(bits_ + from * stride_);
        for (int r = from; r < to; ++r, line = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(line) + stride_)) {
            const double yc = r + 0.5;
            while (li + 1 < nl && yc > lefts[li].bottom) ++li;
            while (ri + 1 < nr && yc > rights[ri].bottom) ++ri;
            const Line& a = lefts[li];
            const Line& b = rights[ri];
            const int lo = std::max(cl, first_after(a.ax + (yc - a.ay) * a.dxdy));
            const int hi = std::min(cr, first_after(b.ax + (yc - b.ay) * b.dxdy));
            // Each row of a tall thin cell is a new cache line: ask for the one two rows on early.
            __builtin_prefetch(reinterpret_cast<const std::uint8_t*>(line + lo) + 2 * stride_, 1);
            if (lo < hi) blend_run(line + lo, hi - lo, color);
        }
        return;
    }
    // Smoothed: the samples of four lines per row summed per pixel (0 ... 16), but for the pixels
    // all four lines cover whole, blended as one run.
    cover_.assign(static_cast<std::size_t>(cr - cl), 0);
    std::uint8_t* const cover = cover_.data();
    auto add = [&](int g0, int g1) {
        if (g0 >= g1) return;
        const int p0 = g0 >> 2, p1 = (g1 - 1) >> 2;  // first and last pixel touched
        if (p0 == p1) {
            cover[p0 - cl] += static_cast<std::uint8_t>(g1 - g0);
            return;
        }
        cover[p0 - cl] += static_cast<std::uint8_t>(4 * (p0 + 1) - g0);
        for (int c = p0 + 1; c < p1; ++c) cover[c - cl] += 4;
        cover[p1 - cl] += static_cast<std::uint8_t>(g1 - 4 * p1);
    };
    auto flush = [&](int r, int c0, int c1) {
        for (int c = c0; c < c1; ++c) {
            const int count = cover[c - cl];
            cover[c - cl] = 0;
            if (count > 0) blend_pixel(r, c, color, count >= 16 ? 255 : (count * 255 + 8) / 16);
        }
    };
    for (int r = r0; r < r1; ++r) {
        const double yc = r + 0.5;
        int g0[4], g1[4];
        bool on[4], all = true, any = false;
        int used0 = cr * 4, used1 = cl * 4, in0 = cl * 4, in1 = cr * 4;
        for (int k = 0; k < 4; ++k) {
            on[k] = samples(yc + SAMPLE[k], yc, g0[k], g1[k]);
            all &= on[k];
            any |= on[k];
            if (!on[k]) continue;
            used0 = std::min(used0, g0[k]), used1 = std::max(used1, g1[k]);
            in0 = std::max(in0, g0[k]), in1 = std::min(in1, g1[k]);
        }
        if (!any) continue;
        int f0 = 0, f1 = 0;  // whole pixels
        if (all) f0 = (in0 + 3) >> 2, f1 = in1 >> 2;
        if (f0 >= f1) f0 = f1 = (used1 + 3) >> 2;
        for (int k = 0; k < 4; ++k)
            if (on[k]) add(g0[k], std::min(g1[k], 4 * f0)), add(std::max(g0[k], 4 * f1), g1[k]);
        const int c0 = used0 >> 2, c1 = ((used1 - 1) >> 2) + 1;
        flush(r, c0, std::min(f0, c1));
        if (f0 < f1) blend_span(r, f0, f1, color);
        flush(r, std::max(f1, c0), c1);
    }
}

// A quadrilateral none of the above fits (corners on top of each other): 4 x 4 samples in every
// pixel of its box, inside by the odd-even rule.
void PolygonRaster::fill_quad_sampled(const QPointF* d, QRgb color) {
    double xmin = d[0].x(), xmax = xmin, ymin = d[0].y(), ymax = ymin;
    for (int k = 1; k < 4; ++k)
        xmin = std::min(xmin, d[k].x()), xmax = std::max(xmax, d[k].x()), ymin = std::min(ymin, d[k].y()), ymax = std::max(ymax, d[k].y());
    const int r0 = clamped(std::floor(ymin), top_, bottom_ + 1), r1 = clamped(std::ceil(ymax), top_, bottom_ + 1);
    const int c0 = clamped(std::floor(xmin), left_, right_ + 1), c1 = clamped(std::ceil(xmax), left_, right_ + 1);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            int count = 0;
            for (const double oy : SAMPLE)
                for (const double ox : SAMPLE) {
                    const double x = c + 0.5 + ox, y = r + 0.5 + oy;
                    bool in = false;
                    for (int k = 0; k < 4; ++k) {
                        const QPointF a = d[k], b = d[(k + 1) % 4];
                        if ((a.y() <= y) != (b.y() <= y) && x < a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y())) in = !in;
                    }
                    count += in;
                }
            if (count > 0) blend_pixel(r, c, color, (count * 255 + 8) / 16);
        }
}

}  // namespace kovra::fig
