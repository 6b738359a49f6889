#pragma once
// PNG row filtering (the PNG standard, ISO/IEC 15948, clause 9): each row of samples takes the
// filter that leaves the smallest residuals.
#include <QImage>
#include <memory>

namespace kovra::fig {

// Filtered rows of an image (Format_ARGB32_Premultiplied or Format_RGB32), taken in order: each is
// its filter type byte and its filtered samples, RGBA (unpremultiplied) when `alpha`, RGB otherwise.
class PngRowFilter {
public:
    PngRowFilter(const QImage& image, bool alpha, int first_row);
    ~PngRowFilter();
    PngRowFilter(const PngRowFilter&) = delete;
    PngRowFilter& operator=(const PngRowFilter&) = delete;

    // Bytes of one filtered row.
    std::size_t row_bytes() const;
    // The next `count` rows into `out` (count * row_bytes() bytes).
    void next_rows(int count, unsigned char* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Rows [row0, row1) at once; `out` receives (row1 - row0) * (1 + width * (alpha ? 4 : 3)) bytes.
void filter_png_rows(const QImage& image, bool alpha, int row0, int row1, unsigned char* out);

}  // namespace kovra::fig
