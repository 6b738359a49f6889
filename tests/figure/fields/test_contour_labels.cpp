// Labelled contour lines: labels filled from glyph outlines, the pixel layout kept between redraws.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "figure/artist.h"
#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/raster/parallel_bands.h"
#include "figure/raster/raster_target.h"
#include "figure/raster/text_outline.h"
#include "figure/gallery_scenes.h"

namespace kovra::fig {
namespace {

using gallery::wave_data;

QFont label_font(const QImage& device, double size_pt = 9.0) {
    RenderContext ctx;
    ctx.dpi = 100.0;
    ctx.font_scale = 100.0 / device.logicalDpiY();
    return QFont(ctx.font(size_pt), &device);
}

// The same outline filled by the painter: coverage within a few levels of ours, pixel by pixel.
TEST(TextOutlineFill, MatchesThePainterFillingTheSameOutlineAtAnyAngle) {
    QImage probe(10, 10, QImage::Format_ARGB32_Premultiplied);
    const TextOutlines outlines(label_font(probe, 24.0));
    const auto glyphs = outlines.get(QStringLiteral("\u22120.95"), QPointF(-30, 8), 0.05);
    const Outline& o = *glyphs;
    ASSERT_GE(o.ends.size(), 5u);  // minus, 0 (two contours), dot, 9 (two), 5
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    std::uint32_t begin = 0;
    for (const std::uint32_t end : o.ends) {
        path.addPolygon(QPolygonF(QList<QPointF>(o.points.begin() + begin, o.points.begin() + end)));
        path.closeSubpath();
        begin = end;
    }
    for (const double angle : {0.0, 27.0, -63.5, 90.0}) {
        SCOPED_TRACE(angle);
        QTransform t;
        t.translate(60.3, 40.7);
        t.rotate(angle);
        QImage ours(120, 80, QImage::Format_ARGB32_Premultiplied), theirs = ours;
        ours.fill(Qt::transparent);
        theirs.fill(Qt::transparent);
        {
            QPainter p(&ours);
            const auto target = raster_target(p);
            ASSERT_TRUE(target.has_value());
            fill_outline(*target, o, t, qRgba(0, 0, 0, 255));
        }
        {
            QPainter p(&theirs);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(t);
            p.fillPath(path, Qt::black);
        }
        long sum_ours = 0, sum_theirs = 0;
        int worst = 0;
        const QRect bounds = outline_pixels(o, t);
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const int a = qAlpha(ours.pixel(x, y)), b = qAlpha(theirs.pixel(x, y));
                if (a > 0) {
                    EXPECT_TRUE(bounds.contains(x, y)) << x << "," << y;
                }
                sum_ours += a, sum_theirs += b;
                worst = std::max(worst, std::abs(a - b));
            }
        EXPECT_GT(sum_theirs, 255 * 150);  // the text is there
        EXPECT_NEAR(double(sum_ours), double(sum_theirs), 0.01 * double(sum_theirs));
        EXPECT_LE(worst, 48);
    }
}

// Inked pixels of an image (alpha above a faint fringe).
QRect inked(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 60) box |= QRect(x, y, 1, 1);
    return box;
}

// The outlines are the font's glyphs at the asked size: they ink what the painter's own text
// drawing inks, to a pixel.
TEST(TextOutlineFill, OutlinesHaveTheFontsSize) {
    for (const double size : {9.0, 14.0}) {
        for (const QString& text : {QStringLiteral("0.8"), QStringLiteral("\u22121.25")}) {
            SCOPED_TRACE(text.toStdString());
            QImage ours(120, 60, QImage::Format_ARGB32_Premultiplied), theirs = ours;
            ours.fill(Qt::transparent);
            theirs.fill(Qt::transparent);
            const QFont font = label_font(ours, size);
            const QPointF origin(10, 40);
            {
                QPainter p(&ours);
                const auto target = raster_target(p);
                ASSERT_TRUE(target.has_value());
                fill_outline(*target, *TextOutlines(font).get(text, origin, 0.05), QTransform(), qRgba(0, 0, 0, 255));
            }
            {
                QPainter p(&theirs);
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawText(origin, text);
            }
            const QRect a = inked(ours), b = inked(theirs);
            ASSERT_FALSE(b.isEmpty());
            EXPECT_LE(std::abs(a.left() - b.left()), 1);
            EXPECT_LE(std::abs(a.right() - b.right()), 1);
            EXPECT_LE(std::abs(a.top() - b.top()), 1);
            EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1);
        }
    }
}

TEST(TextOutlineFill, StaysInsideTheClipAndKeepsOpaqueImagesOpaque) {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    const TextOutlines outlines(label_font(img, 20.0));
    const auto glyphs = outlines.get(QStringLiteral("88"), QPointF(0, 0), 0.1);
    const Outline& o = *glyphs;
    {
        QPainter p(&img);
        p.setClipRect(QRect(0, 0, 30, 40));
        const auto target = raster_target(p);
        ASSERT_TRUE(target.has_value());
        QTransform t;
        t.translate(18, 30);  // the text runs across the clip's right edge
        fill_outline(*target, o, t, qPremultiply(QColor(200, 0, 0).rgba()));
    }
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            EXPECT_EQ(qAlpha(c), 255);
            if (c != qRgb(255, 255, 255)) {
                ++inked;
                EXPECT_LT(x, 30) << "drawn outside the clip";
            }
        }
    EXPECT_GT(inked, 20);
}

TEST(ContourLabels, RedrawsReuseTheLayoutUntilTheViewOrTheLabelsChange) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto cs = ax->add_artist(std::make_shared<ContourSet>(wave_data(120), ContourOptions{.levels = 10}));
    cs->clabel({.fontsize = 9.0});
    const QImage first = fig.render();
    ASSERT_EQ(cs->layouts_made(), 1u);
    const auto labels = cs->drawn_labels();
    ASSERT_FALSE(labels.empty());
    // Drawn again from the kept layout: the very same picture and labels.
    EXPECT_EQ(fig.render(), first);
    EXPECT_EQ(cs->layouts_made(), 1u);
    ASSERT_EQ(cs->drawn_labels().size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(cs->drawn_labels()[i].text, labels[i].text);
        EXPECT_EQ(cs->drawn_labels()[i].center, labels[i].center);
    }
    // A zoom, a resize, other label options: laid out anew.
    ax->set_xlim(-5.0, 5.0);
    fig.render();
    EXPECT_EQ(cs->layouts_made(), 2u);
    fig.set_size_inches(8.0, 6.0);
    fig.render();
    EXPECT_EQ(cs->layouts_made(), 3u);
    cs->clabel({.fontsize = 14.0});
    fig.render();
    EXPECT_EQ(cs->layouts_made(), 4u);
    fig.render();
    EXPECT_EQ(cs->layouts_made(), 4u);
    // Twice the pixels: simplified for the finer device.
    fig.render(2.0);
    EXPECT_EQ(cs->layouts_made(), 5u);
    // Back to the first view and size: the first picture again.
    ax->set_xlim(-10.0, 10.0);
    fig.set_size_inches(10.0, 7.0);
    cs->clabel({.fontsize = 9.0});
    EXPECT_EQ(fig.render(), first);
}

// Labels are filled in their level's colour where they are placed, over a gap in their line.
TEST(ContourLabels, AreInkedAtTheirPlaceInTheLevelColour) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto cs = ax->add_artist(std::make_shared<ContourSet>(wave_data(200), ContourOptions{.levels = 6}));
    cs->clabel({.fontsize = 12.0});
    const QImage img = fig.render();
    ASSERT_FALSE(cs->drawn_labels().empty());
    for (const auto& l : cs->drawn_labels()) {
        SCOPED_TRACE(l.text);
        // The line is broken under the label, so what is inked in its box is the text, in the
        // level's colour.
        const QColor want = cs->level_color(static_cast<std::size_t>(
            std::find_if(cs->levels().begin(), cs->levels().end(), [&](double v) { return contour_label_text(v) == l.text; }) -
            cs->levels().begin()));
        int inked = 0, in_colour = 0;
        const QRect box = l.box.toAlignedRect() & img.rect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c == QColor(Qt::white)) continue;
                ++inked;
                if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 30) ++in_colour;
            }
        EXPECT_GT(inked, 15);
        EXPECT_GT(in_colour, 3);
        EXPECT_GT(l.angle, -90.0);
        EXPECT_LE(l.angle, 90.0);
    }
}

// Many labels are filled on several threads: the same picture as on one.
TEST(ContourLabels, TheSamePictureOnAnyNumberOfThreads) {
    auto picture = [](int threads) {
        set_max_bands(threads);
        Figure fig;
        auto ax = fig.add_subplot();
        auto cs = ax->add_artist(std::make_shared<ContourSet>(wave_data(300), ContourOptions{.levels = 20}));
        cs->clabel({.fontsize = 9.0});
        QImage img = fig.render();
        EXPECT_GT(cs->drawn_labels().size(), 60u);
        return img;
    };
    const QImage one = picture(1);
    const QImage many = picture(8);
    set_max_bands(8);
    EXPECT_EQ(one, many);
}

// Vector output keeps the labels as text.
TEST(ContourLabels, StayTextInVectorFiles) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto cs = ax->add_artist(std::make_shared<ContourSet>(wave_data(80), ContourOptions{.levels = 6}));
    cs->clabel();
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    fig.savefig(svg, ExportFormat::Svg);
    ASSERT_FALSE(cs->drawn_labels().empty());
    const QString text = QString::fromUtf8(svg.data());
    EXPECT_TRUE(text.contains(QString::fromStdString(cs->drawn_labels().front().text)));
}

}  // namespace
}  // namespace kovra::fig
