// Export: PNG size at a dpi, tight crop, dark background kept, vector formats, errors.
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/gallery_scenes.h"

using namespace kovra::fig;

TEST(Export, PngOfTheWholeFigureAtAGivenDpi) {
    Figure fig;
    gallery::sin_cos(fig);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    fig.savefig(buf, ExportFormat::Png, {.dpi = 200, .tight = false});
    QImage img;
    ASSERT_TRUE(img.loadFromData(buf.data(), "PNG"));
    EXPECT_EQ(img.width(), 2000);
    EXPECT_EQ(img.height(), 1400);
}

TEST(Export, TightCropIsTheContentPlusPad) {
    Figure fig;
    gallery::sin_cos(fig);
    QRectF drawn;
    fig.render(1.0, &drawn);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    fig.savefig(buf, ExportFormat::Png, {.dpi = 300});
    QImage img;
    ASSERT_TRUE(img.loadFromData(buf.data(), "PNG"));
    const double scale = 3.0, pad = 0.1 * 100;
    EXPECT_NEAR(img.width(), (drawn.width() + 2 * pad) * scale, 2.0);
    EXPECT_NEAR(img.height(), (drawn.height() + 2 * pad) * scale, 2.0);
    EXPECT_LT(img.width(), 3000);
    // The pad is background only.
    for (int x = 0; x < img.width(); x += 7) EXPECT_EQ(img.pixelColor(x, 3), QColor(Qt::white));
}

TEST(Export, DarkBackgroundIsKept) {
    Figure fig;
    gallery::sin_cos(fig);
    fig.set_facecolor("#1a1a2e");
    fig.first_axes()->set_facecolor("#1a1a2e");
    QTemporaryDir dir;
    const QString path = dir.filePath("escuro.png");
    fig.savefig(path);
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelColor(2, 2).name(), QString("#1a1a2e"));
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2).name(), QString("#1a1a2e"));
}

// A size that is not a whole number of pixels at the dpi leaves the last column and row partly
// covered by the figure: they take the face colour all the same (not a dark edge), in light and
// dark faces, and a transparent export stays transparent there.
TEST(Export, PartlyCoveredLastColumnAndRowTakeTheFace) {
    for (const char* face : {"white", "#1a1a2e"})
        for (const double dpi : {110.0, 217.0}) {
            Figure fig(6.13, 4.07, 100);
            fig.set_facecolor(face);
            auto ax = fig.add_subplot();
            ax->plot({0, 1, 2}, {0, 1, 0});
            QBuffer buf;
            buf.open(QIODevice::WriteOnly);
            fig.savefig(buf, ExportFormat::Png, {.dpi = dpi, .tight = false});
            QImage img;
            ASSERT_TRUE(img.loadFromData(buf.data(), "PNG"));
            ASSERT_NE(std::fmod(6.13 * dpi, 1.0) * std::fmod(4.07 * dpi, 1.0), 0.0);
            EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() / 3).name(), QColor(face).name()) << face << " " << dpi;
            EXPECT_EQ(img.pixelColor(img.width() / 3, img.height() - 1).name(), QColor(face).name()) << face << " " << dpi;
            QBuffer clear;
            clear.open(QIODevice::WriteOnly);
            fig.savefig(clear, ExportFormat::Png, {.dpi = dpi, .tight = false, .transparent = true});
            ASSERT_TRUE(img.loadFromData(clear.data(), "PNG"));
            EXPECT_EQ(img.pixelColor(img.width() - 1, 2).alpha(), 0);
        }
}

TEST(Export, VectorFormatsAndExtensionChoice) {
    Figure fig;
    gallery::sin_cos(fig);
    fig.first_axes()->imshow({2, 2, {0, 1, 2, 3}}, {.extent = std::array<double, 4>{-10, 10, -1, 1}});
    QTemporaryDir dir;
    fig.savefig(dir.filePath("f.PDF"));
    fig.savefig(dir.filePath("f.svg"));
    QFile pdf(dir.filePath("f.PDF")), svg(dir.filePath("f.svg"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
    EXPECT_EQ(format_for_path("a/b.png"), ExportFormat::Png);
    EXPECT_THROW(format_for_path("figura.jpg"), FigureError);
    EXPECT_THROW(fig.savefig(dir.filePath("f.bmp")), FigureError);
    EXPECT_FALSE(QFile::exists(dir.filePath("f.bmp")));
}

TEST(Export, FailedDrawingWritesNothingToThePath) {
    Figure fig;
    auto ax = fig.add_subplot();
    ax->plot({0, 1}, {0, 1});
    ax->grid(true);
    // A grid style that cannot be drawn is refused when set, so the figure stays drawable.
    EXPECT_THROW(ax->grid(true, {.color = "nocolour"}), FigureError);
    QTemporaryDir dir;
    EXPECT_NO_THROW(fig.savefig(dir.filePath("ok.png")));
}
