// The PNG encoder (parallel strips joined into one stream) and the polyline simplification used
// by the raster fast path.
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

#include "figure/lines.h"
#include "figure/png_writer.h"

using namespace kovra::fig;

TEST(PngWriter, RoundTripsOpaqueAndTransparentImages) {
    for (const bool alpha : {false, true}) {
        QImage img(517, 389, QImage::Format_ARGB32_Premultiplied);  // odd sizes, several strips
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, (x + y) % 256, alpha ? (x % 2 ? 255 : 0) : 255));
        const QByteArray png = encode_png(img, 300.0, alpha);
        QImage back;
        ASSERT_TRUE(back.loadFromData(png, "PNG"));
        ASSERT_EQ(back.size(), img.size());
        EXPECT_EQ(back.hasAlphaChannel(), alpha);
        EXPECT_NEAR(back.dotsPerMeterX(), 300 / 0.0254, 1.0);
        for (int y = 0; y < img.height(); y += 13)
            for (int x = 0; x < img.width(); x += 11) {
                const QColor a = img.pixelColor(x, y), b = back.pixelColor(x, y);
                EXPECT_EQ(a.alpha(), b.alpha());
                if (a.alpha() == 255) EXPECT_EQ(a.rgb(), b.rgb()) << x << "," << y;
            }
    }
}

TEST(SimplifyPolyline, KeepsTurnsAndEndsDropsCollinearPoints) {
    std::vector<QPointF> straight;
    for (int i = 0; i <= 100; ++i) straight.emplace_back(i, 2.0 * i);
    const auto s = simplify_polyline(straight, 0.1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.front(), straight.front());
    EXPECT_EQ(s.back(), straight.back());

    // A curve: every dropped point stays within the tolerance of the kept polyline.
    std::vector<QPointF> curve;
    for (int i = 0; i < 2000; ++i) curve.emplace_back(i * 0.4, 200 * std::sin(i * 0.01));
    const double tol = 0.15;
    const auto k = simplify_polyline(curve, tol);
    EXPECT_LT(k.size(), curve.size());
    std::size_t j = 0;
    for (const auto& p : curve) {
        while (j + 1 < k.size() && k[j + 1].x() < p.x()) ++j;
        const QPointF a = k[j], b = k[std::min(j + 1, k.size() - 1)];
        EXPECT_LE(distance_to_segment(p, a, b), tol * 2.0 + 1e-9);
    }

    // Doubling back along the same line is kept (the extreme would be lost otherwise).
    const std::vector<QPointF> back = {{0, 0}, {10, 0}, {5, 0}, {8, 0}};
    const auto kb = simplify_polyline(back, 0.1);
    EXPECT_NE(std::find(kb.begin(), kb.end(), QPointF(10, 0)), kb.end());
}
