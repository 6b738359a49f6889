#pragma once
// PNG row filtering (PNG specification, section 9): each row of samples takes the filter that
// leaves the smallest residuals.
#include <QImage>

namespace kovra::fig {

// Rows [row0, row1) of `image` (Format_ARGB32_Premultiplied or Format_RGB32) as PNG filtered rows:
// each is its filter type byte and its filtered samples, RGBA (unpremultiplied) when `alpha`,
// RGB otherwise. `out` receives (row1 - row0) * (1 + width * (alpha ? 4 : 3)) bytes.
void filter_png_rows(const QImage& image, bool alpha, int row0, int row1, unsigned char* out);

}  // namespace kovra::fig
