// PNG row filters against a plain reading of the PNG standard: each row takes None, Sub, Up
// or Paeth, whichever leaves the smallest sum of absolute residuals (read as signed bytes), the
// first of them on a tie.
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "figure/figure.h"
#include "figure/output/png_encoding/row_filter.h"

using namespace kovra::fig;

namespace {

// Picks whichever of left (a), above (b) and above-left (c) lies nearest to a + b - c. With a =
// 50, b = 60, c = 40 the estimate is 70, the distances are 20, 10 and 30, and b wins. Ties go to
// a, then b, then c; another order would give other bytes.
int paeth_predictor(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filtered rows as the standard describes them, one row at a time over whole rows.
std::vector<unsigned char> plain_filter(const QImage& img, bool alpha) {
    const int bpp = alpha ? 4 : 3, w = img.width();
    const std::size_t n = static_cast<std::size_t>(w) * bpp;
    // The row above the first one counts as all zeros.
    std::vector<unsigned char> out, prev(n, 0), cur(n);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < w; ++x) {
            // PNG stores colour not multiplied by alpha, so the RGBA case undoes the
            // premultiplication; the RGB case takes the stored colour as it is.
            const QRgb p = alpha ? qUnpremultiply(img.pixel(x, y)) : img.pixel(x, y);
            const unsigned char s[4] = {static_cast<unsigned char>(qRed(p)), static_cast<unsigned char>(qGreen(p)),
                                        static_cast<unsigned char>(qBlue(p)), static_cast<unsigned char>(qAlpha(p))};
            for (int k = 0; k < bpp; ++k) cur[static_cast<std::size_t>(x * bpp + k)] = s[k];
        }
        const bool first = y == 0;
        std::vector<unsigned char> res[5];
        for (int type = 0; type < 5; ++type) {
            res[type].resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                // The left neighbour is the same channel one pixel back, hence bpp bytes; the
                // first pixel of a row has none and uses 0.
                const int a = i >= static_cast<std::size_t>(bpp) ? cur[i - bpp] : 0, b = prev[i],
                          c = i >= static_cast<std::size_t>(bpp) ? prev[i - bpp] : 0;
                const int predicted = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : paeth_predictor(a, b, c);
                // Residuals wrap modulo 256: 5 - 10 is stored as 251, which the sum below counts
                // as 5.
                res[type][i] = static_cast<unsigned char>(cur[i] - predicted);
            }
        }
        int best = 0;
        long best_sum = -1;
        for (const int type : {0, 1, 2, 4}) {  // Average is not among the choices
            // Over a row of zeros Up equals None and Paeth equals Sub, so both could only tie with
            // an earlier type; skipping them changes no choice.
            if (first && (type == 2 || type == 4)) continue;
            long sum = 0;
            for (const unsigned char v : res[type]) sum += v < 128 ? v : 256 - v;
            // Strictly smaller, so the earlier type keeps a tie; -1 marks that no type has been
            // summed yet.
            if (best_sum < 0 || sum < best_sum) best = type, best_sum = sum;
        }
        // Each output row is its filter type followed by n residuals: 1 + 97 * 3 = 292 bytes for
        // the RGB noise image.
        out.push_back(static_cast<unsigned char>(best));
        out.insert(out.end(), res[best].begin(), res[best].end());
        // Prediction works from the unfiltered bytes, so the raw row is kept, not its residuals.
        prev = cur;
    }
    return out;
}

QImage noisy_figure() {
    Figure fig(5.0, 3.5, 100.0);
    auto ax = fig.add_subplot();
    std::vector<double> x(300), y(300);
    for (int i = 0; i < 300; ++i) x[i] = i * 0.03, y[i] = std::sin(4 * x[i]) + 0.2 * std::sin(37 * x[i]);
    ax->plot(x, y, {.linewidth = 2.0, .label = "sinal"});
    ax->grid(true, {.linestyle = "--", .alpha = 0.5, .color = "black"});
    ax->set_title("Filtros de linha");
    ax->legend();
    return fig.render(1.5);
}

}  // namespace

TEST(PngRowFilter, ChoosesAndAppliesFiltersAsThePlainReadingDoes) {
    std::mt19937 gen(9);
    QImage noise(97, 31, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            // Bands of noise, flat colour, gradients and half-transparent pixels.
            const int band = y / 6;
            // Only rows 18 to 23 get random alpha; rows 24 to 30 (bands 4 and 5) share that band's
            // colour rule but stay opaque.
            const int a = band == 3 ? static_cast<int>(gen() % 256) : 255;
            const QColor c = band == 0   ? QColor(gen() % 256, gen() % 256, gen() % 256, a)
                             : band == 1 ? QColor(200, 30, 90, a)
                             : band == 2 ? QColor((x * 9) % 256, (y * 17) % 256, (x * y) % 256, a)
                                         : QColor(gen() % 4 ? 255 : 10, 255, 255, a);
            noise.setPixelColor(x, y, c);
        }
    const QImage figure = noisy_figure().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const QImage* img : {static_cast<const QImage*>(&noise), &figure})
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << img->width() << "x" << img->height() << (alpha ? " RGBA" : " RGB"));
            const std::vector<unsigned char> plain = plain_filter(*img, alpha);
            std::vector<unsigned char> mine(plain.size());
            filter_png_rows(*img, alpha, 0, img->height(), mine.data());
            ASSERT_EQ(mine.size(), plain.size());
            // Includes the filter byte, so byte 0 in a failure message means a different filter
            // was chosen, not a wrong residual.
            const std::size_t row = plain.size() / static_cast<std::size_t>(img->height());
            for (std::size_t i = 0; i < plain.size(); ++i)
                ASSERT_EQ(mine[i], plain[i]) << "row " << i / row << ", byte " << i % row;
            // Rows taken in pieces from any first row come out the same.
            PngRowFilter pieces(*img, alpha, 5);
            // Starting at row 5 still needs row 4 as the row above, though row 4 itself is not put
            // out.
            std::vector<unsigned char> rest(plain.size() - 5 * row);
            pieces.next_rows(3, rest.data());
            // The second call carries on at row 8, with row 7 as the one above. For 31 rows that
            // is 3 + 23 = 26, just what rest holds; the image must have at least 8 rows.
            pieces.next_rows(img->height() - 8, rest.data() + 3 * row);
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), plain.begin() + static_cast<std::ptrdiff_t>(5 * row)));
        }
}
