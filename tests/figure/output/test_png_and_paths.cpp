// The PNG encoder (per-row filters, deflated in parallel strips joined into one stream), the polyline simplification used
// by the raster fast path, and the strokes written straight into images.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "figure/figure.h"
#include "figure/lines.h"
#include "figure/output/png_writer.h"
#include "figure/raster/stroke_raster.h"

using namespace kovra::fig;

namespace {

// Every pixel of the decoded PNG against the source. Transparent pixels have no colour, and a
// half-transparent one is unpremultiplied to within one step either way.
void expect_same_pixels(const QImage& img, const QByteArray& png, bool alpha) {
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    ASSERT_EQ(back.size(), img.size());
    EXPECT_EQ(back.hasAlphaChannel(), alpha);
    EXPECT_NEAR(back.dotsPerMeterX(), 300 / 0.0254, 1.0);
    EXPECT_NEAR(back.dotsPerMeterY(), 300 / 0.0254, 1.0);
    const QImage a = img.convertToFormat(QImage::Format_ARGB32), b = back.convertToFormat(QImage::Format_ARGB32);
    int wrong = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int tolerance = qAlpha(p) == 255 ? 0 : 1;
            const bool same = (!alpha || qAlpha(p) == qAlpha(q)) &&
                              ((alpha && qAlpha(p) == 0) || (std::abs(qRed(p) - qRed(q)) <= tolerance &&
                                                             std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                                                             std::abs(qBlue(p) - qBlue(q)) <= tolerance));
            wrong += !same;
        }
    EXPECT_EQ(wrong, 0);
}

// Rows of every kind the filters and the compressor meet: flat, repeated, gradients, noise (which
// deflate stores uncompressed), rows that repeat the one above but for a moving mark, and
// half-transparent pixels.
QImage mixed_rows(int w, int h, bool alpha) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int band = (y / 37) % 5;
            const bool on_curve = std::abs(x - (y * 13) % w) < 3;  // a mark moving across repeated rows
            QColor c = band == 0   ? QColor(Qt::white)
                       : band == 1 ? QColor((x * 7) % 256, (y * 3) % 256, (x + y) % 256)
                       : band == 2 ? QColor(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255)
                       : band == 3 ? QColor(30, 60, 90)
                                   : (on_curve ? QColor(200, 40 + x % 50, 10) : QColor(Qt::white));
            if (alpha) c.setAlpha(band == 3 ? 255 : (x % 3 ? 255 : x % 2 ? 0 : 128));
            img.setPixelColor(x, y, c);
        }
    return img;
}

}  // namespace

TEST(PngWriter, RoundTripsWithAnyNumberOfStrips) {
    // Odd sizes; fewer rows than strips; a column; rows longer than the deflate window.
    for (const QSize size : {QSize(517, 389), QSize(1, 1), QSize(3, 5), QSize(1, 300), QSize(11000, 9)})
        for (const bool alpha : {false, true})
            for (const int strips : {1, 2, 3, 7, 8, 0}) {
                SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + (alpha ? " RGBA" : " RGB") +
                             ", strips " + std::to_string(strips));
                const QImage img = mixed_rows(size.width(), size.height(), alpha);
                expect_same_pixels(img, encode_png(img, 300.0, alpha, strips), alpha);
            }
}

TEST(PngWriter, ARenderedFigureComesBackIdenticalAndCompact) {
    Figure fig(6.0, 4.0, 100.0);
    auto ax = fig.add_subplot();
    std::vector<double> x(500), y(500);
    for (int i = 0; i < 500; ++i) x[i] = i * 0.02, y[i] = std::sin(3 * x[i]);
    ax->plot(x, y, {.linewidth = 2.0, .label = "sin"});
    ax->set_title("Figura");
    ax->legend();
    const QImage img = fig.render(3.0);
    for (const int strips : {1, 5}) {
        SCOPED_TRACE(strips);
        const QByteArray png = encode_png(img, 300.0, false, strips);
        expect_same_pixels(img, png, false);
        // No larger than 1.1 times what Qt's writer makes of it at its default level.
        QByteArray qt;
        QBuffer buffer(&qt);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"));
        EXPECT_LE(png.size(), qt.size() * 1.1) << png.size() << " vs " << qt.size();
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

// ---- strokes written straight into the image ------------------------------------------------------

namespace {

struct StrokeCase {
    QPointF a, b;
    double width;
    bool square;
    QColor color;
    double scale;
};

// The same segment through the painter's own stroker and through StrokeRaster, on white.
std::pair<QImage, QImage> both_ways(const StrokeCase& c, QSize size = {64, 64}) {
    QImage mine(size, QImage::Format_ARGB32_Premultiplied), qt(size, QImage::Format_ARGB32_Premultiplied);
    mine.fill(Qt::white);
    qt.fill(Qt::white);
    {
        QPainter p(&mine);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(c.scale, c.scale);
        StrokeRaster raster(p);
        EXPECT_TRUE(raster.handles_width(c.width));
        raster.begin(c.color);
        raster.add_segment(c.a, c.b, c.width, c.square);
    }
    {
        QPainter p(&qt);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(c.scale, c.scale);
        QPen pen(c.color, c.width);
        pen.setCapStyle(c.square ? Qt::SquareCap : Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(c.a, c.b);
    }
    return {mine, qt};
}

int channel_diff(QRgb p, QRgb q) {
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                     std::abs(qAlpha(p) - qAlpha(q))});
}

// Total ink (darkness summed over the image), to compare the amount of colour laid down.
double ink(const QImage& img) {
    double sum = 0.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += 255 - qGray(img.pixel(x, y));
    return sum;
}

}  // namespace

TEST(StrokeRaster, MatchesThePaintersOwnStrokes) {
    const QColor blue(31, 119, 180), grey(0, 0, 0, 128);
    const StrokeCase cases[] = {
        {{10.3, 20.7}, {50.2, 24.1}, 2.7, true, blue, 1.0},    // shallow
        {{30.5, 5.25}, {33.1, 58.6}, 2.7, true, blue, 1.0},    // steep
        {{8.0, 8.0}, {52.0, 52.0}, 2.0, false, blue, 1.0},     // diagonal, flat ends
        {{5.2, 31.4}, {58.9, 31.4}, 1.11, false, grey, 1.0},   // horizontal dash, translucent
        {{40.6, 3.0}, {40.6, 61.0}, 1.11, false, grey, 1.0},   // vertical
        {{4.0, 6.0}, {20.0, 21.0}, 1.3, true, blue, 2.5},      // scaled painter
        {{30.0, 30.0}, {31.0, 30.5}, 3.9, true, grey, 1.0},    // shorter than wide
    };
    for (const auto& c : cases) {
        const auto [mine, qt] = both_ways(c);
        int worst = 0, off = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x) {
                const int d = channel_diff(mine.pixel(x, y), qt.pixel(x, y));
                worst = std::max(worst, d);
                off += d > 8;
            }
        SCOPED_TRACE(testing::Message() << "segment " << c.a.x() << "," << c.a.y() << " - " << c.b.x() << "," << c.b.y()
                                        << " width " << c.width << " scale " << c.scale);
        EXPECT_LE(worst, 40);
        EXPECT_LE(off, 6);
        const double a = ink(mine), b = ink(qt);
        EXPECT_NEAR(a, b, 0.03 * b);
    }
}

TEST(StrokeRaster, PiecesOfOneBatchDoNotDarkenEachOther) {
    const QColor grey(0, 0, 0, 128);
    auto draw = [&](int batches) {
        QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        StrokeRaster raster(p);
        for (int i = 0; i < 2; ++i) {
            if (i == 0 || batches == 2) raster.begin(grey);
            raster.add_segment({5.3, 10.2}, {35.6, 10.9}, 2.5, true);
        }
        raster.end();
        p.end();
        return img;
    };
    const QImage once = draw(1), twice = draw(2);
    // Drawn twice in one batch: each pixel blended once; in two batches: the grey twice over.
    QImage single(40, 20, QImage::Format_ARGB32_Premultiplied);
    single.fill(Qt::white);
    {
        QPainter p(&single);
        p.setRenderHint(QPainter::Antialiasing);
        StrokeRaster raster(p);
        raster.begin(grey);
        raster.add_segment({5.3, 10.2}, {35.6, 10.9}, 2.5, true);
    }
    EXPECT_EQ(once, single);
    EXPECT_LT(ink(single) * 1.3, ink(twice));
}

// Flat-ended pieces of a polyline meeting inside a pixel: the joint must be as dark as the rest
// of the line (no light seam across it), for straight and slightly bent joints.
TEST(StrokeRaster, JointsOfPolylinePiecesShowNoSeam) {
    for (const double bend : {0.0, 0.4}) {
        QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            StrokeRaster raster(p);
            raster.begin(Qt::black);
            raster.add_joined_segment({4.0, 10.5}, {20.5, 10.5}, 1.5);
            raster.add_joined_segment({20.5, 10.5}, {36.0, 10.5 + bend}, 1.5);
        }
        // Row 10 holds the middle of the line: the joint column 20 as dark as its neighbours.
        const int joint = qGray(img.pixel(20, 10)), before = qGray(img.pixel(17, 10));
        EXPECT_LE(joint, before + 8) << bend;
    }
}

// Dashed grid lines go straight into the image when nothing in their batch can share a pixel
// with them, and through the mask otherwise: both ways must give the same pixels, and runs that
// do cross (in one batch) must not darken their crossing.
TEST(StrokeRaster, GridRunsDirectOrThroughTheMaskLookTheSame) {
    const QColor grey(0, 0, 0, 128);
    auto draw = [&](bool with_slant, bool crossing) {
        QImage img(60, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        StrokeRaster raster(p);
        raster.begin(grey);
        for (const double x : {10.3, 30.7})
            for (double y = 2.2; y < 36.0; y += 5.1) raster.add_segment({x, y}, {x, y + 3.4}, 1.1, false);
        if (crossing) raster.add_segment({5.0, 20.4}, {50.0, 20.4}, 1.1, false);
        if (with_slant) raster.add_segment({50.0, 30.0}, {57.0, 37.0}, 1.5, false);
        raster.end();
        p.end();
        return img;
    };
    const QImage direct = draw(false, false), masked = draw(true, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 45; ++x) ASSERT_EQ(direct.pixel(x, y), masked.pixel(x, y)) << x << "," << y;
    // Crossing runs in one batch: the crossing pixel takes the grey once, as strongly as the
    // horizontal line alone gives it there.
    const QImage crossed = draw(false, true);
    EXPECT_EQ(crossed.pixel(10, 20), crossed.pixel(20, 20));
}

// A legend's frame: a translucent rounded area, then its outline in another colour in the next
// batch. Each keeps its own colour and the whole looks like the painter's rounded rectangle.
TEST(StrokeRaster, RoundedFrameMatchesThePainter) {
    const QRectF box(6.3, 5.6, 47.2, 28.9);
    const QColor face(255, 255, 255, 204), edge(204, 204, 204, 204);
    auto draw = [&](bool mine) {
        QImage img(60, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(30, 60, 200));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (mine) {
            StrokeRaster raster(p);
            raster.begin(face);
            raster.add_rounded_rect(box, 3.0);
            raster.begin(edge);
            raster.add_rounded_outline(box, 3.0, 1.11);
        } else {
            p.setBrush(face);
            p.setPen(QPen(edge, 1.11));
            p.drawRoundedRect(box, 3.0, 3.0);
        }
        p.end();
        return img.convertToFormat(QImage::Format_ARGB32);
    };
    const QImage mine = draw(true), qt = draw(false);
    long off = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x) off += channel_diff(mine.pixel(x, y), qt.pixel(x, y)) > 24;
    EXPECT_LT(off, 12);
    EXPECT_LE(channel_diff(mine.pixel(30, 20), qt.pixel(30, 20)), 2);  // the face, not the edge colour
    EXPECT_EQ(mine.pixel(2, 2), qt.pixel(2, 2));                      // outside, and past the corner:
    EXPECT_LE(channel_diff(mine.pixel(6, 5), qt.pixel(6, 5)), 24);    // the rounded-off corner
}

TEST(StrokeRaster, StaysInsideTheClipAndLeavesNoTraceForTheNextDrawing) {
    auto draw = [](bool clip) {
        QImage img(60, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (clip) p.setClipRect(QRect(10, 10, 30, 30));
        StrokeRaster raster(p);
        EXPECT_TRUE(raster.active());
        raster.begin(Qt::red);
        raster.add_segment({0, 0}, {60, 60}, 3.0, true);
        raster.add_segment({0, 25}, {60, 25}, 3.0, false);
        raster.end();
        return img;
    };
    const QImage clipped = draw(true), whole = draw(false), again = draw(false);
    EXPECT_EQ(whole, again);  // the reused coverage mask starts clean every time
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 10 && y < 40;
            EXPECT_EQ(clipped.pixel(x, y), inside ? whole.pixel(x, y) : qRgb(255, 255, 255)) << x << "," << y;
        }
}

TEST(StrokeRaster, LeavesWhatItCannotReproduceToThePainter) {
    auto active_with = [](const std::function<void(QPainter&)>& setup, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
        QImage img(20, 20, format);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        setup(p);
        return StrokeRaster(p).active();
    };
    EXPECT_TRUE(active_with([](QPainter&) {}));
    EXPECT_TRUE(active_with([](QPainter& p) { p.translate(3.5, 2); p.scale(2, 2); }));
    EXPECT_TRUE(active_with([](QPainter&) {}, QImage::Format_RGB32));
    EXPECT_FALSE(active_with([](QPainter&) {}, QImage::Format_ARGB32));
    EXPECT_FALSE(active_with([](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }));
    EXPECT_FALSE(active_with([](QPainter& p) { p.rotate(10); }));
    EXPECT_FALSE(active_with([](QPainter& p) { p.scale(1, 2); }));
    EXPECT_FALSE(active_with([](QPainter& p) { p.setOpacity(0.5); }));
    EXPECT_FALSE(active_with([](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }));
    EXPECT_FALSE(active_with([](QPainter& p) {
        QPainterPath round;
        round.addEllipse(QRectF(2, 2, 15, 15));
        p.setClipPath(round);
    }));
    QPicture picture;
    QPainter p(&picture);
    EXPECT_FALSE(StrokeRaster(p).active());
    // Hairlines are the painter's too.
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter q(&img);
    q.setRenderHint(QPainter::Antialiasing);
    StrokeRaster raster(q);
    EXPECT_FALSE(raster.handles_width(1.0));
    EXPECT_TRUE(raster.handles_width(1.1));
}

TEST(StrokeRaster, FigureLooksTheSameAsThroughThePainter) {
    // The same figure on an image the fast paths take and on one only the painter can draw on.
    Figure fig(6, 4, 100);
    auto ax = fig.add_subplot();
    std::vector<double> x(1500), y1(1500), y2(1500);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = -8.0 + 16.0 * i / (x.size() - 1);
        y1[i] = std::sin(3 * x[i]);
        y2[i] = std::cos(x[i]) * 0.8;
    }
    ax->plot(x, y1, {.linewidth = 1.95, .label = "a"});
    ax->plot(x, y2, {.linewidth = 2.5, .label = "b"});
    ax->grid(true, {.linestyle = "--", .alpha = 0.5, .color = "black"});
    ax->legend();
    QImage fast(600, 400, QImage::Format_ARGB32_Premultiplied), plain(600, 400, QImage::Format_ARGB32);
    for (QImage* img : {&fast, &plain}) {
        img->fill(Qt::transparent);
        QPainter p(img);
        fig.draw(p);
    }
    const QImage a = fast.convertToFormat(QImage::Format_ARGB32);
    long off = 0;
    double total = 0.0;
    for (int yy = 0; yy < a.height(); ++yy)
        for (int xx = 0; xx < a.width(); ++xx) {
            const int d = channel_diff(a.pixel(xx, yy), plain.pixel(xx, yy));
            total += d;
            off += d >= 32;
        }
    EXPECT_LT(total / (a.width() * a.height()), 1.0);
    EXPECT_LT(off, a.width() * a.height() / 100);
}

TEST(LineJoins, SharpPeaksMatchThePaintersRoundJoins) {
    // A zigzag with sharp peaks, as wide as a 300 dpi export draws the usual curves (8 pixels,
    // through the painter) and as the screen does (3 pixels, straight into the image): against the
    // painter's own stroke of the same points with round joins and square ends, no pixel may differ
    // by much (square corners at the peaks stood out by up to half the width). The one pixel in
    // the crotch of a very sharp V, which two pieces cover in part each, may show lighter.
    for (const double width_px : {8.0, 3.0}) {
        SCOPED_TRACE(width_px);
        const auto render = [&](bool mine) {
            Figure fig(4, 3, 100);
            auto ax = fig.add_subplot();
            ax->set_xlim(-1, 11);
            ax->set_ylim(-1.5, 1.5);
            ax->set_axis_on(false);
            std::vector<double> x, y;
            for (int i = 0; i <= 10; ++i) x.push_back(i), y.push_back(i % 2 ? 1.0 : -1.0);
            auto line = ax->plot(x, y, {.color = "#1f77b4", .linewidth = width_px * 72.0 / 100.0});
            QImage img = fig.render();
            if (!mine) {
                line->set_visible(false);
                const auto runs = line->drawn_runs();
                img = fig.render();
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                QPen pen(QColor("#1f77b4"), width_px);
                pen.setJoinStyle(Qt::RoundJoin);
                pen.setCapStyle(Qt::SquareCap);
                p.setPen(pen);
                for (const auto& r : runs) p.drawPolyline(r.data(), static_cast<int>(r.size()));
            }
            return img;
        };
        const QImage mine = render(true), plain = render(false);
        int far_off = 0;
        for (int yy = 0; yy < mine.height(); ++yy)
            for (int xx = 0; xx < mine.width(); ++xx) far_off += channel_diff(mine.pixel(xx, yy), plain.pixel(xx, yy)) > 96;
        EXPECT_LE(far_off, 10);
    }
}

// A translucent jagged curve straight into the image, against the painter's own stroke of the
// same curve (a picture replayed on the image), on white.
TEST(StrokeRaster, TranslucentCurveMatchesThePaintersStroke) {
    std::vector<double> x, y;
    for (int i = 0; i < 400; ++i) {
        x.push_back(i);
        y.push_back(std::sin(i * 0.05) + 0.3 * std::sin(i * 12.9898));
    }
    auto render = [&](bool through_picture) {
        Figure figure(4, 3, 100);
        auto ax = figure.add_subplot();
        ax->set_axis_on(false);
        LineOptions o;
        o.color = "#e91e63";
        o.linewidth = 2.6;
        o.alpha = 0.9;
        ax->plot(x, y, o);
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        if (through_picture) {
            QPicture picture;
            {
                QPainter p(&picture);
                p.setRenderHint(QPainter::Antialiasing);
                figure.draw(p);
            }
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            picture.play(&p);
        } else {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            figure.draw(p);
        }
        return img;
    };
    const QImage mine = render(false), qt = render(true);
    const double a = ink(mine), b = ink(qt);
    ASSERT_GT(b, 0.0);
    EXPECT_NEAR(a, b, 0.04 * b);
    int off = 0;
    for (int r = 0; r < mine.height(); ++r)
        for (int c = 0; c < mine.width(); ++c) off += channel_diff(mine.pixel(c, r), qt.pixel(c, r)) > 60;
    EXPECT_LE(off, 0.01 * mine.width() * mine.height());
}
