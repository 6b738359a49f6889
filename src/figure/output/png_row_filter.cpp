#include "figure/output/png_row_filter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kovra::fig {

namespace {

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

// Per-row filter choice: None, Sub, Up or Paeth, whichever leaves the smallest sum of absolute
// residuals. Figures are mostly flat, so a row is taken in pieces: a piece equal to the one above
// (with the pixel before it) leaves zeros under Up and Paeth and repeats the above piece's None and
// Sub sums, which are kept from that row; only the other pieces are summed.
class RowFilter {
public:
    RowFilter(std::size_t n, std::size_t bpp)
        : n_(n), bpp_(bpp), pieces_((n + PIECE - 1) / PIECE), none_(pieces_), sub_(pieces_), same_(pieces_) {}

    // Filters `cur` into out[0] (the filter type) and out[1...]; `up` is the row above, or null for
    // the first row of the image. Rows come in order: the kept sums are those of the last call's row.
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
                // Sums of a piece fit 16 bits (48 * 128), which keeps the vector lanes narrow.
                std::uint16_t none = 0, sub = 0, upc = 0, pae = 0;
                for (std::size_t i = s; i < e; ++i) none += cost(cur[i]);
                for (std::size_t i = s; i < std::min(e, bpp); ++i) sub += cost(cur[i]);
                for (std::size_t i = std::max(s, bpp); i < e; ++i)
                    sub += cost(static_cast<unsigned char>(cur[i] - cur[i - bpp]));
                if (up) {
                    for (std::size_t i = s; i < e; ++i) upc += cost(static_cast<unsigned char>(cur[i] - up[i]));
                    // Paeth's first pixel predicts from above only, as Up does.
                    for (std::size_t i = s; i < std::min(e, bpp); ++i)
                        pae += cost(static_cast<unsigned char>(cur[i] - up[i]));
                    for (std::size_t i = std::max(s, bpp); i < e; ++i)
                        pae += cost(static_cast<unsigned char>(cur[i] - paeth(cur[i - bpp], up[i], up[i - bpp])));
                }
                none_[k] = none, sub_[k] = sub;
                up_sum += upc, paeth_sum += pae;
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
                for (std::size_t i = 0; i < std::min(n, bpp); ++i) res[i] = cur[i];
                for (std::size_t i = bpp; i < n; ++i) res[i] = static_cast<unsigned char>(cur[i] - cur[i - bpp]);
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
                    } else {
                        for (std::size_t i = s; i < std::min(e, bpp); ++i)
                            res[i] = static_cast<unsigned char>(cur[i] - up[i]);
                        for (std::size_t i = std::max(s, bpp); i < e; ++i)
                            res[i] = static_cast<unsigned char>(cur[i] - paeth(cur[i - bpp], up[i], up[i - bpp]));
                    }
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
    State(const QImage& image, bool alpha, int first_row)
        : img(image), alpha(alpha), y(first_row), bpp(alpha ? 4 : 3), n(static_cast<std::size_t>(image.width()) * bpp),
          prev(n), cur(n), filter(n, bpp) {
        if (first_row > 0) row_samples(img, first_row - 1, alpha, prev.data());
    }
    const QImage& img;
    bool alpha;
    int y;
    std::size_t bpp, n;
    std::vector<unsigned char> prev, cur;
    RowFilter filter;
};

PngRowFilter::PngRowFilter(const QImage& image, bool alpha, int first_row)
    : state_(std::make_unique<State>(image, alpha, first_row)) {}

PngRowFilter::~PngRowFilter() = default;

std::size_t PngRowFilter::row_bytes() const { return state_->n + 1; }

void PngRowFilter::next_rows(int count, unsigned char* out) {
    State& s = *state_;
    for (int i = 0; i < count; ++i, ++s.y) {
        row_samples(s.img, s.y, s.alpha, s.cur.data());
        s.filter.filter(s.cur.data(), s.y > 0 ? s.prev.data() : nullptr, out + (s.n + 1) * static_cast<std::size_t>(i));
        std::swap(s.prev, s.cur);
    }
}

void filter_png_rows(const QImage& img, bool alpha, int row0, int row1, unsigned char* out) {
    PngRowFilter(img, alpha, row0).next_rows(row1 - row0, out);
}

}  // namespace kovra::fig
