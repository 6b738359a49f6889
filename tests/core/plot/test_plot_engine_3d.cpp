// Surface routine: the three styles, floor map, cuts, limits, and non-finite or flat grids.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/plot/plot_engine.h"
#include "figure/three_d/axes3d.h"
#include "figure/three_d/collections3d.h"
#include "figure/scales/colors.h"
#include "figure/figure.h"
#include "figure/text.h"

namespace kovra {
namespace {

// Same order rule as for any fixture that builds on its own members: the figure before its axes,
// the engine before the parsed empty block. Tests that need a second plot make their own Figure,
// because artists on ax add up.
class PlotEngine3D : public ::testing::Test {
protected:
    PlotEngine engine;
    fig::Figure figure;
    std::shared_ptr<fig::Axes3D> ax = figure.add_subplot_as<fig::Axes3D>(1, 1, 1);
    ParameterSet none = engine.parser.parse_parameters("");

    // Picks the artists of one type out of the axes; the cast gives null for other types, which
    // drops them. The order of ax->artists() is kept, and tests rely on it, for example to find
    // the Wigner plane before the surface.
    template <class T>
    std::vector<std::shared_ptr<T>> all() const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& a : ax->artists())
            if (auto t = std::dynamic_pointer_cast<T>(a)) out.push_back(t);
        return out;
    }
};

TEST_F(PlotEngine3D, CubeStyleThinsTheSurfaceToFiftySamples) {
    auto s = engine.plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -10, 10, -10, 10, 200, none);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(all<fig::Surface3D>().size(), 1u);
    EXPECT_TRUE(all<fig::PlaneContourf3D>().empty());
    EXPECT_EQ(s->x().size(), 50u);
    EXPECT_EQ(s->y().size(), 50u);
    // A stride of 4 over 200 samples would stop at index 196, x ≈ 9.70, so the last sample must be
    // kept for the surface to reach its edge.
    EXPECT_EQ(s->x().back(), 10.0);
    ASSERT_TRUE(s->alpha().has_value());
    // The call passes no opacity, so this is the default.
    EXPECT_DOUBLE_EQ(*s->alpha(), 0.9);
    EXPECT_EQ(s->cmap().name(), "viridis");
    EXPECT_TRUE(ax->axis_on());
    EXPECT_NO_THROW(figure.render());
}

TEST_F(PlotEngine3D, FloorProjectionLiesBelowTheScale) {
    // z = x over [-1, 1]: the floor sits at -1 - 0.2 * 2.
    engine.plot_surface_3d_advanced(*ax, "x + 0*y", -1, 1, -1, 1, 41, none, "plasma", 0.7, 0.6, true);
    const auto floors = all<fig::PlaneContourf3D>();
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_DOUBLE_EQ(floors[0]->offset(), -1.4);
    EXPECT_LE(floors[0]->levels().size(), 8u);
    // The floor map uses the range of the surface, -1 to 1, so that a colour stands for the same
    // value on both.
    EXPECT_DOUBLE_EQ(floors[0]->norm().vmin(), -1.0);
    EXPECT_DOUBLE_EQ(floors[0]->norm().vmax(), 1.0);
    // Of the two opacities in the call, 0.7 and 0.6, the floor takes the second.
    EXPECT_DOUBLE_EQ(*floors[0]->alpha(), 0.6);
    // The lower limit goes down to the floor's height; stopping at -1 would leave the projection
    // outside the box.
    EXPECT_DOUBLE_EQ(ax->get_zlim().lo, -1.4);
    EXPECT_DOUBLE_EQ(ax->get_zlim().hi, 1.0);
    EXPECT_NO_THROW(figure.render());
}

TEST_F(PlotEngine3D, InvisibleStyleDropsTheFloorButKeepsTheBox) {
    // The floor flag is on in this call, so the missing projection is due to the style alone.
    engine.plot_surface_3d_advanced(*ax, "x*y", -1, 1, -1, 1, 20, none, "viridis", 0.9, 0.85, true, {}, "Invisível");
    EXPECT_TRUE(all<fig::PlaneContourf3D>().empty());
    EXPECT_TRUE(ax->axis_on());
    // Unknown styles behave like the full cube.
    fig::Figure other;
    auto ax2 = other.add_subplot_as<fig::Axes3D>(1, 1, 1);
    engine.plot_surface_3d_advanced(*ax2, "x*y", -1, 1, -1, 1, 20, none, "viridis", 0.9, 0.85, true, {}, "Outro");
    // all() looks at the fixture's own axes, so the floors of the second figure are counted by
    // hand; each successful cast adds 1.
    std::size_t floors = 0;
    for (const auto& a : ax2->artists()) floors += dynamic_cast<fig::PlaneContourf3D*>(a.get()) != nullptr;
    EXPECT_EQ(floors, 1u);
}

TEST_F(PlotEngine3D, WignerStyleDrawsFloorAxesAndHidesTheBox) {
    auto s = engine.plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -10, 10, -10, 10, 400, none, "viridis",
                                             0.9, 0.5, false, {}, "Estética Wigner");
    ASSERT_NE(s, nullptr);
    // The box is off because this style draws its own axis lines and labels, checked further down.
    EXPECT_FALSE(ax->axis_on());
    // k = max(1, res div 100) = 4: rows 0, 4, ..., 396 and the last one.
    EXPECT_EQ(s->x().size(), 101u);

    const auto surfaces = all<fig::Surface3D>();
    ASSERT_EQ(surfaces.size(), 2u);
    const auto& plane = surfaces[0];
    EXPECT_TRUE(plane->plain());
    // The plane is level, so 20 samples per side are enough for it.
    EXPECT_EQ(plane->x().size(), 20u);
    ASSERT_TRUE(plane->flat_level().has_value());
    // The plane and the floor map both lie at the bottom of the colour scale, so their height
    // cannot decide which covers the other. The zorder does: plane 1, floor map 2, surface 4.
    EXPECT_DOUBLE_EQ(*plane->flat_level(), s->norm().vmin());
    EXPECT_DOUBLE_EQ(plane->zorder(), 1.0);
    EXPECT_DOUBLE_EQ(s->zorder(), 4.0);

    const auto floors = all<fig::PlaneContourf3D>();  // drawn although the floor flag is off
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_DOUBLE_EQ(floors[0]->offset(), s->norm().vmin());
    EXPECT_LE(floors[0]->levels().size(), 16u);
    EXPECT_DOUBLE_EQ(floors[0]->zorder(), 2.0);

    // The axis lines are the ones with just two points. The larger end coordinate is taken for
    // each, as one runs along x and the other along y; both stop at 10·1.25 = 12.5.
    std::vector<double> line_ends;
    for (const auto& l : all<fig::Line3D>())
        if (l->xdata().size() == 2) line_ends.push_back(std::max(l->xdata().back(), l->ydata().back()));
    EXPECT_EQ(line_ends, (std::vector<double>{12.5, 12.5}));
    std::vector<std::pair<std::string, std::pair<double, double>>> labels;
    for (const auto& t : all<fig::Text3D>()) labels.push_back({t->text(), {t->x(), t->y()}});
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].first, "x");
    // The labels sit past the line ends, by different factors: 12.5·1.12 = 14 for x and 12.5·1.15
    // = 14.375 for y.
    EXPECT_DOUBLE_EQ(labels[0].second.first, 14.0);
    EXPECT_EQ(labels[1].first, "y");
    EXPECT_DOUBLE_EQ(labels[1].second.second, 14.375);
    // The upper limits leave a tenth beyond the line ends, 12.5·1.1 = 13.75, while the lower limit
    // stays at the start of the data.
    EXPECT_DOUBLE_EQ(ax->get_xlim().hi, 13.75);
    EXPECT_DOUBLE_EQ(ax->get_ylim().hi, 13.75);
    EXPECT_DOUBLE_EQ(ax->get_xlim().lo, -10.0);
    EXPECT_NO_THROW(figure.render());
}

TEST_F(PlotEngine3D, WignerStrideIsResolutionDiv100) {
    // 150: every row; 200: every second row (0, 2, ..., 198) and the last one; 99: every row.
    const std::pair<int, std::size_t> cases[] = {{150, 150u}, {200, 101u}, {99, 99u}};
    // For 99 samples the integer division gives 0, and a stride of 0 would not advance, hence the
    // lower bound of 1. For 200 the stride of 2 ends at row 198, so row 199 is added: 100 + 1 =
    // 101.
    for (const auto& [res, samples] : cases) {
        SCOPED_TRACE(res);
        fig::Figure f;
        auto a = f.add_subplot_as<fig::Axes3D>(1, 1, 1);
        auto s = engine.plot_surface_3d_advanced(*a, "x*y", -10, 10, -10, 10, res, none, "viridis", 0.9, 0.85, false,
                                                 {}, "Estética Wigner");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->x().size(), samples);
        EXPECT_EQ(s->y().size(), samples);
    }
}

TEST_F(PlotEngine3D, CutsFollowTheNearestRowsWithColoursAndLabels) {
    // A cut is given by its y position, line width and legend label.
    const std::vector<CrossSection> cuts{{-6.0, 2.0, "Corte 20%"}, {0.0, 2.0, "Corte 50%"}, {6.0, 3.0, "Corte 80%"}};
    // 201 samples over a width of 20 put a row at each 0.1, so the nearest rows lie on the
    // requested positions up to rounding, at indices 40, 100 and 160.
    engine.plot_surface_3d_advanced(*ax, "x + y", -10, 10, -10, 10, 201, none, "viridis", 0.9, 0.85, false, cuts);
    const auto lines = all<fig::Line3D>();
    ASSERT_EQ(lines.size(), 3u);
    const char* colours[] = {"#c0392b", "#2c3e50", "#8e44ad"};
    const double ys[] = {-6.0, 0.0, 6.0};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fig::to_hex(lines[i]->color()), colours[i]);
        EXPECT_EQ(lines[i]->label(), cuts[i].label);
        EXPECT_DOUBLE_EQ(lines[i]->linewidth(), cuts[i].linewidth);
        EXPECT_DOUBLE_EQ(lines[i]->zorder(), 10.0);
        // The cut runs through the full grid of 201 samples, not through the thinned rows of the
        // surface.
        ASSERT_EQ(lines[i]->xdata().size(), 201u);
        EXPECT_NEAR(lines[i]->ydata()[0], ys[i], 1e-12);
        // The last column is x = 10, so z = 10 + y, which gives 4, 10 and 16 for the three cuts.
        EXPECT_NEAR(lines[i]->zdata()[200], 10.0 + ys[i], 1e-12);
    }
    EXPECT_EQ(ax->legend_handles().size(), 3u);
}

TEST_F(PlotEngine3D, NonFiniteAndFlatGrids) {
    // A step of 0.1 leaves the samples below x = 0 as NaN and puts one at about 0. Rounding
    // decides whether that one is -inf or a large negative number, so the lower limit is merely
    // required to be finite.
    auto s = engine.plot_surface_3d_advanced(*ax, "log(x) + 0*y", -1, 2, -1, 1, 31, none, "viridis", 0.9, 0.85, true);
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->norm().vmax(), std::log(2.0));
    EXPECT_TRUE(std::isfinite(s->norm().vmin()));
    EXPECT_TRUE(std::isfinite(ax->get_zlim().lo));
    EXPECT_NO_THROW(figure.render());

    fig::Figure f1;
    auto cube_ax = f1.add_subplot_as<fig::Axes3D>(1, 1, 1);
    engine.plot_surface_3d_advanced(*cube_ax, "1/x + 0*y", -1, 1, -1, 1, 21, none);  // ±inf on x = 0
    // An infinite z limit would leave the projection without a usable scale, so the pole at x = 0
    // must not reach it.
    EXPECT_TRUE(std::isfinite(cube_ax->get_zlim().lo));
    EXPECT_TRUE(std::isfinite(cube_ax->get_zlim().hi));
    EXPECT_NO_THROW(f1.render());

    fig::Figure f2;
    auto flat_ax = f2.add_subplot_as<fig::Axes3D>(1, 1, 1);
    auto flat = engine.plot_surface_3d_advanced(*flat_ax, "0*x", -1, 1, -1, 1, 10, none, "viridis", 0.9, 0.85, true);
    ASSERT_NE(flat, nullptr);
    EXPECT_DOUBLE_EQ(flat->norm().vmin(), -0.5);
    EXPECT_DOUBLE_EQ(flat->norm().vmax(), 0.5);
    // The flat value 0 is widened to -0.5 to 0.5, and the floor goes a fifth of that width lower:
    // -0.5 - 0.2·1 = -0.7.
    EXPECT_DOUBLE_EQ(flat_ax->get_zlim().lo, -0.7);
    EXPECT_NO_THROW(f2.render());

    fig::Figure f3;
    auto empty_ax = f3.add_subplot_as<fig::Axes3D>(1, 1, 1);
    EXPECT_EQ(engine.plot_surface_3d_advanced(*empty_ax, "sqrt(-1-x**2-y**2)", -1, 1, -1, 1, 10, none), nullptr);
    // The root is of a negative number at each sample, so no surface is drawn and the message is
    // the one artist left. There is no BOX in this call, so the message stands alone.
    ASSERT_EQ(empty_ax->artists().size(), 1u);
    EXPECT_EQ(empty_ax->texts().front()->text(), plot_support::NO_FINITE_VALUES);
}

TEST_F(PlotEngine3D, NoteBoxStaysOnTheFlatAreaAndViewTurns) {
    engine.plot_surface_3d_advanced(*ax, "x*y", -1, 1, -1, 1, 10, engine.parser.parse_parameters("BOX=nota 3D"));
    const auto texts = ax->texts();
    ASSERT_EQ(texts.size(), 1u);
    // Placed by axes fraction and not in data space, the note does not move when the view is
    // turned.
    EXPECT_EQ(texts[0]->coords(), fig::Coords::AxesFraction);
    engine.rotate_3d(*ax, 30.0, 250.0);
    EXPECT_DOUBLE_EQ(ax->elev(), 30.0);
    EXPECT_DOUBLE_EQ(ax->azim(), 250.0);
    // Rendered after the turn, so the pixel boxes read below belong to the turned view.
    figure.render();
    const QRectF box = ax->bbox();
    const QRectF note = texts[0]->window_extent();
    EXPECT_TRUE(box.contains(note.center()));
    EXPECT_GT(note.center().x(), box.center().x());
    EXPECT_GT(note.center().y(), box.center().y());  // lower half (pixels grow downwards)
}

TEST_F(PlotEngine3D, FaultsCarryThe2DPrefix) {
    // A surface is evaluated over an x-y grid like the colour image, so its faults carry the same
    // prefix.
    try {
        engine.plot_surface_3d_advanced(*ax, "x +* y", -1, 1, -1, 1, 10, none);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro no cálculo 2D: ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace kovra
