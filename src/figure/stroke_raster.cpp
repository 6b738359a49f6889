#include "figure/stroke_raster.h"

#include "figure/raster_target.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovra::fig {

namespace {

// Larger clips (huge exports) draw through the painter rather than hold a mask this big.
constexpr qsizetype MAX_MASK = qsizetype(64) << 20;
// A reused mask above this size is given back after the drawing.
constexpr std::size_t KEEP_MASK = std::size_t(8) << 20;

// The mask of the thread's current drawing, reused between drawings (all zero between batches).
struct Scratch {
    std::vector<std::uint8_t> mask;
    bool busy = false;
};
thread_local Scratch scratch;

// The pixel square seen along a direction: its projections onto the direction and onto the normal
// both run over +-half, the part within +-knee of the centre covered at a constant rate. Single
// precision: distances here are a few pixels, and the row loops below run four pixels at a time.
struct Footprint {
    double half;
    float fhalf, knee, inv_a, inv_2ab;
    bool corners;  // false for (nearly) axis-aligned directions: a plain linear ramp
    explicit Footprint(double ux, double uy) {
        const double a = std::max(std::abs(ux), std::abs(uy)), b = std::min(std::abs(ux), std::abs(uy));
        half = 0.5 * (a + b);
        fhalf = static_cast<float>(half);
        knee = static_cast<float>(0.5 * (a - b));
        inv_a = static_cast<float>(1.0 / a);
        // Below this the corners are too thin to matter and the formula would lose its precision.
        corners = b > 1e-3;
        inv_2ab = corners ? static_cast<float>(0.5 / (a * b)) : 0.0f;
    }
};

// Area of the unit square centred on the origin where n.p <= t (n the direction or its normal):
// the second integral of the square's projected profile, written with ramps so that it needs no
// branches: zero, a quadratic corner, a linear part, the other corner, one.
template <bool Corners>
inline float square_below(float t, float half, float knee, float inv_a, float inv_2ab) {
    if constexpr (Corners) {
        auto ramp2 = [](float x) { x = x > 0.0f ? x : 0.0f; return x * x; };
        const float v = (ramp2(t + half) - ramp2(t + knee) - ramp2(t - knee) + ramp2(t - half)) * inv_2ab;
        return std::clamp(v, 0.0f, 1.0f);
    } else {
        return std::clamp(0.5f + t * inv_a, 0.0f, 1.0f);
    }
}

#if defined(__SSE2__)
template <bool Corners>
inline __m128 square_below4(__m128 t, __m128 half, __m128 knee, __m128 inv_a, __m128 inv_2ab) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    if constexpr (Corners) {
        auto ramp2 = [zero](__m128 x) { x = _mm_max_ps(x, zero); return _mm_mul_ps(x, x); };
        const __m128 v = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(ramp2(_mm_add_ps(t, half)), ramp2(_mm_add_ps(t, knee))),
                                               ramp2(_mm_sub_ps(t, knee))),
                                    ramp2(_mm_sub_ps(t, half)));
        return _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, inv_2ab), zero), one);
    } else {
        return _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_set1_ps(0.5f), _mm_mul_ps(t, inv_a)), zero), one);
    }
}
#endif

// Coverage of n pixels along a row: the centre of pixel k sits at s0 + k ds across the segment and
// t0 + k dt along it. Simple: the rectangle is wider and longer than the footprint, so a pixel
// reaches over at most one edge each way and only the nearer edge counts. `out` holds n rounded up
// to a multiple of four.
// The per-segment constants of a row's cover, in the loops' precision.
struct RowShape {
    float ds, dt, half, t_lo, t_hi, fh, knee, inv_a, inv_2ab;
};

template <bool Corners, bool Simple>
void cover_row(float* __restrict out, int n, float s0, float t0, const RowShape& shape) {
    const float ds = shape.ds, dt = shape.dt, half = shape.half, t_lo = shape.t_lo, t_hi = shape.t_hi;
    const float fh = shape.fh, knee = shape.knee, inv_a = shape.inv_a, inv_2ab = shape.inv_2ab;
    int k = 0;
#if defined(__SSE2__)
    const __m128 vfh = _mm_set1_ps(fh), vknee = _mm_set1_ps(knee), vinv_a = _mm_set1_ps(inv_a),
                 vinv_2ab = _mm_set1_ps(inv_2ab), vhalf = _mm_set1_ps(half), vt_lo = _mm_set1_ps(t_lo),
                 vt_hi = _mm_set1_ps(t_hi), vds = _mm_set1_ps(ds), vdt = _mm_set1_ps(dt);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (; k < n; k += 4) {
        const __m128 idx = _mm_add_ps(_mm_set1_ps(static_cast<float>(k)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
        const __m128 s = _mm_add_ps(_mm_set1_ps(s0), _mm_mul_ps(idx, vds));
        const __m128 t = _mm_add_ps(_mm_set1_ps(t0), _mm_mul_ps(idx, vdt));
        __m128 across, along;
        if constexpr (Simple) {
            across = square_below4<Corners>(_mm_sub_ps(vhalf, _mm_and_ps(s, abs_mask)), vfh, vknee, vinv_a, vinv_2ab);
            along = square_below4<Corners>(_mm_min_ps(_mm_sub_ps(t, vt_lo), _mm_sub_ps(vt_hi, t)), vfh, vknee, vinv_a,
                                           vinv_2ab);
        } else {
            const __m128 neg_half = _mm_sub_ps(_mm_setzero_ps(), vhalf);
            across = _mm_sub_ps(square_below4<Corners>(_mm_sub_ps(vhalf, s), vfh, vknee, vinv_a, vinv_2ab),
                                square_below4<Corners>(_mm_sub_ps(neg_half, s), vfh, vknee, vinv_a, vinv_2ab));
            along = _mm_sub_ps(square_below4<Corners>(_mm_sub_ps(vt_hi, t), vfh, vknee, vinv_a, vinv_2ab),
                               square_below4<Corners>(_mm_sub_ps(vt_lo, t), vfh, vknee, vinv_a, vinv_2ab));
        }
        _mm_storeu_ps(out + k, _mm_mul_ps(across, along));
    }
#endif
    for (; k < n; ++k) {
        const float s = s0 + static_cast<float>(k) * ds, t = t0 + static_cast<float>(k) * dt;
        float across, along;
        if constexpr (Simple) {
            across = square_below<Corners>(half - std::abs(s), fh, knee, inv_a, inv_2ab);
            along = square_below<Corners>(std::min(t - t_lo, t_hi - t), fh, knee, inv_a, inv_2ab);
        } else {
            across = square_below<Corners>(half - s, fh, knee, inv_a, inv_2ab) -
                     square_below<Corners>(-half - s, fh, knee, inv_a, inv_2ab);
            along = square_below<Corners>(t_hi - t, fh, knee, inv_a, inv_2ab) -
                    square_below<Corners>(t_lo - t, fh, knee, inv_a, inv_2ab);
        }
        out[k] = across * along;
    }
}

// floor and ceil for values well inside the int range (the library calls are slow without SSE4.1).
inline int floor_int(double v) {
    const int i = static_cast<int>(v);
    return i - (v < i);
}
inline int ceil_int(double v) {
    const int i = static_cast<int>(v);
    return i + (v > i);
}

constexpr int PREFETCH_ROWS = 3;

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

// x * alpha / 255 on all four channels at once, rounded (alpha 0..255).
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t alpha) {
    std::uint32_t rb = (x & 0xff00ffu) * alpha;
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    std::uint32_t ag = ((x >> 8) & 0xff00ffu) * alpha;
    ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return rb | ag;
}

// Narrows [lo, hi] to the x where lo_v <= k * x + base <= hi_v (inv_k = 1 / k, 0 when k is);
// false when nothing is left.
inline bool narrow(double inv_k, double base, double lo_v, double hi_v, double& lo, double& hi) {
    if (inv_k == 0.0) return base >= lo_v && base <= hi_v;
    double x0 = (lo_v - base) * inv_k, x1 = (hi_v - base) * inv_k;
    if (x0 > x1) std::swap(x0, x1);
    lo = std::max(lo, x0);
    hi = std::min(hi, x1);
    return lo <= hi;
}

// Source-over of the premultiplied colour `src` at `coverage` (0..255) onto `dst`.
inline std::uint32_t blend(std::uint32_t dst, std::uint32_t src, std::uint32_t coverage) {
    const std::uint32_t s = coverage >= 255 ? src : byte_mul(src, coverage);
    return s + byte_mul(dst, 255u - (s >> 24));
}

// The coverage that, blended over a pixel that already took `before` of a colour of opacity
// `alpha`, leaves it as if it had taken `after` once: (after - before) / (1 - alpha * before).
inline std::uint32_t top_up(std::uint32_t before, std::uint32_t after, std::uint32_t alpha) {
    const std::uint32_t denom = 255u * 255u - alpha * before;
    if (denom == 0) return 0;
    const std::uint32_t k = ((after - before) * 255u * 255u + denom / 2) / denom;
    return std::min(k, 255u);
}

// Blends n pixels of one row with the colour at the given coverage (0..1), where they take more
// than the batch gave them so far (`given`, updated).
inline void blend_pixel(std::uint32_t* pixel, std::uint8_t* given, float coverage, std::uint32_t color,
                        std::uint32_t alpha) {
    const auto c = static_cast<std::uint32_t>(coverage * 255.0f + 0.5f);
    const std::uint32_t before = *given;
    if (c <= before) return;
    *pixel = blend(*pixel, color, before == 0 ? c : top_up(before, c, alpha));
    *given = static_cast<std::uint8_t>(c);
}

void blend_run(std::uint32_t* pixels, std::uint8_t* given, const float* coverage, int n, std::uint32_t color,
               std::uint32_t alpha) {
    int k = 0;
#if defined(__SSE2__)
    // Pixels the batch has not reached yet, four at a time, with the arithmetic of blend(): the
    // colour scaled by the cover, then the pixel scaled by what that leaves, each rounded.
    const __m128i zero = _mm_setzero_si128(), v255 = _mm_set1_epi16(255), v128 = _mm_set1_epi16(128);
    const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    auto div255 = [v128](__m128i x) {
        x = _mm_add_epi16(x, v128);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    // Each pixel's alpha word copied to its four words.
    auto spread_alpha = [](__m128i x) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    };
    for (; k + 4 <= n; k += 4) {
        std::uint32_t before;
        std::memcpy(&before, given + k, 4);
        if (before != 0) {
            for (int i = k; i < k + 4; ++i) blend_pixel(pixels + i, given + i, coverage[i], color, alpha);
            continue;
        }
        const __m128i c32 =
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(coverage + k), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        const __m128i c16 = _mm_packs_epi32(c32, c32);  // c0 c1 c2 c3 c0 c1 c2 c3
        const __m128i c8 = _mm_packus_epi16(c16, c16);
        const auto cover = static_cast<std::uint32_t>(_mm_cvtsi128_si32(c8));
        if (cover == 0) continue;
        std::memcpy(given + k, &cover, 4);
        const __m128i pairs = _mm_unpacklo_epi16(c16, c16);  // c0 c0 c1 c1 c2 c2 c3 c3
        const __m128i c_lo = _mm_unpacklo_epi32(pairs, pairs), c_hi = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i s_lo = div255(_mm_mullo_epi16(src, c_lo)), s_hi = div255(_mm_mullo_epi16(src, c_hi));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k));
        const __m128i d_lo = _mm_unpacklo_epi8(d, zero), d_hi = _mm_unpackhi_epi8(d, zero);
        const __m128i r_lo = _mm_add_epi16(s_lo, div255(_mm_mullo_epi16(d_lo, _mm_sub_epi16(v255, spread_alpha(s_lo)))));
        const __m128i r_hi = _mm_add_epi16(s_hi, div255(_mm_mullo_epi16(d_hi, _mm_sub_epi16(v255, spread_alpha(s_hi)))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + k), _mm_packus_epi16(r_lo, r_hi));
    }
#endif
    for (; k < n; ++k) blend_pixel(pixels + k, given + k, coverage[k], color, alpha);
}

}  // namespace

StrokeRaster::StrokeRaster(QPainter& p) {
    const auto target = raster_target(p);
    if (!target || !p.testRenderHint(QPainter::Antialiasing) || p.opacity() != 1.0) return;
    to_device_ = target->to_device;
    if (to_device_.m11() != to_device_.m22()) return;
    scale_ = to_device_.m11();
    const QRect clip = target->clip;
    const qsizetype cells = qsizetype(clip.width()) * clip.height();
    if (cells > MAX_MASK) return;
    clip_ = clip;
    if (!scratch.busy) {
        scratch.busy = true;
        borrowed_ = true;
        mask_ = &scratch.mask;
    } else {
        mask_ = &own_mask_;
    }
    // Grown cells are zero and the rest is zero already, whatever layout the last user had.
    if (mask_->size() < static_cast<std::size_t>(cells)) mask_->resize(cells, 0);
    // The painter writes into the image's own buffer (it detached it when it began); so do we.
    bits_ = const_cast<std::uint8_t*>(target->image->constBits());
    stride_ = target->image->bytesPerLine();
    active_ = true;
}

StrokeRaster::~StrokeRaster() {
    if (!active_) return;
    end();
    if (borrowed_) {
        if (scratch.mask.size() > KEEP_MASK) std::vector<std::uint8_t>().swap(scratch.mask);
        scratch.busy = false;
    }
}

void StrokeRaster::begin(const QColor& color) {
    end();
    color_ = qPremultiply(color.rgba());
}

void StrokeRaster::end() {
    if (segments_.empty()) return;
    rasterize();
    segments_.clear();
}

void StrokeRaster::rasterize() {
    const std::size_t w = static_cast<std::size_t>(clip_.width());
    for (const Segment& seg : segments_) add_device_segment(seg, clip_.top(), clip_.bottom(), spans_);
    // Clear what the batch wrote in the mask, leaving it zero for the next one.
    std::uint8_t* const mask = mask_->data();
    for (const Span& sp : spans_) {
        std::uint8_t* const from = mask + std::size_t(sp.row - clip_.top()) * w + (sp.x0 - clip_.left());
        const int n = sp.x1 - sp.x0 + 1;
        if (n <= 16) std::fill_n(from, n, std::uint8_t{0});  // most spans: cheaper than the call
        else std::memset(from, 0, n);
    }
    spans_.clear();
}

void StrokeRaster::add_segment(QPointF a, QPointF b, double width, bool square_cap) {
    if (!active_ || clip_.isEmpty()) return;
    const QPointF da = to_device_.map(a), db = to_device_.map(b);
    const double half = 0.5 * width * scale_;
    if (!(half > 0.0)) return;
    if (!std::isfinite(da.x()) || !std::isfinite(da.y()) || !std::isfinite(db.x()) || !std::isfinite(db.y())) return;
    segments_.push_back({da.x(), da.y(), db.x(), db.y(), half, square_cap ? half : 0.0});
}

void StrokeRaster::add_joined_segment(QPointF a, QPointF b, double width) {
    add_segment(a, b, width, false);
    if (!segments_.empty()) segments_.back().ext = std::min(0.5, segments_.back().half);
}

void StrokeRaster::add_box(double x0, double y0, double x1, double y1, int row_top, int row_bottom,
                           std::vector<Span>& spans) const {
    const int left = clip_.left(), right = clip_.right();
    if (!(x1 > left && x0 < right + 1 && y1 > row_top && y0 < row_bottom + 1)) return;
    const int ix0 = std::max(left, floor_int(std::max<double>(x0, left)));
    const int iy0 = std::max(row_top, floor_int(std::max<double>(y0, row_top)));
    const int iy1 = std::min(row_bottom, ceil_int(std::min<double>(y1, row_bottom + 1)) - 1);
    const int last = std::min(right, ceil_int(std::min<double>(x1, right + 1)) - 1);
    if (ix0 > last || iy0 > iy1) return;
    const int ix1 = std::min(right, ix0 + ((last - ix0) | 3));  // whole groups of four where possible
    auto overlap = [](double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); };
    const std::size_t w = static_cast<std::size_t>(clip_.width());
    const std::uint32_t color = color_, alpha = color_ >> 24;
    constexpr int CHUNK = 64;
    alignas(16) float coverage[CHUNK];
    for (int iy = iy0; iy <= iy1; ++iy) {
        const double across = overlap(iy, iy + 1.0, y0, y1);
        if (!(across > 0.0)) continue;
        std::uint8_t* const given = mask_->data() + std::size_t(iy - clip_.top()) * w - left;
        auto* const pixels = reinterpret_cast<std::uint32_t*>(bits_ + iy * stride_);
        for (int c0 = ix0; c0 <= ix1; c0 += CHUNK) {
            const int n = std::min(CHUNK, ix1 - c0 + 1);
            for (int k = 0; k < n; ++k)
                coverage[k] = static_cast<float>(across * overlap(c0 + k, c0 + k + 1.0, x0, x1));
            blend_run(pixels + c0, given + c0, coverage, n, color, alpha);
        }
        spans.push_back({iy, ix0, ix1});
    }
}

void StrokeRaster::add_device_segment(const Segment& seg, int row_top, int row_bottom, std::vector<Span>& spans) const {
    const double ax = seg.ax, ay = seg.ay, bx = seg.bx, by = seg.by, half = seg.half, ext = seg.ext;
    const double dx = bx - ax, dy = by - ay;
    const double len = std::hypot(dx, dy);
    if (len == 0.0 && ext == 0.0) return;  // a flat-capped point covers nothing
    // Axis-aligned pieces (grid dashes, steps) are plain boxes: the cover is the overlap area.
    if (dy == 0.0) {
        add_box(std::min(ax, bx) - ext, ay - half, std::max(ax, bx) + ext, ay + half, row_top, row_bottom, spans);
        return;
    }
    if (dx == 0.0) {
        add_box(ax - half, std::min(ay, by) - ext, ax + half, std::max(ay, by) + ext, row_top, row_bottom, spans);
        return;
    }
    const double ux = dx / len, uy = dy / len;
    const double nx = -uy, ny = ux;
    const Footprint foot(ux, uy);  // the same for the normal
    // Rectangle in (t along from a, s across) and the wider one holding every centre it touches.
    const double t_lo = -ext, t_hi = len + ext;
    const double tc_lo = t_lo - foot.half, tc_hi = t_hi + foot.half, sc_lo = -half - foot.half, sc_hi = half + foot.half;
    const bool simple = half >= foot.half && t_hi - t_lo >= 2.0 * foot.half;
    auto cover = simple ? (foot.corners ? cover_row<true, true> : cover_row<false, true>)
                        : (foot.corners ? cover_row<true, false> : cover_row<false, false>);
    const RowShape shape{static_cast<float>(nx), static_cast<float>(ux), static_cast<float>(half),
                         static_cast<float>(t_lo), static_cast<float>(t_hi), foot.fhalf, foot.knee, foot.inv_a,
                         foot.inv_2ab};
    const double half_along = 0.5 * (tc_hi - tc_lo), half_across = sc_hi;
    const double mid_t = 0.5 * (tc_lo + tc_hi);
    const double cx = ax + ux * mid_t, cy = ay + uy * mid_t;
    const double ex = std::abs(ux) * half_along + std::abs(nx) * half_across;
    const double ey = std::abs(uy) * half_along + std::abs(ny) * half_across;
    const int left = clip_.left(), right = clip_.right(), top = row_top, bottom = row_bottom;
    // Pixels (ix, iy) have their centre at (ix + 0.5, iy + 0.5); rows and columns are cut to the clip
    // before they become ints.
    if (cy + ey < top || cy - ey > bottom + 1 || cx + ex < left || cx - ex > right + 1) return;
    const int y0 = ceil_int(std::max<double>(top, cy - ey - 0.5));
    const int y1 = floor_int(std::min<double>(bottom, cy + ey - 0.5));
    const double inv_nx = std::abs(nx) < 1e-12 ? 0.0 : 1.0 / nx, inv_ux = std::abs(ux) < 1e-12 ? 0.0 : 1.0 / ux;
    const std::size_t w = static_cast<std::size_t>(clip_.width());
    std::uint8_t* const mask = mask_->data();
    const std::uint32_t color = color_, alpha = color_ >> 24;
    constexpr int CHUNK = 64;
    alignas(16) float coverage[CHUNK];
    for (int iy = y0; iy <= y1; ++iy) {
        const double yc = iy + 0.5;
        // s(x) = nx * (x - ax) + s_row, t(x) = ux * (x - ax) + t_row along this row.
        const double s_row = ny * (yc - ay), t_row = uy * (yc - ay);
        double xl = left + 0.5 - ax, xr = right + 0.5 - ax;
        if (!narrow(inv_nx, s_row, sc_lo, sc_hi, xl, xr) || !narrow(inv_ux, t_row, tc_lo, tc_hi, xl, xr)) continue;
        const int ix0 = std::max(left, ceil_int(xl + ax - 0.5));
        // Whole groups of four where the clip allows: the pixels past the stroke simply get no cover.
        const int ix1 = std::min(right, ix0 + ((floor_int(xr + ax - 0.5) - ix0) | 3));
        if (ix0 > ix1) continue;
        std::uint8_t* const given = mask + std::size_t(iy - clip_.top()) * w - left;
        auto* const pixels = reinterpret_cast<std::uint32_t*>(bits_ + iy * stride_);
        // Strokes run across rows, a cache line or two per row: ask for the rows ahead early, or
        // every pixel waits for memory in turn.
        if (iy + PREFETCH_ROWS <= bottom) {
            prefetch(given + PREFETCH_ROWS * w + ix0);
            prefetch(pixels + PREFETCH_ROWS * stride_ / 4 + ix0);
            prefetch(pixels + PREFETCH_ROWS * stride_ / 4 + ix1);
        }
        for (int x0 = ix0; x0 <= ix1; x0 += CHUNK) {
            const int n = std::min(CHUNK, ix1 - x0 + 1);
            const double xc = x0 + 0.5 - ax;
            cover(coverage, n, static_cast<float>(nx * xc + s_row), static_cast<float>(ux * xc + t_row), shape);
            blend_run(pixels + x0, given + x0, coverage, n, color, alpha);
        }
        spans.push_back({iy, ix0, ix1});
    }
}

}  // namespace kovra::fig
