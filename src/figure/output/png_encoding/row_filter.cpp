#include "figure/output/png_encoding/row_filter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace kovra::fig {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// RGB samples of opaque pixels 0..w-1 sixteen bytes (four pixels) at a time with SSSE3's byte
// shuffle (BM_Png300Cropped, bench_figure); returns how many pixels it took. Each store writes
// four bytes past its twelve, which the next store or the caller's tail overwrites.
__attribute__((target("ssse3"))) int rgb_samples_ssse3(const QRgb* in, int w, unsigned char* out) {
    // 0xAARRGGBB is B, G, R, A in memory: R, G, B of each pixel, the alpha bytes dropped.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= w; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(px, order));
    }
    return x;
}

bool has_ssse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}
#endif

// One image row as PNG samples (RGB, or unpremultiplied RGBA).
void row_samples(const QImage& img, int y, bool alpha, unsigned char* out) {
    const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    const int w = img.width();
    if (alpha) {
        for (int x = 0; x < w; ++x) {
            const QRgb u = qUnpremultiply(in[x]);
            out[4 * x] = static_cast<unsigned char>(qRed(u));
            out[4 * x + 1] = static_cast<unsigned char>(qGreen(u));
            out[4 * x + 2] = static_cast<unsigned char>(qBlue(u));
            out[4 * x + 3] = static_cast<unsigned char>(qAlpha(u));
        }
    } else {
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (has_ssse3()) x = rgb_samples_ssse3(in, w, out);
#endif
        if constexpr (std::endian::native == std::endian::little) {
            // 0xAARRGGBB reversed and shifted is R, G, B, 0 in memory: four bytes stored per pixel,
            // the fourth overwritten by the next pixel's.
            for (; x + 1 < w; ++x) {
                const std::uint32_t rgb0 = __builtin_bswap32(in[x]) >> 8;
                std::memcpy(out + 3 * x, &rgb0, 4);
            }
        }
        for (; x < w; ++x) {
            out[3 * x] = static_cast<unsigned char>(qRed(in[x]));
            out[3 * x + 1] = static_cast<unsigned char>(qGreen(in[x]));
            out[3 * x + 2] = static_cast<unsigned char>(qBlue(in[x]));
        }
    }
}

// A filtered byte counts by its distance from zero, read as a signed residual.
inline std::uint16_t cost(unsigned char v) {
    return static_cast<std::uint16_t>(v < 128 ? v : 256 - v);
}

// Paeth's predictor without branches: a, b or c, whichever is closest to a + b - c; in 16-bit
// lanes, which the compiler packs eight to a vector register.
inline std::uint8_t paeth(std::uint8_t a8, std::uint8_t b8, std::uint8_t c8) {
    const std::int16_t a = a8, b = b8, c = c8;
    const auto pa = static_cast<std::int16_t>(b > c ? b - c : c - b), pb = static_cast<std::int16_t>(a > c ? a - c : c - a);
    const auto d = static_cast<std::int16_t>(a + b - 2 * c);
    const auto pc = static_cast<std::int16_t>(d < 0 ? -d : d);
    const std::int16_t bc = pb <= pc ? b : c;
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

// Residual sums of one piece of a row under the four filters. Rows are padded with bpp zero bytes
// in front, so that the first pixel's left and upper-left neighbours read as zero, as the filters
// define them.
struct PieceSums {
    unsigned none = 0, sub = 0, up = 0, paeth = 0;
};

PieceSums piece_sums_plain(const unsigned char* cur, const unsigned char* up, std::size_t s, std::size_t e,
                           std::size_t bpp) {
    // Sums of a piece fit 16 bits (48 * 128), which keeps the vector lanes narrow.
    std::uint16_t none = 0, sub = 0, upc = 0, pae = 0;
    for (std::size_t i = s; i < e; ++i) none += cost(cur[i]);
    for (std::size_t i = s; i < e; ++i) sub += cost(static_cast<unsigned char>(cur[i] - cur[i - bpp]));
    if (up) {
        for (std::size_t i = s; i < e; ++i) upc += cost(static_cast<unsigned char>(cur[i] - up[i]));
        for (std::size_t i = s; i < e; ++i)
            pae += cost(static_cast<unsigned char>(cur[i] - paeth(cur[i - bpp], up[i], up[i - bpp])));
    }
    return {none, sub, upc, pae};
}

#if defined(__SSE2__)
// The same for 16 bytes at a time (BM_Png300Cropped, bench_figure: the sums are most of the
// filters' time on figures full of curves). A residual's cost is min(r, -r) as unsigned bytes,
// summed by psadbw; Paeth's choice is made in 16-bit lanes.
inline __m128i byte_costs(__m128i r) { return _mm_min_epu8(r, _mm_sub_epi8(_mm_setzero_si128(), r)); }

inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
    const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    const __m128i take_c = _mm_cmpgt_epi16(pb, pc);
    const __m128i bc = _mm_or_si128(_mm_and_si128(take_c, c), _mm_andnot_si128(take_c, b));
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    return _mm_or_si128(_mm_and_si128(not_a, bc), _mm_andnot_si128(not_a, a));
}

// Paeth's predictions for 16 bytes.
inline __m128i paeth_bytes(__m128i a, __m128i b, __m128i c) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = paeth16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z));
    const __m128i hi = paeth16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z));
    return _mm_packus_epi16(lo, hi);
}

inline __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline unsigned lanes_sum(__m128i v) {
    return static_cast<unsigned>(_mm_cvtsi128_si32(v) + _mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

template <std::size_t BYTES>
PieceSums piece_sums_sse2(const unsigned char* cur, const unsigned char* up, std::size_t s, std::size_t bpp) {
    const __m128i z = _mm_setzero_si128();
    __m128i none = z, sub = z, upc = z, pae = z;
    for (std::size_t i = s; i < s + BYTES; i += 16) {
        const __m128i x = load(cur + i), a = load(cur + i - bpp);
        none = _mm_add_epi64(none, _mm_sad_epu8(byte_costs(x), z));
        sub = _mm_add_epi64(sub, _mm_sad_epu8(byte_costs(_mm_sub_epi8(x, a)), z));
        if (up) {
            const __m128i b = load(up + i), c = load(up + i - bpp);
            upc = _mm_add_epi64(upc, _mm_sad_epu8(byte_costs(_mm_sub_epi8(x, b)), z));
            pae = _mm_add_epi64(pae, _mm_sad_epu8(byte_costs(_mm_sub_epi8(x, paeth_bytes(a, b, c))), z));
        }
    }
    return {lanes_sum(none), lanes_sum(sub), lanes_sum(upc), lanes_sum(pae)};
}
#endif

// Per-row filter choice: None, Sub, Up or Paeth, whichever leaves the smallest sum of absolute
// residuals. Figures are mostly flat, so a row is taken in pieces: a piece equal to the one above
// (with the pixel before it) leaves zeros under Up and Paeth and repeats the above piece's None and
// Sub sums, which are kept from that row; only the other pieces are summed.
class RowFilter {
public:
    RowFilter(std::size_t n, std::size_t bpp)
        : n_(n), bpp_(bpp), pieces_((n + PIECE - 1) / PIECE), none_(pieces_), sub_(pieces_), same_(pieces_) {}

    // Filters `cur` into out[0] (the filter type) and out[1...]; `up` is the row above, or null for
    // the first row of the image; both have bpp zero bytes in front. Rows come in order: the kept
    // sums are those of the last call's row.
    void filter(const unsigned char* cur, const unsigned char* up, unsigned char* out) {
        const std::size_t n = n_, bpp = bpp_;
        unsigned char* res = out + 1;
        if (up && std::memcmp(cur, up, n) == 0) {  // a repeated row: Up leaves only zeros
            out[0] = 2;
            std::memset(res, 0, n);
            return;
        }
        unsigned none_sum = 0, sub_sum = 0, up_sum = up ? 0 : ~0u, paeth_sum = up ? 0 : ~0u;
        for (std::size_t k = 0; k < pieces_; ++k) {
            const std::size_t s = k * PIECE, e = std::min(n, s + PIECE), from = s < bpp ? 0 : s - bpp;
            same_[k] = up && known_ && std::memcmp(cur + from, up + from, e - from) == 0;
            if (!same_[k]) {
#if defined(__SSE2__)
                const PieceSums sums = e - s == PIECE ? piece_sums_sse2<PIECE>(cur, up, s, bpp)
                                                      : piece_sums_plain(cur, up, s, e, bpp);
#else
                const PieceSums sums = piece_sums_plain(cur, up, s, e, bpp);
#endif
                none_[k] = sums.none, sub_[k] = sums.sub;
                up_sum += sums.up, paeth_sum += sums.paeth;
            }
            none_sum += none_[k];
            sub_sum += sub_[k];
        }
        known_ = true;
        unsigned char type = 0;
        unsigned best = none_sum;
        if (sub_sum < best) type = 1, best = sub_sum;
        if (up_sum < best) type = 2, best = up_sum;
        if (paeth_sum < best) type = 4;
        out[0] = type;
        switch (type) {
            case 0: std::memcpy(res, cur, n); break;
            case 1:
                for (std::size_t i = 0; i < n; ++i) res[i] = static_cast<unsigned char>(cur[i] - cur[i - bpp]);
                break;
            default:
                for (std::size_t k = 0; k < pieces_; ++k) {
                    const std::size_t s = k * PIECE;
                    if (same_[k]) {  // zeros up to the next piece that differs
                        std::size_t j = k;
                        while (j + 1 < pieces_ && same_[j + 1]) ++j;
                        std::memset(res + s, 0, std::min(n, (j + 1) * PIECE) - s);
                        k = j;
                        continue;
                    }
                    const std::size_t e = std::min(n, s + PIECE);
                    if (type == 2) {
                        for (std::size_t i = s; i < e; ++i) res[i] = static_cast<unsigned char>(cur[i] - up[i]);
                        continue;
                    }
                    std::size_t i = s;
#if defined(__SSE2__)
                    for (; i + 16 <= e; i += 16)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(res + i),
                                         _mm_sub_epi8(load(cur + i), paeth_bytes(load(cur + i - bpp), load(up + i),
                                                                                 load(up + i - bpp))));
#endif
                    for (; i < e; ++i)
                        res[i] = static_cast<unsigned char>(cur[i] - paeth(cur[i - bpp], up[i], up[i - bpp]));
                }
                break;
        }
    }

private:
    static constexpr std::size_t PIECE = 48;  // bytes: whole pixels of 3 and of 4 bytes
    std::size_t n_, bpp_, pieces_;
    std::vector<unsigned> none_, sub_;  // per piece, of the last row filtered
    std::vector<char> same_;
    bool known_ = false;
};

}  // namespace

struct PngRowFilter::State {
    static constexpr std::size_t PAD = 16;  // zero bytes in front of each row buffer (at least bpp)

    State(const QImage& image, bool alpha, int first_row)
        : img(image), alpha(alpha), y(first_row), bpp(alpha ? 4 : 3), n(static_cast<std::size_t>(image.width()) * bpp),
          prev_buffer(PAD + n), cur_buffer(PAD + n), filter(n, bpp) {
        if (first_row > 0) row_samples(img, first_row - 1, alpha, prev());
    }
    unsigned char* prev() { return prev_buffer.data() + PAD; }
    unsigned char* cur() { return cur_buffer.data() + PAD; }

    const QImage& img;
    bool alpha;
    int y;
    std::size_t bpp, n;
    std::vector<unsigned char> prev_buffer, cur_buffer;
    RowFilter filter;
};

PngRowFilter::PngRowFilter(const QImage& image, bool alpha, int first_row)
    : state_(std::make_unique<State>(image, alpha, first_row)) {}

PngRowFilter::~PngRowFilter() = default;

std::size_t PngRowFilter::row_bytes() const { return state_->n + 1; }

void PngRowFilter::next_rows(int count, unsigned char* out) {
    State& s = *state_;
    for (int i = 0; i < count; ++i, ++s.y) {
        row_samples(s.img, s.y, s.alpha, s.cur());
        s.filter.filter(s.cur(), s.y > 0 ? s.prev() : nullptr, out + (s.n + 1) * static_cast<std::size_t>(i));
        std::swap(s.prev_buffer, s.cur_buffer);
    }
}

void filter_png_rows(const QImage& img, bool alpha, int row0, int row1, unsigned char* out) {
    PngRowFilter(img, alpha, row0).next_rows(row1 - row0, out);
}

}  // namespace kovra::fig
