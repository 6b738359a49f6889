#include "figure/output/png_writer.h"

// Speed and size of this encoder are what BM_Png300Cropped / BM_Png300EncodeOnly (bench_figure)
// measure against Qt's own writer.
#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "figure/figure_error.h"

namespace kovra::fig {

namespace {

void put_u32(QByteArray& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.append(b, 4);
}

void put_chunk(QByteArray& out, const char type[4], const QByteArray& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(out.constData() + start),
                           static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// Cores this process may run on (a `taskset` narrows them).
int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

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

// Rows [row0, row1) filtered and deflated as raw deflate data ending in a final block; `bits_unused`
// is how many high bits of the last byte are padding, as found by reading the stream back.
struct Strip {
    int row0 = 0, row1 = 0;
    std::vector<unsigned char> deflated;
    std::uint32_t adler = 1;
    std::size_t raw_size = 0;
    bool ok = true;
};

constexpr int DEFLATE_LEVEL = 4;  // on figures within a few per cent of zlib at 6, in less time

void encode_strip(const QImage& img, bool alpha, Strip& s) {
    const int bpp = alpha ? 4 : 3;
    const std::size_t n = static_cast<std::size_t>(img.width()) * bpp;
    const std::size_t rows = static_cast<std::size_t>(s.row1 - s.row0);
    // Kept for the next export: a fresh buffer this size costs more in page faults than its filling.
    thread_local std::vector<unsigned char> raw;
    raw.resize((n + 1) * rows);
    std::vector<unsigned char> prev(n), cur(n);
    RowFilter filter(n, static_cast<std::size_t>(bpp));
    if (s.row0 > 0) row_samples(img, s.row0 - 1, alpha, prev.data());
    for (int y = s.row0; y < s.row1; ++y) {
        row_samples(img, y, alpha, cur.data());
        filter.filter(cur.data(), y > 0 ? prev.data() : nullptr,
                      raw.data() + (n + 1) * static_cast<std::size_t>(y - s.row0));
        std::swap(prev, cur);
    }
    s.raw_size = raw.size();
    s.adler = libdeflate_adler32(1, raw.data(), raw.size());
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(DEFLATE_LEVEL), libdeflate_free_compressor);
    if (!compressor) {
        s.ok = false;
        return;
    }
    s.deflated.resize(libdeflate_deflate_compress_bound(compressor.get(), raw.size()));
    const std::size_t size =
        libdeflate_deflate_compress(compressor.get(), raw.data(), raw.size(), s.deflated.data(), s.deflated.size());
    if (size == 0) s.ok = false;
    s.deflated.resize(size);
}

// Makes the strip's raw deflate data continue into the next strip's: its final block becomes an
// ordinary one, and an empty stored block after it brings the stream to a byte boundary (what a
// sync flush writes). The block headers are found by reading the stream back block by block.
bool make_continuable(std::vector<unsigned char>& data) {
    if (data.empty()) return false;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::vector<unsigned char> sink(1 << 18);
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    // The first block's header starts the stream.
    bool last = data[0] & 1;
    if (last) data[0] &= static_cast<unsigned char>(~1u);
    int ret = Z_OK;
    unsigned unused = 0;
    while (true) {
        z.next_out = sink.data();
        z.avail_out = static_cast<uInt>(sink.size());
        ret = inflate(&z, Z_BLOCK);
        if (ret == Z_STREAM_END) {  // the reader saw the final flag before it was cleared
            unused = static_cast<unsigned>(z.data_type & 7);
            break;
        }
        if (ret != Z_OK) break;
        if (!(z.data_type & 128)) continue;  // output buffer full, the block goes on
        unused = static_cast<unsigned>(z.data_type & 7);
        if (last) {
            ret = Z_STREAM_END;
            break;
        }
        // The next block's header: in the partly used last byte, or the next byte.
        const std::size_t at = static_cast<std::size_t>(z.next_in - data.data());
        if (unused != 0) {
            const auto bit = static_cast<unsigned char>(0x100u >> unused);
            last = data[at - 1] & bit;
            if (last) data[at - 1] &= static_cast<unsigned char>(~bit);
        } else {
            if (at >= data.size()) break;
            last = data[at] & 1;
            if (last) data[at] &= static_cast<unsigned char>(~1u);
        }
    }
    const std::size_t used = static_cast<std::size_t>(z.next_in - data.data());
    inflateEnd(&z);
    if (ret != Z_STREAM_END || used != data.size()) return false;
    // Padding bits cleared, then the empty stored block: 3 header bits (zero), alignment, 00 00 FF FF.
    if (unused) data.back() &= static_cast<unsigned char>(0xFFu >> unused);
    if (unused < 3) data.push_back(0);
    for (const unsigned char b : {0x00, 0x00, 0xFF, 0xFF}) data.push_back(b);
    return true;
}

}  // namespace

QByteArray encode_png(const QImage& source, double dpi, bool keep_alpha, int strip_count) {
    if (source.isNull()) throw FigureError("Imagem vazia");
    const QImage img = source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int h = img.height();
    const int n = strip_count > 0 ? std::min(strip_count, h) : std::max(1, std::min(std::min(usable_cores(), 16), h / 64));
    std::vector<Strip> strips(n);
    for (int i = 0; i < n; ++i) {
        strips[i].row0 = h * i / n;
        strips[i].row1 = h * (i + 1) / n;
    }
    const auto work = [&](int i) {
        encode_strip(img, keep_alpha, strips[i]);
        if (strips[i].ok && i + 1 < n) strips[i].ok = make_continuable(strips[i].deflated);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < n; ++i) workers.emplace_back(work, i);
    work(0);
    for (auto& t : workers) t.join();

    QByteArray idat;
    idat.append(static_cast<char>(0x78));
    idat.append(static_cast<char>(0x5E));  // 32 KB window, default-class compression
    uLong adler = 1;
    for (const auto& s : strips) {
        if (!s.ok) throw FigureError("Falha ao comprimir a imagem PNG");
        idat.append(reinterpret_cast<const char*>(s.deflated.data()), static_cast<qsizetype>(s.deflated.size()));
        adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.raw_size));
    }
    put_u32(idat, static_cast<std::uint32_t>(adler));

    QByteArray out;
    out.reserve(idat.size() + 128);
    out.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    put_u32(ihdr, static_cast<std::uint32_t>(img.width()));
    put_u32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.append(static_cast<char>(8));                      // bit depth
    ihdr.append(static_cast<char>(keep_alpha ? 6 : 2));     // RGBA / RGB
    ihdr.append(static_cast<char>(0));
    ihdr.append(static_cast<char>(0));
    ihdr.append(static_cast<char>(0));
    put_chunk(out, "IHDR", ihdr);
    QByteArray phys;
    const auto ppm = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    put_u32(phys, ppm);
    put_u32(phys, ppm);
    phys.append(static_cast<char>(1));                      // metres
    put_chunk(out, "pHYs", phys);
    put_chunk(out, "IDAT", idat);
    put_chunk(out, "IEND", QByteArray());
    return out;
}

}  // namespace kovra::fig
