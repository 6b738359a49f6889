#pragma once
// A fast PNG encoder for exported figures: each row takes the filter that leaves the smallest
// residuals, and the rows are deflated (png_encoding/, made for them) in parallel strips that are joined
// into one zlib stream (each strip but the last ends on a byte-aligned empty stored block), so large
// exports do not wait on a single compressor.
#include <QByteArray>
#include <QImage>

namespace kovra::fig {

// PNG bytes of `image` (any format; converted as needed). `keep_alpha`: RGBA output, otherwise
// RGB with the image taken as opaque. `dpi` goes into the pHYs chunk. `strips`: how many pieces
// are compressed side by side (0: three per usable core, of at most 16, each of at least 64 rows;
// one on a single core).
QByteArray encode_png(const QImage& image, double dpi, bool keep_alpha, int strips = 0);

}  // namespace kovra::fig
