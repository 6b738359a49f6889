#include "figure/output/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

struct Strip {
    int row0 = 0, row1 = 0;
    std::vector<unsigned char> deflated;
    uLong adler = 1;
    std::size_t raw_size = 0;
    bool ok = true;
};

// Filters rows [row0, row1) with the Sub filter and deflates them as raw deflate data.
void encode_strip(const QImage& img, bool alpha, int level, bool last, Strip& s) {
    const int w = img.width(), bpp = alpha ? 4 : 3;
    const std::size_t row_bytes = 1 + static_cast<std::size_t>(w) * bpp;
    std::vector<unsigned char> raw(row_bytes * static_cast<std::size_t>(s.row1 - s.row0));
    for (int y = s.row0; y < s.row1; ++y) {
        unsigned char* out = raw.data() + row_bytes * static_cast<std::size_t>(y - s.row0);
        out[0] = 1;  // Sub
        const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        unsigned char prev[4] = {0, 0, 0, 0};
        for (int x = 0; x < w; ++x) {
            const QRgb p = in[x];
            unsigned char px[4];
            if (alpha) {
                const QRgb u = qUnpremultiply(p);
                px[0] = static_cast<unsigned char>(qRed(u));
                px[1] = static_cast<unsigned char>(qGreen(u));
                px[2] = static_cast<unsigned char>(qBlue(u));
                px[3] = static_cast<unsigned char>(qAlpha(u));
            } else {
                px[0] = static_cast<unsigned char>(qRed(p));
                px[1] = static_cast<unsigned char>(qGreen(p));
                px[2] = static_cast<unsigned char>(qBlue(p));
            }
            for (int c = 0; c < bpp; ++c) {
                out[1 + x * bpp + c] = static_cast<unsigned char>(px[c] - prev[c]);
                prev[c] = px[c];
            }
        }
    }
    s.raw_size = raw.size();
    s.adler = adler32(1L, raw.data(), static_cast<uInt>(raw.size()));
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) { s.ok = false; return; }
    s.deflated.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = s.deflated.data();
    z.avail_out = static_cast<uInt>(s.deflated.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && rc != Z_STREAM_END) || (!last && rc != Z_OK) || z.avail_in != 0) s.ok = false;
    s.deflated.resize(s.deflated.size() - z.avail_out);
    deflateEnd(&z);
}

}  // namespace

QByteArray encode_png(const QImage& source, double dpi, bool keep_alpha, int level) {
    if (source.isNull()) throw FigureError("Imagem vazia");
    const QImage img = source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int h = img.height();
    const int threads = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
    const int n = std::max(1, std::min(threads, h / 64));
    std::vector<Strip> strips(n);
    for (int i = 0; i < n; ++i) {
        strips[i].row0 = h * i / n;
        strips[i].row1 = h * (i + 1) / n;
    }
    std::vector<std::thread> workers;
    for (int i = 1; i < n; ++i)
        workers.emplace_back(encode_strip, std::cref(img), keep_alpha, level, i == n - 1, std::ref(strips[i]));
    encode_strip(img, keep_alpha, level, n == 1, strips[0]);
    for (auto& t : workers) t.join();

    QByteArray idat;
    idat.append(static_cast<char>(0x78));
    idat.append(static_cast<char>(0x01));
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
