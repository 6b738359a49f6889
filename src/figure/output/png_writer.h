#pragma once
// A fast PNG encoder for exported figures: rows filtered and deflated in parallel strips that are
// joined into one zlib stream (each strip ends on a byte-aligned sync flush), so large exports do
// not wait on a single compressor.
#include <QByteArray>
#include <QImage>

namespace kovra::fig {

// PNG bytes of `image` (any format; converted as needed). `keep_alpha`: RGBA output, otherwise
// RGB with the image taken as opaque. `dpi` goes into the pHYs chunk. `level`: zlib 0-9.
QByteArray encode_png(const QImage& image, double dpi, bool keep_alpha, int level = 1);

}  // namespace kovra::fig
