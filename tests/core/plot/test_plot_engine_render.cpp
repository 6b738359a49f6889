// Every plot routine's usual scene rendered and exported to PNG, 10 x 7 in at 100 dpi. The files go
// to $KOVRA_SCENE_DIR when set (for looking at them), else to a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/three_d/axes3d.h"
#include "figure/three_d/collections3d.h"
#include "figure/fields/contour_set.h"
#include "figure/image.h"
#include "figure/output/export.h"
#include "figure/figure.h"
#include "figure/polar/polar_axes.h"

namespace kovra {
namespace {

// Draws typical scenes with the engine's plot routines, saves them as PNG and reads the files
// back. Each scene sits in its own block: a new figure, axes of the kind the routine takes, the
// plot, extras such as a colour bar or rotation, and the export last. The checks are coarse,
// covering the picture size and the presence of some non-white pixel but not the shape drawn.
// Scene names become file names, so two equal names in one folder would overwrite each other.
class PlotEngineScenes : public ::testing::Test {
protected:
    PlotEngine engine;
    ParameterSet none = engine.parser.parse_parameters("");
    QTemporaryDir temp;

    QString folder() const {
        // qgetenv gives an empty array both for an unset and for an empty variable, and either way
        // the temporary folder is used.
        const QByteArray env = qgetenv("KOVRA_SCENE_DIR");
        if (!env.isEmpty()) {
            QDir().mkpath(QString::fromUtf8(env));
            return QString::fromUtf8(env);
        }
        // QTemporaryDir deletes its folder when the fixture is destroyed, so these pictures do not
        // outlive the test.
        return temp.path();
    }

    // Exports the figure and checks that the picture is the figure's size and not blank.
    void export_scene(fig::Figure& figure, const char* name) {
        const QString path = folder() + "/" + name + ".png";
        fig::SaveOptions options;
        // Without tight cropping the canvas keeps its full size, which the exact 1000 x 700 check
        // below depends on.
        options.tight = false;
        // A fatal assertion leaves only this helper. The calling test goes on with its next scene.
        ASSERT_NO_THROW(fig::savefig(figure, path, options));
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), 1000);
        EXPECT_EQ(image.height(), 700);
        // Some pixel away from the white background: something was drawn.
        bool drawn = false;
        // Looks at every seventh pixel in both directions, at most 143 * 100 samples, and stops at
        // the first hit.
        for (int y = 0; y < image.height() && !drawn; y += 7)
            for (int x = 0; x < image.width() && !drawn; x += 7) drawn = image.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_TRUE(drawn) << name;
    }
};

TEST_F(PlotEngineScenes, CurvesAndPolar) {
    {
        fig::Figure figure;
        auto ax = figure.add_subplot();
        engine.plot_multiple_2d(*ax, {"sin(x)", "cos(x)"}, -10, 10, 200, none, 1.95);
        ax->legend();
        export_scene(figure, "2d_sin_cos");
    }
    {
        fig::Figure figure;
        auto ax = figure.add_subplot_as<fig::PolarAxes>(1, 1, 1);
        // The list of expressions is empty on purpose of the call's signature: the routine must
        // still give a scene that exports.
        engine.plot_polar(*ax, std::vector<std::string>{}, 0, 2 * M_PI, 200, none, 1.95);
        export_scene(figure, "polar_cardioid");
    }
    {
        fig::Figure figure;
        auto ax = figure.add_subplot();
        // The doubled backslash passes a backslash and the letter n to the parser, not a line
        // feed.
        engine.plot_parametric(*ax, "cos(3*x)", "sin(x)", -10, 10, 500,
                               engine.parser.parse_parameters("BOX=x(t) = cos(3t)\\ny(t) = sin(t)"));
        export_scene(figure, "parametric");
    }
}

TEST_F(PlotEngineScenes, FieldsAndMaps) {
    {
        fig::Figure figure;
        auto ax = figure.add_subplot();
        engine.plot_vector_field(*ax, "y", "-x", -10, 10, -10, 10, 20, none);
        export_scene(figure, "vector_field");
    }
    {
        fig::Figure figure;
        auto ax = figure.add_subplot();
        engine.plot_streamplot(*ax, "y", "-x", -10, 10, -10, 10, 40, none);
        export_scene(figure, "streamplot");
    }
    {
        fig::Figure figure;
        auto ax = figure.add_subplot();
        engine.plot_contour(*ax, "sin(x)*cos(y)", -10, 10, -10, 10, 200, none);
        export_scene(figure, "contour");
    }
    {
        fig::Figure figure;
        auto ax = figure.add_subplot();
        auto set = engine.plot_contourf(*ax, "sin(x)*cos(y)", -10, 10, -10, 10, 200, none);
        // The colour bar takes its colours and scale from the returned set, so the plot must come
        // first. The picture size must not change.
        figure.colorbar(set, ax);
        export_scene(figure, "contourf");
    }
    {
        fig::Figure figure;
        auto ax = figure.add_subplot();
        auto image = engine.plot_map_2d(*ax, "sin(x)*cos(y)", -10, 10, -10, 10, 200, none);
        figure.colorbar(image, ax);
        export_scene(figure, "imshow");
    }
}

TEST_F(PlotEngineScenes, Surfaces) {
    {
        fig::Figure figure;
        auto ax = figure.add_subplot_as<fig::Axes3D>(1, 1, 1);
        // The cut positions match their labels on the range -10 to 10: -10 + 0.2*20 = -6 and -10 +
        // 0.5*20 = 0.
        const std::vector<CrossSection> cuts{{-6.0, 2.0, "Corte 20%"}, {0.0, 2.0, "Corte 50%"}};
        auto s = engine.plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -10, 10, -10, 10, 200, none,
                                                 "viridis", 0.9, 0.85, true, cuts);
        engine.rotate_3d(*ax, 30, 180);
        fig::ColorbarOptions bar;
        bar.shrink = 0.5;
        figure.colorbar(s, ax, bar);
        export_scene(figure, "surface_cubo_floor");
    }
    {
        fig::Figure figure;
        auto ax = figure.add_subplot_as<fig::Axes3D>(1, 1, 1);
        // Same surface as above, but with the flag off, no cuts and a style text as the last
        // argument. No colour bar is added.
        engine.plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -10, 10, -10, 10, 200, none, "viridis", 0.9,
                                        0.85, false, {}, "Estética Wigner");
        engine.rotate_3d(*ax, 30, 180);
        export_scene(figure, "surface_wigner");
    }
}

}  // namespace
}  // namespace kovra
