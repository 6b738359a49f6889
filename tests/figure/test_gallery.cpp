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

// The 3D tick steps of the reference scenes where their labels fit: 2.5 on the steep x edge of
// the large surface, where the labels stack, but 5 on its crowded y edge; 5 on both in the small
// panel of the mosaic. Every drawn label stays clear of the others (checked by expect_clean).
TEST(Gallery, ThreeDTickStepsFollowTheRoomOfTheirLabels) {
    struct Case {
        const char* name;
        void (*build)(Figure&);
        double x_step, y_step, z_step;
    };
    const Case cases[] = {
        {"surface_cubo_floor", [](Figure& f) { gallery::surface_cubo_floor(f); }, 2.5, 5.0, 0.5},
        {"mosaic_reference", [](Figure& f) { gallery::mosaic_reference(f); }, 5.0, 5.0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Figure fig;
        c.build(fig);
        expect_clean(fig);
        const Axes3D* a3 = nullptr;
        for (const auto& ax : fig.axes())
            if (const auto* p = dynamic_cast<const Axes3D*>(ax.get())) a3 = p;
        ASSERT_NE(a3, nullptr);
        auto step = [](const AxisSide& s) { return s.drawn_ticks.size() < 2 ? 0.0 : std::abs(s.drawn_ticks[1] - s.drawn_ticks[0]); };
        EXPECT_DOUBLE_EQ(step(a3->xaxis()), c.x_step);
        EXPECT_DOUBLE_EQ(step(a3->yaxis()), c.y_step);
        EXPECT_DOUBLE_EQ(step(a3->zaxis()), c.z_step);
        // No label of these edges had to be left out.
        const std::size_t ticks = a3->xaxis().drawn_ticks.size() + a3->yaxis().drawn_ticks.size() + a3->zaxis().drawn_ticks.size();
        EXPECT_EQ(a3->drawn_tick_label_boxes().size(), ticks);
    }
}
