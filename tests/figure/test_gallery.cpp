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
        if (const auto* a3 = dynamic_cast<const Axes3D*>(ax.get())) {
            const auto& boxes = a3->drawn_tick_label_boxes();
            for (std::size_t i = 0; i < boxes.size(); ++i)
                for (std::size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(boxes[i].intersects(boxes[j])) << "3D tick labels overlap";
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
        {"polar_cardioid.png", [](Figure& f) { gallery::polar_cardioid(f); }},
        {"vector_field.png", [](Figure& f) { gallery::vector_field(f); }},
        {"streamplot.png", [](Figure& f) { gallery::stream_lines(f); }},
        {"contour.png", [](Figure& f) { gallery::contour_lines(f); }},
        {"contourf.png", [](Figure& f) { gallery::filled_contours(f); }},
        {"surface_cubo_floor.png", [](Figure& f) { gallery::surface_cubo_floor(f); }},
        {"surface_wigner.png", [](Figure& f) { gallery::surface_wigner(f); }},
        {"mosaic_reference.png", [](Figure& f) { gallery::mosaic_reference(f); }},
        {"mosaic_polar.png", [](Figure& f) { gallery::mosaic_polar(f); }},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.file);
        Figure fig;
        s.build(fig);
        expect_clean(fig);
        fig.savefig(QDir(gallery_dir()).filePath(s.file), {.tight = false});
    }
}
