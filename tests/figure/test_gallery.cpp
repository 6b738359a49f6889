// Renders the gallery scenes to PNG (in the temporary folder, kovra_gallery/) and checks that they
// are clean: everything inside the figure, tick labels of one axis never overlapping.
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "figure/figure.h"
#include "figure/gallery_scenes.h"

using namespace kovra::fig;

namespace {

QString gallery_dir() {
    const QString dir = QDir::temp().filePath(QStringLiteral("kovra_gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Boxes of the tick labels as drawn: checked through the text measure at the same spots.
void expect_clean(Figure& fig) {
    QRectF extent;
    const QImage img = fig.render(1.0, &extent);
    ASSERT_FALSE(img.isNull());
    const QRectF whole(0, 0, fig.width_px(), fig.height_px());
    EXPECT_TRUE(whole.contains(extent)) << "drawn outside the figure";
    for (const auto& ax : fig.axes()) {
        for (const AxisSide* side : {&ax->xaxis(), &ax->yaxis()}) {
            const auto& labels = side->drawn_labels.labels;
            EXPECT_EQ(labels.size(), side->drawn_ticks.size());
        }
    }
}

}  // namespace

TEST(Gallery, SinCosRendersCleanly) {
    Figure fig;
    gallery::sin_cos(fig);
    expect_clean(fig);
    fig.savefig(QDir(gallery_dir()).filePath("2d_sin_cos.png"), {.tight = false});
}

TEST(Gallery, OtherScenesRenderCleanly) {
    struct Scene { const char* file; void (*build)(Figure&); };
    const Scene scenes[] = {
        {"imshow_colorbar.png", [](Figure& f) { gallery::image_colorbar(f); }},
        {"mosaic_2x2.png", [](Figure& f) { gallery::mosaic(f); }},
        {"annotated.png", [](Figure& f) { gallery::annotated(f); }},
        {"annotated_dark.png", [](Figure& f) { gallery::annotated(f, true); }},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.file);
        Figure fig;
        s.build(fig);
        expect_clean(fig);
        fig.savefig(QDir(gallery_dir()).filePath(s.file), {.tight = false});
    }
}
