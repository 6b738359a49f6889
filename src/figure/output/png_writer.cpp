#include "figure/output/png_writer.h"

// Speed and size of this encoder are what BM_Png300Cropped / BM_Png300EncodeOnly (bench_figure)
// measure against Qt's own writer.
#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "figure/figure_error.h"
#include "figure/output/png_encoding/deflate_encoder.h"
#include "figure/output/png_encoding/parallel_strips.h"
#include "figure/output/png_encoding/row_filter.h"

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
    put_u32(out, libdeflate_crc32(0, out.constData() + start, static_cast<std::size_t>(out.size() - start)));
}

// Cores this process may run on (a `taskset` narrows them).
int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Rows [row0, row1) filtered and deflated; all but the last strip end on a byte boundary, so the
// strips' data joined in order is one deflate stream.
struct Strip {
    int row0 = 0, row1 = 0;
    std::vector<unsigned char> deflated;
    std::uint32_t adler = 1;
    std::size_t raw_size = 0;
};

// Rows are filtered, summed and compressed a few at a time, while they are in the cache.
constexpr std::size_t CHUNK_BYTES = 128 * 1024;
// Larger row buffers are given back after use.
constexpr std::size_t KEPT_RAW_BYTES = std::size_t{32} << 20;

void encode_strip(const QImage& img, bool alpha, bool last, Strip& s) {
    PngRowFilter filter(img, alpha, s.row0);
    const std::size_t n = filter.row_bytes();
    const std::size_t rows = static_cast<std::size_t>(s.row1 - s.row0);
    // Kept for the next export: a fresh buffer this size costs more in page faults than its filling.
    thread_local std::vector<unsigned char> raw;
    raw.resize(n * rows);
    RowDeflater deflater(raw.data(), n, s.deflated);
    const int chunk = static_cast<int>(std::max<std::size_t>(1, CHUNK_BYTES / n));
    std::uint32_t adler = 1;
    for (int y = s.row0; y < s.row1; y += chunk) {
        const int count = std::min(chunk, s.row1 - y);
        unsigned char* at = raw.data() + n * static_cast<std::size_t>(y - s.row0);
        filter.next_rows(count, at);
        adler = libdeflate_adler32(adler, at, n * static_cast<std::size_t>(count));
        deflater.add(n * static_cast<std::size_t>(y + count - s.row0));
    }
    deflater.finish(raw.size(), last);
    s.raw_size = raw.size();
    s.adler = adler;
    if (raw.capacity() > KEPT_RAW_BYTES) std::vector<unsigned char>().swap(raw);
}

}  // namespace

QByteArray encode_png(const QImage& source, double dpi, bool keep_alpha, int strip_count) {
    if (source.isNull()) throw FigureError("Imagem vazia");
    const QImage img = source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int h = img.height();
    // Three strips a core, so that cores busy with other work hold up little; no strip under 64 rows.
    const int cores = std::min(usable_cores(), 16);
    int n = strip_count > 0 ? std::min(strip_count, h) : cores == 1 ? 1 : std::clamp(h / 64, 1, 3 * cores);
    // A strip's rows fit one deflater.
    const std::size_t row_bytes = static_cast<std::size_t>(img.width()) * (keep_alpha ? 4 : 3) + 1;
    const auto max_rows = static_cast<int>(std::max<std::size_t>(1, RowDeflater::LARGEST_INPUT / row_bytes));
    n = std::max(n, (h + max_rows - 1) / max_rows);
    std::vector<Strip> strips(n);
    for (int i = 0; i < n; ++i) {
        strips[i].row0 = h * i / n;
        strips[i].row1 = h * (i + 1) / n;
    }
    run_strips(n, cores, [&](int i) { encode_strip(img, keep_alpha, i + 1 == n, strips[i]); });

    QByteArray idat;
    std::size_t deflated = 0;
    for (const auto& s : strips) deflated += s.deflated.size();
    idat.reserve(static_cast<qsizetype>(deflated + 6));
    idat.append(static_cast<char>(0x78));
    idat.append(static_cast<char>(0x5E));  // 32 KB window, default-class compression
    uLong adler = 1;
    for (const auto& s : strips) {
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
