// Field and map routines: levels, colour scales, grid sizes, labels, and the handling of
// non-finite and flat grids.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/fields/quiver.h"
#include "figure/fields/streamplot.h"
#include "figure/text.h"

namespace kovra {
namespace {

// Runs the engine's contour, vector field and stream line routines on short formulas and inspects
// what they leave on the axes. gtest builds a new fixture for each test, so the engine, figure and
// subplot start fresh, while several calls inside one test pile up on the same axes. Results are
// read from the returned contour set where there is one, otherwise from the axes' artist list.
// Expected numbers follow from the formulas, such as the extremes of x*y at the corners of the
// square. Where a test renders, it does so after the plot calls, since some work happens only
// while drawing.
class PlotEngineFields : public ::testing::Test {
protected:
    PlotEngine engine;
    fig::Figure figure;
    // Members initialise in declaration order, so the figure must stand before the subplot it
    // creates, and the engine before the parameters it parses.
    std::shared_ptr<fig::Axes> ax = figure.add_subplot();
    ParameterSet none = engine.parser.parse_parameters("");

    template <class T>
    std::size_t count_of() const {
        std::size_t n = 0;
        // The cast gives null for an artist of another type, so each comparison adds 0 or 1. Types
        // derived from T count as well.
        for (const auto& a : ax->artists()) n += dynamic_cast<const T*>(a.get()) != nullptr;
        return n;
    }
};

// Adds up the line pieces over the levels. Zero means that no contour line was traced, even if the
// set does hold levels.
std::size_t path_count(const fig::ContourSet& set) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < set.levels().size(); ++k) n += set.paths(k).size();
    return n;
}

TEST_F(PlotEngineFields, ContourLinesAtSimpleLevelsInsideTheRangeWithLabels) {
    auto set = engine.plot_contour(*ax, "sin(x)*cos(y)", -10, 10, -10, 10, 100, none, "inferno");
    ASSERT_NE(set, nullptr);
    const auto& levels = set->levels();
    // front() and back() are undefined on an empty list, so the test has to stop here rather than
    // carry on.
    ASSERT_FALSE(levels.empty());
    EXPECT_LE(levels.size(), 21u);
    const double zmin = *std::min_element(set->data().z.begin(), set->data().z.end());
    const double zmax = *std::max_element(set->data().z.begin(), set->data().z.end());
    EXPECT_GT(levels.front(), zmin);
    EXPECT_LT(levels.back(), zmax);
    // The colour scale spans the extremes of the data, not the narrower span of the levels.
    EXPECT_DOUBLE_EQ(set->norm().vmin(), zmin);
    EXPECT_DOUBLE_EQ(set->norm().vmax(), zmax);
    EXPECT_EQ(set->cmap().name(), "inferno");
    EXPECT_EQ(set->data().x.size(), 100u);
    EXPECT_EQ(set->data().z.size(), 100u * 100u);
    EXPECT_TRUE(set->labelled());
    EXPECT_GT(path_count(*set), 0u);

    figure.render();  // labels are placed while drawing
    EXPECT_FALSE(set->drawn_labels().empty());
}

TEST_F(PlotEngineFields, FilledContoursCoverTheRangeWithoutLabels) {
    auto set = engine.plot_contourf(*ax, "x*y", -3, 3, -3, 3, 60, engine.parser.parse_parameters("BOX=n"));
    ASSERT_NE(set, nullptr);
    const auto& levels = set->levels();
    EXPECT_LE(levels.size(), 51u);
    EXPECT_GE(levels.size(), 10u);
    // The corners of the grid reach 3*3 = 9 and 3*(-3) = -9. The outer levels must enclose both,
    // or the extreme values would fall outside the bands.
    EXPECT_LE(levels.front(), -9.0);
    EXPECT_GE(levels.back(), 9.0);
    EXPECT_EQ(set->boundaries(), levels);
    // Two neighbouring levels bound one band, so n levels give n - 1 bands.
    EXPECT_EQ(set->bands().size() + 1, levels.size());
    EXPECT_EQ(ax->texts().size(), 1u);  // only the note: filled contours carry no labels
}

TEST_F(PlotEngineFields, FlatGridsGetAUnitScaleAndDrawNoLines) {
    auto lines = engine.plot_contour(*ax, "0*x", -1, 1, -1, 1, 20, none);
    ASSERT_NE(lines, nullptr);
    // A range of zero width is widened by half a unit on each side of the value: 0 gives -0.5 to
    // 0.5, and the constant 2 below gives 1.5 to 2.5.
    EXPECT_DOUBLE_EQ(lines->norm().vmin(), -0.5);
    EXPECT_DOUBLE_EQ(lines->norm().vmax(), 0.5);
    EXPECT_EQ(path_count(*lines), 0u);

    auto bands = engine.plot_contourf(*ax, "2", -1, 1, -1, 1, 20, none);
    ASSERT_NE(bands, nullptr);
    EXPECT_LE(bands->levels().front(), 1.5);
    EXPECT_GE(bands->levels().back(), 2.5);
    EXPECT_NO_THROW(figure.render());
}

TEST_F(PlotEngineFields, NonFiniteValuesAreLeftOutOfLevelsAndScale) {
    // log is NaN left of the y axis and -inf on it; the finite part is log(x) for x > 0.
    auto set = engine.plot_contourf(*ax, "log(x) + 0*y", -2, 2, -1, 1, 41, none);
    ASSERT_NE(set, nullptr);
    // The columns are 4/40 = 0.1 apart, so the first finite one is x = 0.1 and the minimum is
    // about -2.3, not -inf.
    EXPECT_TRUE(std::isfinite(set->norm().vmin()));
    EXPECT_DOUBLE_EQ(set->norm().vmax(), std::log(2.0));
    // In the first row, index 20 is x = -2 + 20*0.1 = 0. The stored value is NaN, not the infinity
    // that log returned.
    EXPECT_TRUE(std::isnan(set->data().z[20]));  // -inf at x = 0 left out
    EXPECT_NO_THROW(figure.render());
}

TEST_F(PlotEngineFields, GridWithoutFiniteValuesDrawsOnlyTheNote) {
    // The arguments of sqrt and log are at most -1 over the whole grid, so no point has a real
    // value. The contour routines then return null, which callers must check for.
    EXPECT_EQ(engine.plot_contour(*ax, "sqrt(-1-x**2)", -1, 1, -1, 1, 10, none), nullptr);
    EXPECT_EQ(engine.plot_contourf(*ax, "log(-1-y**2)", -1, 1, -1, 1, 10, none), nullptr);
    engine.plot_vector_field(*ax, "0/0", "x", -1, 1, -1, 1, 10, none);
    // One note from each of the three calls, with no contour or arrow artist beside them.
    EXPECT_EQ(ax->artists().size(), 3u);
    for (const auto& t : ax->texts()) EXPECT_EQ(t->text(), plot_support::NO_FINITE_VALUES);
}

TEST_F(PlotEngineFields, VectorFieldOneArrowPerGridPoint) {
    engine.plot_vector_field(*ax, "y", "-x", -10, 10, -10, 10, 20, none);
    ASSERT_EQ(count_of<fig::Quiver>(), 1u);
    auto q = std::dynamic_pointer_cast<fig::Quiver>(ax->artists().front());
    EXPECT_EQ(q->size(), 400u);
    EXPECT_EQ(q->cmap().name(), "plasma");
    // alpha is optional, and this check is fatal because the next line dereferences it.
    ASSERT_TRUE(q->alpha().has_value());
    EXPECT_DOUBLE_EQ(*q->alpha(), 0.85);
}

TEST_F(PlotEngineFields, VectorFieldZeroSpeedCountsAsOne) {
    // res 21 puts a grid point on the origin, where the field vanishes; its neighbours have speed 1.
    engine.plot_vector_field(*ax, "y", "-x", -10, 10, -10, 10, 21, none);
    auto q = std::dynamic_pointer_cast<fig::Quiver>(ax->artists().front());
    // The grid step is 20/20 = 1. The speed of 0 at the origin is replaced by 1, so it does not
    // pull the minimum down.
    EXPECT_DOUBLE_EQ(q->norm().vmin(), 1.0);
    // The fastest points are the corners, where |x| = |y| = 10.
    EXPECT_DOUBLE_EQ(q->norm().vmax(), std::hypot(10.0, 10.0));
}

TEST_F(PlotEngineFields, UniformFieldHasAUnitWideColourScale) {
    engine.plot_vector_field(*ax, "1", "0", -1, 1, -1, 1, 5, none);
    auto q = std::dynamic_pointer_cast<fig::Quiver>(ax->artists().front());
    EXPECT_EQ(q->size(), 25u);
    // The speed is 1 at all 25 points, so the scale runs from 1 - 0.5 to 1 + 0.5.
    EXPECT_DOUBLE_EQ(q->norm().vmin(), 0.5);
    EXPECT_DOUBLE_EQ(q->norm().vmax(), 1.5);
    EXPECT_NO_THROW(figure.render());
}

TEST_F(PlotEngineFields, StreamLinesOfARotation) {
    engine.plot_streamplot(*ax, "y", "-x", -10, 10, -10, 10, 40, none);
    ASSERT_EQ(count_of<fig::StreamplotSet>(), 1u);
    auto s = std::dynamic_pointer_cast<fig::StreamplotSet>(ax->artists().front());
    EXPECT_FALSE(s->result().lines.empty());
    EXPECT_EQ(s->result().mask_columns, 36);  // density 1.2 of 30 cells
    EXPECT_EQ(s->cmap().name(), "plasma");
    // The grid points nearest the origin lie half a spacing (10/39) off in both directions.
    EXPECT_NEAR(s->norm().vmin(), std::hypot(10.0 / 39.0, 10.0 / 39.0), 1e-12);
    EXPECT_NO_THROW(figure.render());
}

TEST_F(PlotEngineFields, StreamplotNeedsIncreasingRanges) {
    // EXPECT_THROW cannot look at the message, so the exception is caught by hand. FAIL() is
    // reached only when nothing was thrown.
    try {
        engine.plot_streamplot(*ax, "y", "-x", 10, -10, -10, 10, 30, none);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("xmin < xmax"), std::string::npos);
    }
    // Equal ends are refused too, here on the y axis with 2 to 2.
    EXPECT_THROW(engine.plot_streamplot(*ax, "y", "-x", -1, 1, 2, 2, 30, none), Error);
    EXPECT_NO_THROW(engine.plot_streamplot(*ax, "1", "0", -1, 1, -1, 1, 30, none));
}

TEST_F(PlotEngineFields, FieldFaultsCarryThe2DPrefix) {
    for (const char* bad : {"q", "sin(", "bessel(1)"}) {
        SCOPED_TRACE(bad);
        try {
            // The first component is valid, so the fault has to come from the second.
            engine.plot_vector_field(*ax, "y", bad, -1, 1, -1, 1, 5, none);
            FAIL();
        } catch (const Error& e) {
            // With a start of 0, rfind can match at position 0 only, which makes this a test of
            // how the message begins.
            EXPECT_EQ(std::string(e.what()).rfind("Erro no cálculo 2D: ", 0), 0u) << e.what();
        }
    }
    // The resolution is 1 here, and a single point per axis spans no cell to contour.
    EXPECT_THROW(engine.plot_contour(*ax, "x", -1, 1, -1, 1, 1, none), Error);
}

TEST_F(PlotEngineFields, LibraryRefusalsKeepTheLibrarysOwnMessage) {
    // The drawing action shows the message under its own title; no prefix is added here.
    try {
        engine.plot_contour(*ax, "x*y", 1, 1, -1, 1, 10, none);  // an x range of zero width
        FAIL();
    } catch (const Error& e) {
        const std::string m = e.what();
        // An empty message would pass both searches below, so it is ruled out first.
        EXPECT_FALSE(m.empty());
        EXPECT_EQ(m.find("Erro na Plotagem"), std::string::npos) << m;
        EXPECT_EQ(m.find("Erro no cálculo"), std::string::npos) << m;
    }
}

}  // namespace
}  // namespace kovra
