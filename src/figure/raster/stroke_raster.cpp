#include "figure/raster/stroke_raster.h"

#include "figure/raster/pixel_math.h"
#include "figure/raster/raster_target.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <climits>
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

// The per-segment constants of a row's cover, in the loops' precision (and broadcast once for the
// four-wide loop).
struct RowShape {
    float ds, dt, half, t_lo, t_hi, fh, knee, inv_a, inv_2ab;
#if defined(__SSE2__)
    __m128 v_fh, v_knee, v_inv_a, v_inv_2ab, v_half, v_t_lo, v_t_hi, v_ds, v_dt, step_s, step_t;
    void broadcast() {
        v_fh = _mm_set1_ps(fh);
        v_knee = _mm_set1_ps(knee);
        v_inv_a = _mm_set1_ps(inv_a);
        v_inv_2ab = _mm_set1_ps(inv_2ab);
        v_half = _mm_set1_ps(half);
        v_t_lo = _mm_set1_ps(t_lo);
        v_t_hi = _mm_set1_ps(t_hi);
        const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
        v_ds = _mm_mul_ps(lanes, _mm_set1_ps(ds));
        v_dt = _mm_mul_ps(lanes, _mm_set1_ps(dt));
        step_s = _mm_set1_ps(4.0f * ds);
        step_t = _mm_set1_ps(4.0f * dt);
    }
#else
    void broadcast() {}
#endif
};

// What a segment's row loop needs: the bounds of the rows' pixel ranges (see cover_segment), the
// directions, and where the mask rows are.
struct RowWalk {
    double ax, ay, nx, ny, ux, uy, s_lo_c, s_hi_c, t_lo_c, t_hi_c, s_slope, t_slope, x_min, x_max, inner_lo, inner_hi;
    std::size_t w;
    int y0, y1, left, right, top;
};

// Coverage of n pixels along a row, taken to bytes and kept in `given` where it is stronger than
// what is there: the centre of pixel k sits at s0 + k ds across the segment and t0 + k dt along
// it. Simple: the rectangle is wider and longer than the footprint, so a pixel reaches over at most
// one edge each way and only the nearer edge counts. Along false: the whole row lies where the
// rectangle's ends are out of reach (Simple only).
#if defined(__SSE2__)
// The cover of four pixels whose centres sit at s across and t along the segment (see cover_row).
template <bool Corners, bool Simple, bool Along>
inline __m128 cover4(__m128 s, __m128 t, const RowShape& shape) {
    const __m128 vfh = shape.v_fh, vknee = shape.v_knee, vinv_a = shape.v_inv_a, vinv_2ab = shape.v_inv_2ab,
                 vhalf = shape.v_half;
    if constexpr (Simple) {
        const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 across = square_below4<Corners>(_mm_sub_ps(vhalf, _mm_and_ps(s, abs_mask)), vfh, vknee, vinv_a, vinv_2ab);
        if constexpr (!Along) return across;
        return _mm_mul_ps(across, square_below4<Corners>(_mm_min_ps(_mm_sub_ps(t, shape.v_t_lo), _mm_sub_ps(shape.v_t_hi, t)),
                                                         vfh, vknee, vinv_a, vinv_2ab));
    } else {
        const __m128 neg_half = _mm_sub_ps(_mm_setzero_ps(), vhalf);
        const __m128 across = _mm_sub_ps(square_below4<Corners>(_mm_sub_ps(vhalf, s), vfh, vknee, vinv_a, vinv_2ab),
                                         square_below4<Corners>(_mm_sub_ps(neg_half, s), vfh, vknee, vinv_a, vinv_2ab));
        const __m128 along = _mm_sub_ps(square_below4<Corners>(_mm_sub_ps(shape.v_t_hi, t), vfh, vknee, vinv_a, vinv_2ab),
                                        square_below4<Corners>(_mm_sub_ps(shape.v_t_lo, t), vfh, vknee, vinv_a, vinv_2ab));
        return _mm_mul_ps(across, along);
    }
}

// Four coverages (0..1) as bytes in the low four bytes.
inline __m128i cover_bytes(__m128 cover) {
    const __m128i c32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(cover, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i c16 = _mm_packs_epi32(c32, c32);
    return _mm_packus_epi16(c16, c16);
}

// given[0..3] = max(given[0..3], the low four bytes of c8).
inline void max_bytes4(std::uint8_t* given, __m128i c8) {
    std::uint32_t old;
    std::memcpy(&old, given, 4);
    const auto merged = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(old)), c8)));
    std::memcpy(given, &merged, 4);
}
#endif

template <bool Corners, bool Simple, bool Along>
inline void cover_row(std::uint8_t* __restrict given, int n, float s0, float t0, const RowShape& shape) {
    static_assert(Simple || Along);
    const float ds = shape.ds, dt = shape.dt, half = shape.half, t_lo = shape.t_lo, t_hi = shape.t_hi;
    const float fh = shape.fh, knee = shape.knee, inv_a = shape.inv_a, inv_2ab = shape.inv_2ab;
    int k = 0;
#if defined(__SSE2__)
    const __m128 step_s = shape.step_s, step_t = shape.step_t;
    __m128 s = _mm_add_ps(_mm_set1_ps(s0), shape.v_ds);
    __m128 t = _mm_add_ps(_mm_set1_ps(t0), shape.v_dt);
    for (; k + 4 <= n; k += 4) {
        const __m128 cover = cover4<Corners, Simple, Along>(s, t, shape);
        max_bytes4(given + k, cover_bytes(cover));
        s = _mm_add_ps(s, step_s);
        t = _mm_add_ps(t, step_t);
    }
#endif
    for (; k < n; ++k) {
        const float s = s0 + static_cast<float>(k) * ds, t = t0 + static_cast<float>(k) * dt;
        float cover;
        if constexpr (Simple) {
            cover = square_below<Corners>(half - std::abs(s), fh, knee, inv_a, inv_2ab);
            if constexpr (Along) cover *= square_below<Corners>(std::min(t - t_lo, t_hi - t), fh, knee, inv_a, inv_2ab);
        } else {
            cover = (square_below<Corners>(half - s, fh, knee, inv_a, inv_2ab) -
                     square_below<Corners>(-half - s, fh, knee, inv_a, inv_2ab)) *
                    (square_below<Corners>(t_hi - t, fh, knee, inv_a, inv_2ab) -
                     square_below<Corners>(t_lo - t, fh, knee, inv_a, inv_2ab));
        }
        const auto c = static_cast<std::uint8_t>(cover * 255.0f + 0.5f);
        given[k] = std::max(given[k], c);
    }
}

using pixel::blend;
using pixel::ceil_int;
using pixel::floor_int;

constexpr int PREFETCH_AHEAD = 3;

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

// Into the second-level cache, for a write some time later.
inline void prefetch_l2(const void* p) {
#if defined(__SSE2__)
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T1);
#else
    (void)p;
#endif
}

// Length of the overlap of [a0, a1] and [b0, b1].
inline double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

inline std::uint8_t to_byte(float coverage) { return static_cast<std::uint8_t>(coverage * 255.0f + 0.5f); }

// given[k] = max(given[k], coverage[k]) for n pixels, the coverage taken to bytes.
inline void max_cover(std::uint8_t* __restrict given, const float* __restrict coverage, int n) {
    int k = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(255.0f), round = _mm_set1_ps(0.5f);
    for (; k + 8 <= n; k += 8) {
        const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(coverage + k), scale), round));
        const __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(coverage + k + 4), scale), round));
        const __m128i c16 = _mm_packs_epi32(a, b);
        const __m128i c8 = _mm_packus_epi16(c16, c16);
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(given + k));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(given + k), _mm_max_epu8(old, c8));
    }
    for (; k + 4 <= n; k += 4) {
        const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(coverage + k), scale), round));
        const __m128i c16 = _mm_packs_epi32(a, a);
        const __m128i c8 = _mm_packus_epi16(c16, c16);
        std::uint32_t old;
        std::memcpy(&old, given + k, 4);
        const auto merged = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(old)), c8)));
        std::memcpy(given + k, &merged, 4);
    }
#endif
    for (; k < n; ++k) given[k] = std::max(given[k], to_byte(coverage[k]));
}

// Blends pixels with the colour at the coverage the mask holds for them (0..255), clearing it.
class Blender {
public:
    explicit Blender(std::uint32_t color) : color_(color), opaque_((color >> 24) == 255) {
#if defined(__SSE2__)
        src_ = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), _mm_setzero_si128());
#endif
    }

    // n pixels, four at a time where they can be (a group with no cover is left alone).
    void run(std::uint32_t* __restrict pixels, std::uint8_t* __restrict given, int n) const {
        int k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= n; k += 4) group(pixels + k, given + k);
#endif
        for (; k < n; ++k) {
            if (given[k] == 0) continue;
            pixels[k] = blend(pixels[k], color_, given[k]);
            given[k] = 0;
        }
    }

    // The pixels lo..hi of a row, where the cover may be sparse (a curve crossing the row at several
    // places): sixteen empty ones are skipped at once, and groups of four start where the cover does.
    void row(std::uint32_t* __restrict pixels, std::uint8_t* __restrict given, int lo, int hi) const {
        int x = lo;
        const int end = hi + 1;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (x + 16 <= end) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(given + x));
            const unsigned covered = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) ^ 0xffffu;
            if (covered == 0) {
                x += 16;
                continue;
            }
            x += __builtin_ctz(covered);
            while (x + 4 <= end && group(pixels + x, given + x)) x += 4;
        }
#endif
        run(pixels + x, given + x, end - x);
    }

private:
#if defined(__SSE2__)
    // Four pixels with the arithmetic of blend(): the colour scaled by the cover, then the pixel
    // scaled by what that leaves, each rounded; false (and nothing done) when none has cover.
    bool group(std::uint32_t* pixels, std::uint8_t* given) const {
        std::uint32_t cover;
        std::memcpy(&cover, given, 4);
        if (cover == 0) return false;
        std::memset(given, 0, 4);
        const __m128i zero = _mm_setzero_si128(), v255 = _mm_set1_epi16(255);
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(cover)), zero);  // c0 c1 c2 c3
        const __m128i pairs = _mm_unpacklo_epi16(c16, c16);  // c0 c0 c1 c1 c2 c2 c3 c3
        const __m128i c_lo = _mm_unpacklo_epi32(pairs, pairs), c_hi = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        const __m128i d_lo = _mm_unpacklo_epi8(d, zero), d_hi = _mm_unpackhi_epi8(d, zero);
        __m128i r_lo, r_hi;
        if (opaque_) {
            // An opaque colour leaves 255 - c of the pixel: (s c + d (255 - c)) / 255, rounded once.
            r_lo = div255(_mm_add_epi16(_mm_mullo_epi16(src_, c_lo), _mm_mullo_epi16(d_lo, _mm_sub_epi16(v255, c_lo))));
            r_hi = div255(_mm_add_epi16(_mm_mullo_epi16(src_, c_hi), _mm_mullo_epi16(d_hi, _mm_sub_epi16(v255, c_hi))));
        } else {
            const __m128i s_lo = div255(_mm_mullo_epi16(src_, c_lo)), s_hi = div255(_mm_mullo_epi16(src_, c_hi));
            r_lo = _mm_add_epi16(s_lo, div255(_mm_mullo_epi16(d_lo, _mm_sub_epi16(v255, spread_alpha(s_lo)))));
            r_hi = _mm_add_epi16(s_hi, div255(_mm_mullo_epi16(d_hi, _mm_sub_epi16(v255, spread_alpha(s_hi)))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(r_lo, r_hi));
        return true;
    }
    static __m128i div255(__m128i x) {
        x = _mm_add_epi16(x, _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    }
    // Each pixel's alpha word copied to its four words.
    static __m128i spread_alpha(__m128i x) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    __m128i src_;
#endif
    std::uint32_t color_;
    bool opaque_;
};

}  // namespace

struct StrokeRaster::Scratch {
    std::vector<std::uint8_t> mask;    // all zero between batches
    std::vector<RowExtent> extents;    // all empty between batches
    bool busy = false;
};

StrokeRaster::Scratch& StrokeRaster::thread_scratch() {
    thread_local Scratch scratch;
    return scratch;
}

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
    Scratch& scratch = thread_scratch();
    if (!scratch.busy) {
        scratch.busy = true;
        borrowed_ = true;
        mask_ = &scratch.mask;
        extents_ = &scratch.extents;
    } else {
        mask_ = &own_mask_;
        extents_ = &own_extents_;
    }
    // Grown cells are zero and the rest is zero already, whatever layout the last user had; the
    // same for the row extents.
    if (mask_->size() < static_cast<std::size_t>(cells)) mask_->resize(cells, 0);
    if (extents_->size() < static_cast<std::size_t>(clip.height()))
        extents_->resize(static_cast<std::size_t>(clip.height()), RowExtent{INT_MAX, INT_MIN});
    // The painter writes into the image's own buffer (it detached it when it began); so do we.
    bits_ = const_cast<std::uint8_t*>(target->image->constBits());
    stride_ = target->image->bytesPerLine();
    active_ = true;
}

StrokeRaster::~StrokeRaster() {
    if (!active_) return;
    end();
    if (borrowed_) {
        Scratch& scratch = thread_scratch();
        if (scratch.mask.size() > KEEP_MASK) std::vector<std::uint8_t>().swap(scratch.mask);
        scratch.busy = false;
    }
}

void StrokeRaster::begin(const QColor& color) {
    end();
    color_ = qPremultiply(color.rgba());
}

void StrokeRaster::end() {
    // Areas go into the mask at once; segments wait for the batch's end.
    if (segments_.empty() && first_row_ > last_row_) return;
    rasterize();
    segments_.clear();
}

void StrokeRaster::rasterize() {
    for (const Segment& seg : segments_) cover_segment(seg);
    cover_runs();
    blend_rows();
}

void StrokeRaster::blend_rows() {
    const std::size_t w = static_cast<std::size_t>(clip_.width());
    std::uint8_t* const mask = mask_->data();
    RowExtent* const extents = extents_->data();
    const int top = clip_.top(), left = clip_.left();
    const Blender blender(color_);
    for (int iy = std::max(first_row_, top); iy <= last_row_; ++iy) {
        RowExtent& e = extents[iy - top];
        if (e.lo > e.hi) continue;
        // Strokes run across rows, a cache line or two per row: ask for the rows ahead early.
        if (iy + PREFETCH_AHEAD <= last_row_) {
            const RowExtent& next = extents[iy + PREFETCH_AHEAD - top];
            if (next.lo <= next.hi) prefetch(bits_ + (iy + PREFETCH_AHEAD) * stride_ + 4 * std::size_t(next.lo));
        }
        auto* const pixels = reinterpret_cast<std::uint32_t*>(bits_ + iy * stride_);
        std::uint8_t* const given = mask + std::size_t(iy - top) * w - left;
        // Whole groups of four where the clip allows (pixels without cover are left alone).
        blender.row(pixels, given, e.lo, std::min(clip_.right(), e.lo + ((e.hi - e.lo) | 3)));
        e = {INT_MAX, INT_MIN};
    }
    first_row_ = INT_MAX;
    last_row_ = INT_MIN;
}

void StrokeRaster::add_segment(QPointF a, QPointF b, double width, bool square_cap) {
    if (!active_ || clip_.isEmpty()) return;
    // The transform only scales and translates (see the constructor).
    const double dx = to_device_.dx(), dy = to_device_.dy();
    const QPointF da(a.x() * scale_ + dx, a.y() * scale_ + dy), db(b.x() * scale_ + dx, b.y() * scale_ + dy);
    const double half = 0.5 * width * scale_;
    if (!(half > 0.0)) return;
    if (!std::isfinite(da.x()) || !std::isfinite(da.y()) || !std::isfinite(db.x()) || !std::isfinite(db.y())) return;
    segments_.push_back({da.x(), da.y(), db.x(), db.y(), half, square_cap ? half : 0.0});
}

void StrokeRaster::add_rounded_rect(const QRectF& r, double radius) {
    if (!active_ || clip_.isEmpty()) return;
    const double dx = to_device_.dx(), dy = to_device_.dy();
    const double x0 = r.left() * scale_ + dx, x1 = r.right() * scale_ + dx;
    const double y0 = r.top() * scale_ + dy, y1 = r.bottom() * scale_ + dy;
    if (!(x1 > x0 && y1 > y0) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return;
    const double rad = std::clamp(radius * scale_, 0.0, 0.5 * std::min(x1 - x0, y1 - y0));
    const int left = clip_.left(), right = clip_.right(), top = clip_.top(), bottom = clip_.bottom();
    const int ix0 = std::max(left, floor_int(std::clamp<double>(x0, left, right + 1)));
    const int ix1 = std::min(right, ceil_int(std::clamp<double>(x1, left, right + 1)) - 1);
    const int iy0 = std::max(top, floor_int(std::clamp<double>(y0, top, bottom + 1)));
    const int iy1 = std::min(bottom, ceil_int(std::clamp<double>(y1, top, bottom + 1)) - 1);
    if (ix0 > ix1 || iy0 > iy1 || x1 <= left || x0 >= right + 1 || y1 <= top || y0 >= bottom + 1) return;
    // Inside the corner squares the cover is sampled (8 x 8 points a pixel); elsewhere it is the
    // exact overlap of the pixel with the rectangle.
    auto corner_cover = [&](int ix, int iy, double cx, double cy) {
        constexpr int N = 8;
        int inside = 0;
        for (int j = 0; j < N; ++j) {
            const double py = iy + (j + 0.5) / N;
            if (py < y0 || py > y1) continue;
            for (int i = 0; i < N; ++i) {
                const double px = ix + (i + 0.5) / N;
                if (px < x0 || px > x1) continue;
                // Only the quarter beyond the arc's centre (towards the corner) is cut by the arc.
                const bool beyond_x = (px < cx) == (cx < 0.5 * (x0 + x1)), beyond_y = (py < cy) == (cy < 0.5 * (y0 + y1));
                const double ex = px - cx, ey = py - cy;
                if (!(beyond_x && beyond_y) || ex * ex + ey * ey <= rad * rad) ++inside;
            }
        }
        return static_cast<float>(inside) / (N * N);
    };
    const std::size_t w = static_cast<std::size_t>(clip_.width());
    std::uint8_t* const mask = mask_->data();
    constexpr int CHUNK = 64;
    alignas(16) float columns[CHUNK], coverage[CHUNK];
    note_rows(iy0, iy1);
    for (int c0 = ix0; c0 <= ix1; c0 += CHUNK) {
        const int n = std::min(CHUNK, ix1 - c0 + 1);
        for (int k = 0; k < n; ++k) columns[k] = static_cast<float>(overlap(c0 + k, c0 + k + 1.0, x0, x1));
        for (int iy = iy0; iy <= iy1; ++iy) {
            const auto across = static_cast<float>(overlap(iy, iy + 1.0, y0, y1));
            const bool corner_row = iy < y0 + rad || iy + 1 > y1 - rad;
            for (int k = 0; k < n; ++k) {
                const int ix = c0 + k;
                const bool in_corner = corner_row && (ix < x0 + rad || ix + 1 > x1 - rad);
                if (!in_corner) { coverage[k] = across * columns[k]; continue; }
                const double cx = ix + 0.5 < 0.5 * (x0 + x1) ? x0 + rad : x1 - rad;
                const double cy = iy + 0.5 < 0.5 * (y0 + y1) ? y0 + rad : y1 - rad;
                coverage[k] = corner_cover(ix, iy, cx, cy);
            }
            max_cover(mask + std::size_t(iy - top) * w + (c0 - left), coverage, n);
        }
    }
    for (int iy = iy0; iy <= iy1; ++iy) note(iy, ix0, ix1);
}

void StrokeRaster::add_disc(QPointF centre, double radius) {
    if (!active_ || clip_.isEmpty()) return;
    const double cx = centre.x() * scale_ + to_device_.dx(), cy = centre.y() * scale_ + to_device_.dy();
    const double r = radius * scale_;
    if (!(r > 0.0) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
    const int left = clip_.left(), top = clip_.top();
    const int ix0 = std::max(left, floor_int(cx - r - 1.0)), ix1 = std::min(clip_.right(), ceil_int(cx + r + 1.0));
    const int iy0 = std::max(top, floor_int(cy - r - 1.0)), iy1 = std::min(clip_.bottom(), ceil_int(cy + r + 1.0));
    if (ix0 > ix1 || iy0 > iy1) return;
    const std::size_t w = static_cast<std::size_t>(clip_.width());
    std::uint8_t* const mask = mask_->data();
    note_rows(iy0, iy1);
    for (int iy = iy0; iy <= iy1; ++iy) {
        std::uint8_t* row = mask + std::size_t(iy - top) * w;
        const double ey = iy + 0.5 - cy;
        for (int ix = ix0; ix <= ix1; ++ix) {
            const double ex = ix + 0.5 - cx;
            const double cover = std::clamp(r + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
            const auto v = static_cast<std::uint8_t>(cover * 255.0 + 0.5);
            std::uint8_t& m = row[ix - left];
            if (v > m) m = v;
        }
        note(iy, ix0, ix1);
    }
}

void StrokeRaster::add_rounded_outline(const QRectF& r, double radius, double width) {
    const double rad = std::clamp(radius, 0.0, 0.5 * std::min(r.width(), r.height()));
    // The sides, then each corner's quarter arc in pieces short enough to look round.
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    std::vector<QPointF> path;
    auto arc = [&](double cx, double cy, double from) {
        constexpr int PIECES = 8;
        for (int k = 0; k <= PIECES; ++k) {
            const double a = from + (M_PI / 2) * k / PIECES;
            path.emplace_back(cx + rad * std::cos(a), cy + rad * std::sin(a));
        }
    };
    arc(rt - rad, t + rad, -M_PI / 2);     // top right
    arc(rt - rad, b - rad, 0.0);           // bottom right
    arc(l + rad, b - rad, M_PI / 2);       // bottom left
    arc(l + rad, t + rad, M_PI);           // top left
    path.push_back(path.front());
    for (std::size_t k = 0; k + 1 < path.size(); ++k)
        if (path[k] != path[k + 1]) add_joined_segment(path[k], path[k + 1], width);
}

void StrokeRaster::add_joined_segment(QPointF a, QPointF b, double width) {
    add_segment(a, b, width, false);
    if (!segments_.empty()) segments_.back().ext = std::min(0.5, segments_.back().half);
}

void StrokeRaster::add_box(double x0, double y0, double x1, double y1) {
    // Along x when the box is wider than tall (a horizontal piece), along y otherwise.
    const int axis = (x1 - x0) >= (y1 - y0) ? 0 : 1;
    const double lo = axis == 0 ? y0 : x0, hi = axis == 0 ? y1 : x1;
    const double a = axis == 0 ? x0 : y0, b = axis == 0 ? x1 : y1;
    if (!runs_.empty()) {
        BoxRun& r = runs_.back();
        if (r.axis == axis && r.lo == lo && r.hi == hi) {
            const double last_a = r.pieces[r.pieces.size() - 2], last_b = r.pieces.back();
            const int order = a >= last_b ? 1 : (b <= last_a ? -1 : 0);
            if (order != 0 && (r.order == 0 || r.order == order)) {
                r.order = order;
                r.pieces.push_back(a);
                r.pieces.push_back(b);
                return;
            }
        }
    }
    runs_.push_back({axis, lo, hi, 0, {a, b}});
}

StrokeRaster::RunPixels StrokeRaster::run_pixels(const BoxRun& r) const {
    RunPixels px;
    px.along_x = r.axis == 0;
    const bool along_x = px.along_x;
    // Pixel range along the run (clipped) and across it.
    const int clip_lo = along_x ? clip_.left() : clip_.top(), clip_hi = along_x ? clip_.right() : clip_.bottom();
    const int cross_lo = along_x ? clip_.top() : clip_.left(), cross_hi = along_x ? clip_.bottom() : clip_.right();
    const double a_min = r.order < 0 ? r.pieces[r.pieces.size() - 2] : r.pieces.front();
    const double b_max = r.order < 0 ? r.pieces[1] : r.pieces.back();
    px.p0 = std::max(clip_lo, floor_int(std::clamp<double>(a_min, clip_lo, clip_hi + 1)));
    px.p1_cover = std::min(clip_hi, ceil_int(std::clamp<double>(b_max, clip_lo, clip_hi + 1)) - 1);
    px.q0 = std::max(cross_lo, floor_int(std::clamp<double>(r.lo, cross_lo, cross_hi + 1)));
    const int q1_cover = std::min(cross_hi, ceil_int(std::clamp<double>(r.hi, cross_lo, cross_hi + 1)) - 1);
    // Columns in whole groups of four where the clip allows (those past the box get no cover), so
    // that blending needs no pixel-by-pixel tail.
    px.p1 = along_x ? std::min(clip_hi, px.p0 + ((px.p1_cover - px.p0) | 3)) : px.p1_cover;
    px.q1 = along_x ? q1_cover : std::min(cross_hi, px.q0 + ((q1_cover - px.q0) | 3));
    px.empty = !(px.p0 <= px.p1 && px.q0 <= px.q1 && b_max > clip_lo && a_min < clip_hi + 1 && r.hi > cross_lo &&
                 r.lo < cross_hi + 1);
    return px;
}

void StrokeRaster::cover_runs() {
    if (runs_.empty()) return;
    std::vector<RunPixels> pixels;
    pixels.reserve(runs_.size());
    for (const BoxRun& r : runs_) pixels.push_back(run_pixels(r));
    // Straight into the image when the mask holds nothing of this batch and the runs' pixels do
    // not meet (checked pairwise for the few runs of a grid; more go through the mask).
    constexpr std::size_t MOST_DIRECT = 64;
    bool direct = first_row_ > last_row_ && runs_.size() <= MOST_DIRECT;
    auto box = [](const RunPixels& p) {
        return p.along_x ? QRect(QPoint(p.p0, p.q0), QPoint(p.p1, p.q1)) : QRect(QPoint(p.q0, p.p0), QPoint(p.q1, p.p1));
    };
    for (std::size_t i = 0; direct && i < pixels.size(); ++i)
        for (std::size_t j = i + 1; direct && j < pixels.size(); ++j)
            if (!pixels[i].empty && !pixels[j].empty && box(pixels[i]).intersects(box(pixels[j]))) direct = false;
    for (std::size_t i = 0; i < runs_.size(); ++i)
        if (!pixels[i].empty) cover_run(runs_[i], pixels[i], direct);
    runs_.clear();
}

void StrokeRaster::cover_run(const BoxRun& r, const RunPixels& px, bool direct) {
    const bool along_x = px.along_x;
    const int p0 = px.p0, p1 = px.p1, q0 = px.q0, q1 = px.q1;
    // The pieces do not overlap, so a pixel's cover along the run is the sum of theirs.
    profile_.assign(std::size_t(p1 - p0 + 1), 0.0f);
    for (std::size_t k = 0; k + 1 < r.pieces.size(); k += 2) {
        const double a = r.pieces[k], b = r.pieces[k + 1];
        const int i0 = std::max(p0, floor_int(std::clamp<double>(a, p0, p1 + 1)));
        const int i1 = std::min(px.p1_cover, ceil_int(std::clamp<double>(b, p0, px.p1_cover + 1)) - 1);
        for (int i = i0; i <= i1; ++i) profile_[std::size_t(i - p0)] += static_cast<float>(overlap(i, i + 1.0, a, b));
    }
    const std::size_t w = static_cast<std::size_t>(clip_.width());
    std::uint8_t* const mask = mask_->data();
    constexpr int CHUNK = 64;
    alignas(16) float coverage[CHUNK];
    // Direct: each chunk's cover goes through a zeroed buffer straight into the image.
    alignas(16) std::uint8_t bytes[CHUNK] = {};
    const Blender blender(color_);
    auto put = [&](int row, int x, int n) {
        if (direct) {
            max_cover(bytes, coverage, n);
            blender.run(reinterpret_cast<std::uint32_t*>(bits_ + row * stride_) + x, bytes, n);
        } else {
            max_cover(mask + std::size_t(row - clip_.top()) * w + (x - clip_.left()), coverage, n);
        }
    };
    if (!direct) note_rows(along_x ? q0 : p0, along_x ? q1 : p1);
    if (along_x) {
        // Rows q0..q1, each the profile times the row's share.
        for (int iy = q0; iy <= q1; ++iy) {
            const auto across = static_cast<float>(overlap(iy, iy + 1.0, r.lo, r.hi));
            if (!(across > 0.0f)) continue;
            for (int c0 = 0; c0 <= p1 - p0; c0 += CHUNK) {
                const int n = std::min(CHUNK, p1 - p0 + 1 - c0);
                for (int k = 0; k < n; ++k) coverage[k] = std::min(1.0f, across * profile_[std::size_t(c0 + k)]);
                put(iy, p0 + c0, n);
            }
            if (!direct) note(iy, p0, p1);
        }
        return;
    }
    // Columns q0..q1 (usually a few, their shares taken once), rows p0..p1 each taking its share of
    // the profile.
    const int columns_n = q1 - q0 + 1;
    alignas(16) float columns[CHUNK];
    if (columns_n <= CHUNK)
        for (int k = 0; k < columns_n; ++k) columns[k] = static_cast<float>(overlap(q0 + k, q0 + k + 1.0, r.lo, r.hi));
    for (int iy = p0; iy <= p1; ++iy) {
        const float along = std::min(1.0f, profile_[std::size_t(iy - p0)]);
        if (!(along > 0.0f)) continue;
        if (columns_n <= CHUNK) {
            for (int k = 0; k < columns_n; ++k) coverage[k] = along * columns[k];
            put(iy, q0, columns_n);
            if (!direct) note(iy, q0, q1);
            continue;
        }
        for (int c0 = q0; c0 <= q1; c0 += CHUNK) {
            const int m = std::min(CHUNK, q1 - c0 + 1);
            for (int k = 0; k < m; ++k) coverage[k] = along * static_cast<float>(overlap(c0 + k, c0 + k + 1.0, r.lo, r.hi));
            put(iy, c0, m);
        }
        if (!direct) note(iy, q0, q1);
    }
}

void StrokeRaster::cover_segment(const Segment& seg) {
    const double ax = seg.ax, ay = seg.ay, bx = seg.bx, by = seg.by, half = seg.half, ext = seg.ext;
    const double dx = bx - ax, dy = by - ay;
    // Device coordinates are far below where the squares would overflow (add_segment keeps finite
    // ones only; anything beyond the range of doubles' squares is dropped here).
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(len) || (len == 0.0 && ext == 0.0)) return;  // a flat-capped point covers nothing
    // Axis-aligned pieces (grid dashes, steps) are plain boxes: the cover is the overlap area.
    if (std::abs(dy) <= 1e-12 * len) {
        add_box(std::min(ax, bx) - ext, ay - half, std::max(ax, bx) + ext, ay + half);
        return;
    }
    if (std::abs(dx) <= 1e-12 * len) {
        add_box(ax - half, std::min(ay, by) - ext, ax + half, std::max(ay, by) + ext);
        return;
    }
    const double ux = dx / len, uy = dy / len;
    const double nx = -uy, ny = ux;
    const Footprint foot(ux, uy);  // the same for the normal
    // Rectangle in (t along from a, s across) and the wider one holding every centre it touches.
    const double t_lo = -ext, t_hi = len + ext;
    const double tc_lo = t_lo - foot.half, tc_hi = t_hi + foot.half, sc_lo = -half - foot.half, sc_hi = half + foot.half;
    RowShape shape{static_cast<float>(nx), static_cast<float>(ux), static_cast<float>(half),
                   static_cast<float>(t_lo), static_cast<float>(t_hi), foot.fhalf, foot.knee, foot.inv_a,
                   foot.inv_2ab};
    shape.broadcast();
    const double half_along = 0.5 * (tc_hi - tc_lo), half_across = sc_hi;
    const double mid_t = 0.5 * (tc_lo + tc_hi);
    const double cx = ax + ux * mid_t, cy = ay + uy * mid_t;
    const double ex = std::abs(ux) * half_along + std::abs(nx) * half_across;
    const double ey = std::abs(uy) * half_along + std::abs(ny) * half_across;
    const int left = clip_.left(), right = clip_.right(), top = clip_.top(), bottom = clip_.bottom();
    // Pixels (ix, iy) have their centre at (ix + 0.5, iy + 0.5); rows and columns are cut to the clip
    // before they become ints.
    if (cy + ey < top || cy - ey > bottom + 1 || cx + ex < left || cx - ex > right + 1) return;
    const int y0 = ceil_int(std::max<double>(top, cy - ey - 0.5));
    const int y1 = floor_int(std::min<double>(bottom, cy + ey - 0.5));
    // Along a row at height Y = yc - ay, a pixel centre x - ax = X is reached while
    // sc_lo <= nx X + ny Y <= sc_hi and tc_lo <= ux X + uy Y <= tc_hi: four bounds linear in Y.
    // |nx| and |ux| are above 1e-12 here (nearly axis-aligned pieces went to the box).
    const double inv_nx = 1.0 / nx, inv_ux = 1.0 / ux;
    double s_lo_c = sc_lo * inv_nx, s_hi_c = sc_hi * inv_nx, t_lo_c = tc_lo * inv_ux, t_hi_c = tc_hi * inv_ux;
    if (inv_nx < 0) std::swap(s_lo_c, s_hi_c);
    if (inv_ux < 0) std::swap(t_lo_c, t_hi_c);
    const double s_slope = -ny * inv_nx, t_slope = -uy * inv_ux;
    const double x_min = left + 0.5 - ax, x_max = right + 0.5 - ax;
    // Rows whose every pixel is at least the footprint away from both ends need no cover along.
    const double inner_lo = t_lo + foot.half, inner_hi = t_hi - foot.half;
    note_rows(y0, y1);
    // By value and copied into locals: every store into the byte mask could alias anything the
    // loop reads through a reference, which would be read again on every row.
    const RowWalk walk{ax, ay, nx, ny, ux, uy, s_lo_c, s_hi_c, t_lo_c, t_hi_c, s_slope, t_slope, x_min, x_max,
                       inner_lo, inner_hi, static_cast<std::size_t>(clip_.width()), y0, y1, left, right, top};
    std::uint8_t* const mask = mask_->data();
    RowExtent* const extents = extents_->data();
    // The image rows a segment covers are blended only once the whole batch is covered: ask for
    // them now, so that they are near (in the second-level cache) by then.
    std::uint8_t* const bits = bits_;
    const qsizetype stride = stride_;
    auto warm = [bits, stride](int row, int x) { prefetch_l2(bits + row * stride + 4 * std::size_t(x)); };
    auto rows = [walk, shape, mask, extents, warm]<bool Corners, bool Simple>() {
        const RowWalk k = walk;
        const RowShape sh = shape;
        constexpr int CHUNK = 64;
        auto one_row = [&](int iy) {
            const double Y = iy + 0.5 - k.ay;
            const double xl = std::max({k.s_lo_c + k.s_slope * Y, k.t_lo_c + k.t_slope * Y, k.x_min});
            const double xr = std::min({k.s_hi_c + k.s_slope * Y, k.t_hi_c + k.t_slope * Y, k.x_max});
            if (!(xl <= xr)) return;
            const int ix0 = ceil_int(xl + k.ax - 0.5);
            // Whole groups of four where the clip allows: the pixels past the stroke simply get no cover.
            const int ix1 = std::min(k.right, ix0 + ((floor_int(xr + k.ax - 0.5) - ix0) | 3));
            if (ix0 > ix1) return;
            std::uint8_t* const given = mask + std::size_t(iy - k.top) * k.w - k.left;
            const double s_row = k.ny * Y, t_row = k.uy * Y;
            for (int x0 = ix0; x0 <= ix1; x0 += CHUNK) {
                const int n = std::min(CHUNK, ix1 - x0 + 1);
                const double xc = x0 + 0.5 - k.ax;
                const double s0 = k.nx * xc + s_row, t0 = k.ux * xc + t_row, t1 = t0 + k.ux * (n - 1);
                if constexpr (Simple) {
                    if (std::min(t0, t1) >= k.inner_lo && std::max(t0, t1) <= k.inner_hi) {
                        cover_row<Corners, true, false>(given + x0, n, static_cast<float>(s0), static_cast<float>(t0), sh);
                        continue;
                    }
                }
                cover_row<Corners, Simple, true>(given + x0, n, static_cast<float>(s0), static_cast<float>(t0), sh);
            }
            RowExtent& e = extents[iy - k.top];
            e.lo = std::min(e.lo, ix0);
            e.hi = std::max(e.hi, ix1);
            warm(iy, ix0);
        };
        int iy = k.y0;
#if defined(__SSE2__)
        // Steep strokes cross most rows in at most four pixels: four such rows at a time, a row per
        // lane, in single precision about the segment's start (a few hundred pixels at most, so
        // far below a pixel's 1/1000). Groups where some row is wider, or runs into the clip's
        // right edge, go row by row.
        const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
        const __m128 s_lo_c = _mm_set1_ps(static_cast<float>(k.s_lo_c)), s_hi_c = _mm_set1_ps(static_cast<float>(k.s_hi_c));
        const __m128 t_lo_c = _mm_set1_ps(static_cast<float>(k.t_lo_c)), t_hi_c = _mm_set1_ps(static_cast<float>(k.t_hi_c));
        const __m128 s_slope = _mm_set1_ps(static_cast<float>(k.s_slope)), t_slope = _mm_set1_ps(static_cast<float>(k.t_slope));
        const __m128 x_min = _mm_set1_ps(static_cast<float>(k.x_min)), x_max = _mm_set1_ps(static_cast<float>(k.x_max));
        const __m128 nx = _mm_set1_ps(static_cast<float>(k.nx)), ny = _mm_set1_ps(static_cast<float>(k.ny));
        const __m128 ux = _mm_set1_ps(static_cast<float>(k.ux)), uy = _mm_set1_ps(static_cast<float>(k.uy));
        const __m128 ux3 = _mm_set1_ps(static_cast<float>(3.0 * k.ux));
        const __m128 inner_lo = _mm_set1_ps(static_cast<float>(k.inner_lo)), inner_hi = _mm_set1_ps(static_cast<float>(k.inner_hi));
        // Pixel index i covers x - ax in [i - ax, i + 1 - ax]; its centre is at i + 0.5 - ax.
        const double ax_half = k.ax - 0.5;
        const __m128i three = _mm_set1_epi32(3), right = _mm_set1_epi32(k.right);
        for (; iy + 3 <= k.y1; iy += 4) {
            const __m128 Y = _mm_add_ps(_mm_set1_ps(static_cast<float>(iy + 0.5 - k.ay)), lanes);
            const __m128 xl = _mm_max_ps(_mm_max_ps(_mm_add_ps(s_lo_c, _mm_mul_ps(s_slope, Y)), _mm_add_ps(t_lo_c, _mm_mul_ps(t_slope, Y))), x_min);
            const __m128 xr = _mm_min_ps(_mm_min_ps(_mm_add_ps(s_hi_c, _mm_mul_ps(s_slope, Y)), _mm_add_ps(t_hi_c, _mm_mul_ps(t_slope, Y))), x_max);
            // The first and last pixel of each row: ceil and floor of x + ax - 0.5, which is at least
            // the clip's left edge (not negative) wherever the row is not empty.
            const __m128 pl = _mm_add_ps(xl, _mm_set1_ps(static_cast<float>(ax_half)));
            const __m128 pr = _mm_add_ps(xr, _mm_set1_ps(static_cast<float>(ax_half)));
            const __m128i tl = _mm_cvttps_epi32(pl);
            const __m128i i0 = _mm_sub_epi32(tl, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(tl), pl)));  // +1 where truncated
            const __m128i i1 = _mm_cvttps_epi32(pr);
            const __m128 nonempty = _mm_cmple_ps(xl, xr);
            const __m128i narrow_rows = _mm_cmpgt_epi32(_mm_add_epi32(i0, _mm_set1_epi32(4)), i1);  // i1 - i0 <= 3
            const __m128i inside = _mm_cmpgt_epi32(_mm_add_epi32(right, _mm_set1_epi32(1)), _mm_add_epi32(i0, three));
            const __m128 ok = _mm_and_ps(nonempty, _mm_castsi128_ps(_mm_and_si128(narrow_rows, inside)));
            if (_mm_movemask_ps(ok) != 0xf) {
                for (int r = 0; r < 4; ++r) one_row(iy + r);
                continue;
            }
            // Pixel centres of the first column, then three more a pixel apart.
            const __m128 X = _mm_sub_ps(_mm_cvtepi32_ps(i0), _mm_set1_ps(static_cast<float>(ax_half)));
            const __m128 s0 = _mm_add_ps(_mm_mul_ps(nx, X), _mm_mul_ps(ny, Y));
            const __m128 t0 = _mm_add_ps(_mm_mul_ps(ux, X), _mm_mul_ps(uy, Y));
            __m128 c0, c1, c2, c3;
            auto columns = [&]<bool Along>() {
                c0 = cover4<Corners, Simple, Along>(s0, t0, sh);
                c1 = cover4<Corners, Simple, Along>(_mm_add_ps(s0, nx), _mm_add_ps(t0, ux), sh);
                c2 = cover4<Corners, Simple, Along>(_mm_add_ps(s0, _mm_add_ps(nx, nx)), _mm_add_ps(t0, _mm_add_ps(ux, ux)), sh);
                c3 = cover4<Corners, Simple, Along>(_mm_add_ps(s0, _mm_mul_ps(nx, _mm_set1_ps(3.0f))), _mm_add_ps(t0, ux3), sh);
            };
            bool interior = false;
            if constexpr (Simple) {
                const __m128 t3 = _mm_add_ps(t0, ux3);
                const __m128 in = _mm_and_ps(_mm_cmpge_ps(_mm_min_ps(t0, t3), inner_lo), _mm_cmple_ps(_mm_max_ps(t0, t3), inner_hi));
                interior = _mm_movemask_ps(in) == 0xf;
            }
            if (interior) columns.template operator()<false>();
            else columns.template operator()<true>();
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // now a row per register
            alignas(16) std::int32_t first[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(first), i0);
            const __m128 rows4[4] = {c0, c1, c2, c3};
            for (int r = 0; r < 4; ++r) {
                const int row = iy + r, x0 = first[r];
                std::uint8_t* const given = mask + std::size_t(row - k.top) * k.w + (x0 - k.left);
                // The next group's rows are a mask row further each (a steep stroke hardly moves
                // sideways in four rows): ask for them now, or each waits for memory in turn.
                if (row + 4 <= k.y1) prefetch(given + 4 * k.w);
                max_bytes4(given, cover_bytes(rows4[r]));
                RowExtent& e = extents[row - k.top];
                e.lo = std::min(e.lo, x0);
                e.hi = std::max(e.hi, x0 + 3);
                warm(row, x0);
            }
        }
#endif
        for (; iy <= k.y1; ++iy) one_row(iy);
    };
    const bool simple = half >= foot.half && t_hi - t_lo >= 2.0 * foot.half;
    if (simple) {
        if (foot.corners) rows.template operator()<true, true>();
        else rows.template operator()<false, true>();
    } else {
        if (foot.corners) rows.template operator()<true, false>();
        else rows.template operator()<false, false>();
    }
}

}  // namespace kovra::fig
