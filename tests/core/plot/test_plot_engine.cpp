// The plot routines' drawn artists: counts, colours, labels, sample positions, note box.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/figure.h"
#include "figure/image.h"
#include "figure/lines.h"
#include "figure/polar/polar_axes.h"
#include "figure/text.h"

namespace kovra {
namespace {

using plot_support::FiniteRange;

std::string hex(const QColor& c) { return fig::to_hex(c); }

// Members are initialised in declaration order, so figure has to stand before ax, whose
// initialiser calls figure.add_subplot(). GoogleTest builds a new fixture object for each test, so
// curves drawn in one test do not shift the palette position seen by another.
class PlotEngine2D : public ::testing::Test {
protected:
    PlotEngine engine;
    fig::Figure figure;
    std::shared_ptr<fig::Axes> ax = figure.add_subplot();
    // Uses the engine's own parser, so variables and the BOX note reach the plot routines from one
    // newline-separated block, such as "b=2\nBOX=nota".
    ParameterSet params(const std::string& block) const { return engine.parser.parse_parameters(block); }
};

// ---- support steps --------------------------------------------------------------------------------

TEST(PlotSupport, LinspaceHitsBothEndsExactly) {
    // Seven samples over a width of 20 give a step of 20/6, which has no exact binary form. The
    // two ends must still be exact, hence EXPECT_EQ there, while the middle sample is compared
    // with a rounding tolerance.
    const Array v = plot_support::linspace(-10.0, 10.0, 7);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v.front(), -10.0);
    EXPECT_EQ(v.back(), 10.0);
    EXPECT_DOUBLE_EQ(v[3], 0.0);
    // With one sample the usual step (end - start) / (n - 1) has no value; the start is expected
    // back. Zero samples give an empty array.
    EXPECT_EQ(plot_support::linspace(2.0, 5.0, 1), Array{2.0});
    EXPECT_TRUE(plot_support::linspace(0.0, 1.0, 0).empty());
}

TEST(PlotSupport, SampleGridRowsAreYColumnsAreX) {
    // The first index is the row and follows y, the second is the column and follows x. Going from
    // row 0 to row 2 moves Y from 10 to 20 while X stays at 0; a swap of the two would draw maps
    // and surfaces transposed.
    const auto g = plot_support::sample_grid(0.0, 1.0, 10.0, 20.0, 3);
    ASSERT_EQ(g.X.rows, 3u);
    ASSERT_EQ(g.X.cols, 3u);
    EXPECT_EQ(g.X(2, 0), 0.0);
    EXPECT_EQ(g.X(0, 2), 1.0);
    EXPECT_EQ(g.Y(0, 2), 10.0);
    EXPECT_EQ(g.Y(2, 0), 20.0);
}

TEST(PlotSupport, FiniteRangeAndScaleLimits) {
    const double nan = std::nan(""), inf = INFINITY;
    // NaN and both infinities are skipped when the range is taken, which leaves -2 and 3. That
    // range has a width, so scale_limits hands it on unchanged.
    const std::vector<double> mixed{nan, -inf, 3.0, -2.0, inf};
    const FiniteRange r = plot_support::finite_range(mixed);
    EXPECT_EQ(r.lo, -2.0);
    EXPECT_EQ(r.hi, 3.0);
    EXPECT_EQ(plot_support::scale_limits(r), std::make_pair(-2.0, 3.0));

    // Without one finite value the range is empty. This is a different state from a flat range,
    // which still has a value to scale around.
    const std::vector<double> none{nan, inf, -inf};
    EXPECT_TRUE(plot_support::finite_range(none).empty());

    // A flat range would give a colour scale of zero width, so it is widened by 0.5 on both sides:
    // 4 becomes 3.5 to 4.5.
    const std::vector<double> flat{4.0, 4.0};
    EXPECT_EQ(plot_support::scale_limits(plot_support::finite_range(flat)), std::make_pair(3.5, 4.5));

    // Infinities turn into NaN in place and finite values keep their index, so a cleaned grid
    // still matches its x and y positions.
    const std::vector<double> cleaned = plot_support::finite_or_nan(mixed);
    EXPECT_TRUE(std::isnan(cleaned[1]));
    EXPECT_TRUE(std::isnan(cleaned[4]));
    EXPECT_EQ(cleaned[2], 3.0);
}

TEST(PlotSupport, NearestIndexTakesFirstOnTie) {
    const std::vector<double> y{-1.0, 0.0, 1.0, 2.0};
    EXPECT_EQ(plot_support::nearest_index(y, 0.5), 1u);   // tie between 0 and 1
    // 1.4 lies 0.4 from the value 1 and 0.6 from the value 2, so index 2 wins. The next check asks
    // for a position far outside the samples and gets the last index, so the result stays usable
    // as a row number.
    EXPECT_EQ(plot_support::nearest_index(y, 1.4), 2u);
    EXPECT_EQ(plot_support::nearest_index(y, 99.0), 3u);
}

TEST(PlotSupport, WignerExtent) {
    // A positive bound is expected to grow by the factor 1.25 and a negative one to shrink by 0.8,
    // so both move towards larger values: 10 gives 12.5 and -2 gives -1.6. Multiplying -2 by 1.25
    // would give -2.5, on the other side of the bound.
    EXPECT_DOUBLE_EQ(plot_support::wigner_extent(10.0), 12.5);
    EXPECT_DOUBLE_EQ(plot_support::wigner_extent(-2.0), -1.6);
    EXPECT_DOUBLE_EQ(plot_support::wigner_extent(0.0), 0.0);
}

// ---- red guard ------------------------------------------------------------------------------------

TEST(PlotEngine, SafeDataColorKeepsDataAwayFromRed) {
    struct Case {
        const char* in;
        const char* want;
    };
    // Strong reds, given as hex or by name, are replaced, while neighbours such as tomato and
    // maroon pass. A colour that passes comes back as the text that went in, not converted to hex,
    // and that includes an unknown name and the empty string.
    const Case cases[] = {
        {"#e74c3c", "#2980b9"}, {"#c0392b", "#2980b9"}, {"crimson", "#2980b9"}, {"red", "#2980b9"},
        {"tomato", "tomato"},   {"coral", "coral"},     {"salmon", "salmon"},   {"maroon", "maroon"},
        {"#2980b9", "#2980b9"}, {"no-such-colour", "no-such-colour"},           {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PlotEngine::_safe_data_color(c.in), c.want);
    }
    // The second argument takes the place of the default substitute #2980b9.
    EXPECT_EQ(PlotEngine::_safe_data_color("#ff0000", "black"), "black");
}

// ---- note box ---------------------------------------------------------------------------------------

TEST_F(PlotEngine2D, NoteBoxOnlyWhenThereIsText) {
    // Three ways of having no note: a block without BOX, a default-built set, and a BOX with
    // nothing after the equals sign. None of them may leave an empty frame on the axes.
    engine._draw_textbox(*ax, params("a=1"));
    engine._draw_textbox(*ax, ParameterSet{});
    engine._draw_textbox(*ax, params("BOX="));
    EXPECT_TRUE(ax->texts().empty());

    // The key is accepted in lower case too. In the C++ literal "\\n" is a backslash followed by
    // the letter n; the drawn text must hold a real line break instead.
    engine._draw_textbox(*ax, params("box=Linha 1\\nLinha 2"));
    ASSERT_EQ(ax->texts().size(), 1u);
    const auto& t = *ax->texts().front();
    EXPECT_EQ(t.text(), "Linha 1\nLinha 2");
    // The position is a fraction of the axes, not a data point, so the note keeps its corner
    // whatever ranges are plotted. Right and bottom alignment at (0.98, 0.02) make the box grow
    // inwards from the lower right corner as the text gets longer.
    EXPECT_EQ(t.coords(), fig::Coords::AxesFraction);
    EXPECT_DOUBLE_EQ(t.x(), 0.98);
    EXPECT_DOUBLE_EQ(t.y(), 0.02);
    EXPECT_EQ(t.ha(), fig::HAlign::Right);
    EXPECT_EQ(t.va(), fig::VAlign::Bottom);
    EXPECT_DOUBLE_EQ(t.fontsize(), 12.0);
    EXPECT_DOUBLE_EQ(t.zorder(), 10.0);
    ASSERT_TRUE(t.bbox().has_value());
    // QColor::rgb() reports full opacity whatever the alpha is, so the colour and the opacity are
    // checked separately.
    EXPECT_EQ(t.bbox()->facecolor.rgb(), QColor(Qt::white).rgb());
    // QColor holds alpha as an integer. The tolerance covers rounding to 8 bits, where half a step
    // is about 0.002.
    EXPECT_NEAR(t.bbox()->facecolor.alphaF(), 0.8, 0.003);
    EXPECT_EQ(hex(t.bbox()->edgecolor), "#808080");
    EXPECT_EQ(t.bbox()->pad_points, 6.0);
}

// ---- 2D curves --------------------------------------------------------------------------------------

TEST_F(PlotEngine2D, CurvesTakePaletteColoursLabelsAndWidth) {
    // No colour list is passed, so the palette applies. Its second entry is a red, which is
    // allowed here: curves of formulas are not moved away from red as measured data are.
    engine.plot_multiple_2d(*ax, {"sin(x)", "cos(x)", "x"}, -10.0, 10.0, 500, params(""), 3.5);
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 3u);
    const char* colours[] = {"#2980b9", "#e74c3c", "#27ae60"};
    const char* labels[] = {"sin(x)", "cos(x)", "x"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hex(lines[i]->color()), colours[i]);
        EXPECT_EQ(lines[i]->label(), labels[i]);
        EXPECT_DOUBLE_EQ(lines[i]->linewidth(), 3.5);
        ASSERT_EQ(lines[i]->xdata().size(), 500u);
        EXPECT_EQ(lines[i]->xdata().front(), -10.0);
        EXPECT_EQ(lines[i]->xdata().back(), 10.0);
    }
    // The expected value is computed from the stored sample position, so the check does not depend
    // on how linspace rounds sample 250.
    EXPECT_NEAR(lines[0]->ydata()[250], std::sin(lines[0]->xdata()[250]), 1e-12);
    EXPECT_EQ(ax->legend_handles().size(), 3u);
    EXPECT_EQ(ax->get_legend(), nullptr);  // the styling step builds the legend
}

TEST_F(PlotEngine2D, CustomColoursCycle) {
    // Two colours serve three curves: the third has index 2, and 2 % 2 = 0 leads back to red. The
    // names are resolved to their plain values, and red is not replaced.
    engine.plot_multiple_2d(*ax, {"x", "2*x", "3*x"}, 0.0, 1.0, 10, params(""), 2.0, {"red", "blue"});
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(hex(lines[0]->color()), "#ff0000");
    EXPECT_EQ(hex(lines[1]->color()), "#0000ff");
    EXPECT_EQ(hex(lines[2]->color()), "#ff0000");
    EXPECT_THROW(engine.plot_multiple_2d(*ax, {"x"}, 0.0, 1.0, 10, params(""), 2.0, {"nocolour"}), Error);
}

TEST_F(PlotEngine2D, ABadCustomColourFailsOnlyWhereItIsUsed) {
    // A colour no curve takes is no fault; one a curve takes stops there, and earlier curves stay.
    engine.plot_multiple_2d(*ax, {"x"}, 0.0, 1.0, 10, params(""), 2.0, {"blue", "nocolour"});
    ASSERT_EQ(ax->lines().size(), 1u);
    // A try block instead of EXPECT_THROW, since the message has to name the colour that failed.
    // FAIL() ends the test when no exception comes.
    try {
        engine.plot_multiple_2d(*ax, {"x", "2*x"}, 0.0, 1.0, 10, params(""), 2.0, {"blue", "nocolour"});
        FAIL() << "the second colour is not a colour";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nocolour"), std::string::npos) << e.what();
    }
    // One line is left from the first call and one from the second, where "x" was drawn in blue
    // before "2*x" met the bad name.
    EXPECT_EQ(ax->lines().size(), 2u);
}

TEST_F(PlotEngine2D, LaterDrawsContinueThePaletteCustomColoursStartAtTheirFirst) {
    engine.plot_multiple_2d(*ax, {"x"}, 0.0, 1.0, 10, params(""));
    engine.plot_multiple_2d(*ax, {"x**2", "x**3"}, 0.0, 1.0, 10, params(""));
    // The custom pair starts at its own first colour although three curves are already on the
    // axes. The palette call after it goes on from further down the palette instead of starting
    // again at #2980b9.
    engine.plot_multiple_2d(*ax, {"x**4", "x**5"}, 0.0, 1.0, 10, params(""), 2.0, {"green", "#123456"});
    engine.plot_multiple_2d(*ax, {"x**6"}, 0.0, 1.0, 10, params(""));
    std::vector<std::string> colors;
    for (const auto& l : ax->lines()) colors.push_back(hex(l->color()));
    EXPECT_EQ(colors, (std::vector<std::string>{"#2980b9", "#e74c3c", "#27ae60", "#008000", "#123456", "#16a085"}));
}

TEST_F(PlotEngine2D, DomainGapsAreNaNNotFaults) {
    // 201 samples over a width of 20 give a step of 0.1: index 99 is x = -0.1, still outside the
    // domain of sqrt, and index 200 is x = 10. Index 100, right at the border, is left unchecked.
    engine.plot_multiple_2d(*ax, {"sqrt(x)"}, -10.0, 10.0, 201, params(""));
    const auto& y = ax->lines().front()->ydata();
    EXPECT_TRUE(std::isnan(y[0]));
    EXPECT_TRUE(std::isnan(y[99]));
    EXPECT_DOUBLE_EQ(y[200], std::sqrt(10.0));
}

TEST_F(PlotEngine2D, ParametersAndNoteReachTheCurves) {
    // A parameter may use earlier ones and x itself: A = 9² = 81 and b = 81·x, so the curve is
    // 81·x·sin(x). With 31 samples over 3 the step is 0.1, and index 10 is x = 1. The BOX entry
    // ends up as the note.
    engine.plot_multiple_2d(*ax, {"b*sin(x)"}, 0.0, 3.0, 31, params("sigma=9\nA=sigma**2\nb=x*A\nBOX=nota"));
    const auto& line = *ax->lines().front();
    EXPECT_NEAR(line.ydata()[10], 81.0 * 1.0 * std::sin(1.0), 1e-9);
    ASSERT_EQ(ax->texts().size(), 1u);
    EXPECT_EQ(ax->texts().front()->text(), "nota");
}

TEST_F(PlotEngine2D, ConstantExpressionDrawsAHorizontalLine) {
    // An expression without x yields one value, which has to be spread over the 50 samples so that
    // y is as long as x.
    engine.plot_multiple_2d(*ax, {"1"}, -5.0, 5.0, 50, params(""));
    const auto& y = ax->lines().front()->ydata();
    ASSERT_EQ(y.size(), 50u);
    for (const double v : y) EXPECT_EQ(v, 1.0);
}

TEST_F(PlotEngine2D, EmptyListDrawsOnlyTheNote) {
    engine.plot_multiple_2d(*ax, {}, -10.0, 10.0, 100, params("BOX=só a nota"));
    EXPECT_TRUE(ax->lines().empty());
    EXPECT_EQ(ax->texts().size(), 1u);
}

TEST_F(PlotEngine2D, FaultStopsButKeepsEarlierCurves) {
    try {
        // Curves are evaluated and drawn one by one, so "x" is on the axes when "z" fails and
        // "x**2" is not reached. The note comes after the curves, which is why it is missing here.
        engine.plot_multiple_2d(*ax, {"x", "z", "x**2"}, 0.0, 1.0, 10, params("BOX=n"));
        FAIL() << "z is unknown";
    } catch (const Error& e) {
        // rfind with start position 0 can match at the very beginning or not at all, so a result
        // of 0 means "starts with this prefix".
        EXPECT_EQ(std::string(e.what()).rfind("Erro no cálculo 1D: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(ax->lines().size(), 1u);
    EXPECT_TRUE(ax->texts().empty());
}

// ---- parametric ---------------------------------------------------------------------------------------

TEST_F(PlotEngine2D, ParametricCurveTakesTheAxesCycleAndNoLabel) {
    // The curve parameter is itself written x in both expressions. The first sample is x = -10, so
    // the first abscissa is cos(3·-10) = cos(-30).
    engine.plot_parametric(*ax, "cos(3*x)", "sin(x)", -10.0, 10.0, 400, params(""));
    engine.plot_parametric(*ax, "x", "x", 0.0, 1.0, 5, params(""));
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 2u);
    const auto& c = *lines[0];
    ASSERT_EQ(c.xdata().size(), 400u);
    EXPECT_DOUBLE_EQ(c.xdata().front(), std::cos(-30.0));
    EXPECT_DOUBLE_EQ(c.ydata().back(), std::sin(10.0));
    EXPECT_DOUBLE_EQ(c.linewidth(), 2.0);
    // Without a label the curve stays out of the legend handles, unlike the curves of
    // plot_multiple_2d, which are labelled with their expression.
    EXPECT_FALSE(c.has_legend_label());
    EXPECT_TRUE(ax->legend_handles().empty());
    EXPECT_NE(hex(lines[0]->color()), hex(lines[1]->color()));
    // These colours come from the axes' own cycle, not from the palette of the 2D curves, and the
    // second call takes the next one.
    EXPECT_EQ(hex(lines[0]->color()), hex(fig::cycle_color(0)));
    EXPECT_EQ(hex(lines[1]->color()), hex(fig::cycle_color(1)));
}

// ---- colour image -------------------------------------------------------------------------------------

TEST_F(PlotEngine2D, ImageSpansTheRangesWithRowZeroAtTheBottom) {
    // Plotting "y" makes each cell hold its own height, so the value of the first cell shows which
    // way up the grid is stored.
    auto image = engine.plot_map_2d(*ax, "y", -10.0, 10.0, -2.0, 2.0, 20, params(""), "plasma");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->grid().rows, 20u);
    EXPECT_EQ(image->grid().cols, 20u);
    EXPECT_EQ(image->extent(), (std::array<double, 4>{-10.0, 10.0, -2.0, 2.0}));
    EXPECT_TRUE(image->origin_lower());
    // With equal aspect, ranges of 20 by 4 would shrink to a thin strip.
    EXPECT_FALSE(image->aspect_equal());
    EXPECT_EQ(image->cmap().name(), "plasma");
    EXPECT_DOUBLE_EQ(image->vmin(), -2.0);
    EXPECT_DOUBLE_EQ(image->vmax(), 2.0);
    EXPECT_EQ(image->grid().data.front(), -2.0);  // row 0: lowest y
    EXPECT_THROW(engine.plot_map_2d(*ax, "x", 0, 1, 0, 1, 5, params(""), "no_such_map"), Error);
}

TEST_F(PlotEngine2D, ImageLeavesOutNonFiniteValuesAndScalesOnTheRest) {
    // 1/x is ±inf on the column x = 0, log(x) NaN left of it.
    auto image = engine.plot_map_2d(*ax, "1/x + 0*y", -2.0, 2.0, -1.0, 1.0, 5, params(""));
    ASSERT_NE(image, nullptr);
    // Five samples over [-2, 2] fall on whole numbers, so index 2 of the first row is exactly x =
    // 0. The other columns hold -0.5, -1, 1 and 0.5, which gives the scale from -1 to 1.
    EXPECT_TRUE(std::isnan(image->grid().data[2]));
    EXPECT_DOUBLE_EQ(image->vmin(), -1.0);
    EXPECT_DOUBLE_EQ(image->vmax(), 1.0);
}

TEST_F(PlotEngine2D, FlatAndEmptyImages) {
    auto flat = engine.plot_map_2d(*ax, "0*x", -1.0, 1.0, -1.0, 1.0, 4, params(""));
    ASSERT_NE(flat, nullptr);
    EXPECT_DOUBLE_EQ(flat->vmin(), -0.5);
    EXPECT_DOUBLE_EQ(flat->vmax(), 0.5);

    // A constant has to fill the full 4 by 4 grid, 16 cells, or rendering would have too few
    // values.
    auto constant = engine.plot_map_2d(*ax, "3", -1.0, 1.0, -1.0, 1.0, 4, params(""));
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->grid().data.size(), 16u);
    EXPECT_NO_THROW(figure.render());

    // A separate figure keeps the images drawn above out of the artist count below.
    fig::Figure other;
    auto empty_ax = other.add_subplot();
    auto none = engine.plot_map_2d(*empty_ax, "sqrt(-1-x**2)", -1.0, 1.0, -1.0, 1.0, 4, params("BOX=nota"));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(empty_ax->artists().size() == 1u);  // only the note
    ASSERT_EQ(empty_ax->texts().size(), 1u);
    // The user's note and the message about missing values share one text box, the message on the
    // second line, so that neither covers the other in the same corner.
    EXPECT_EQ(empty_ax->texts().front()->text(), std::string("nota\n") + plot_support::NO_FINITE_VALUES);
}

TEST_F(PlotEngine2D, MapFaultsCarryThe2DPrefix) {
    try {
        engine.plot_map_2d(*ax, "x+", -1.0, 1.0, -1.0, 1.0, 4, params(""));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro no cálculo 2D: ", 0), 0u) << e.what();
    }
    // The expression is evaluated before the colour map is looked up.
    try {
        engine.plot_map_2d(*ax, "x+", -1.0, 1.0, -1.0, 1.0, 4, params(""), "nomap");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro no cálculo 2D: ", 0), 0u) << e.what();
    }
    try {
        // The expression is valid this time, so the call gets as far as the colour map and the
        // message names it.
        engine.plot_map_2d(*ax, "x", -1.0, 1.0, -1.0, 1.0, 4, params(""), "nomap");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nomap"), std::string::npos) << e.what();
    }
    // Each of the three calls failed before adding an artist, so a fault leaves no half-drawn map.
    EXPECT_TRUE(ax->artists().empty());
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

TEST(PlotSupport, LevelsUseTheFiniteRangeAndAFlatOneGetsAUnitScale) {
    const plot_support::FiniteRange r{-1.0, 1.0};
    // Line levels must lie strictly inside the range, since a contour at the extreme value itself
    // shrinks to a point or vanishes. The count is an upper bound on intervals: 20 allows up to 21
    // levels.
    const auto lines = plot_support::line_levels(r, 20);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 21u);
    EXPECT_GT(lines.front(), -1.0);
    EXPECT_LT(lines.back(), 1.0);
    // Bands have to reach or pass both ends; otherwise the lowest and highest values would stay
    // uncoloured.
    const auto bands = plot_support::band_levels(r, 50);
    EXPECT_LE(bands.size(), 51u);
    EXPECT_LE(bands.front(), -1.0);
    EXPECT_GE(bands.back(), 1.0);

    const plot_support::FiniteRange flat{2.0, 2.0};
    // The flat range is first widened to 1.5 to 2.5. At least two levels are required, because one
    // level does not enclose a band.
    const auto flat_bands = plot_support::band_levels(flat, 8);
    ASSERT_GE(flat_bands.size(), 2u);
    EXPECT_LE(flat_bands.front(), 1.5);
    EXPECT_GE(flat_bands.back(), 2.5);
    EXPECT_DOUBLE_EQ(plot_support::floor_offset(-1.0, 1.0), -1.4);
}

TEST(PlotSupport, UnitDirectionsKeepZeroAndLeaveOutNonFinite) {
    // Index by index: a 3-4-5 triangle, a zero vector, a vector with one NaN component, and one
    // whose squares exceed the range of double.
    const std::vector<double> u{3.0, 0.0, NAN, 1e300};
    const std::vector<double> v{4.0, 0.0, 1.0, 1e300};
    const auto d = plot_support::unit_directions(u, v);
    EXPECT_DOUBLE_EQ(d.u[0], 0.6);
    EXPECT_DOUBLE_EQ(d.v[0], 0.8);
    EXPECT_DOUBLE_EQ(d.speed[0], 5.0);
    EXPECT_EQ(d.u[1], 0.0);
    // A zero vector gets the divisor 1, so its direction stays 0 instead of becoming 0/0 = NaN.
    EXPECT_EQ(d.speed[1], 1.0);
    // One NaN component is enough to drop the whole arrow, although the other component is 1.
    EXPECT_TRUE(std::isnan(d.u[2]) && std::isnan(d.speed[2]));
    EXPECT_NEAR(d.u[3], std::sqrt(0.5), 1e-15);  // hypot does not overflow
    EXPECT_TRUE(std::isnan(plot_support::speeds(u, v)[2]));
}

}  // namespace
}  // namespace kovra


namespace kovra {
namespace {

// The parsed empty block needs engine and the axes need figure, so both stand first. On these axes
// a line's x data are the angles in radians and its y data the radii.
class PlotEnginePolar : public ::testing::Test {
protected:
    PlotEngine engine;
    fig::Figure figure;
    std::shared_ptr<fig::PolarAxes> ax = figure.add_subplot_as<fig::PolarAxes>(1, 1, 1);
    ParameterSet none = engine.parser.parse_parameters("");
};

constexpr double TWO_PI = 2.0 * 3.141592653589793;

TEST(PlotSupport, SplitExpressionsTrimsAndDropsEmptyPieces) {
    // The piece between the two semicolons and the tab after the last one are empty once trimmed,
    // so they yield no curve.
    EXPECT_EQ(plot_support::split_expressions(" sin(x) ;; cos(x);\t"), (std::vector<std::string>{"sin(x)", "cos(x)"}));
    EXPECT_TRUE(plot_support::split_expressions("  ").empty());
    EXPECT_EQ(plot_support::split_expressions("x"), std::vector<std::string>{"x"});
}

TEST_F(PlotEnginePolar, NoExpressionDrawsTheClosedCardioid) {
    // The type is written out because plot_polar also accepts a single string, which a bare {}
    // could mean as well.
    engine.plot_polar(*ax, std::vector<std::string>{}, 0.0, TWO_PI, 100, none);
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& t = lines[0]->xdata();
    const auto& r = lines[0]->ydata();
    ASSERT_EQ(t.size(), 101u);  // first sample appended after the last
    EXPECT_EQ(t.back(), t.front());
    EXPECT_EQ(r.back(), r.front());
    // The curve drawn in place of an expression is 1+cos(x), whose radius at angle 0 is 1 + 1 = 2.
    EXPECT_DOUBLE_EQ(r.front(), 2.0);
    EXPECT_EQ(lines[0]->label(), "1+cos(x)");
    EXPECT_EQ(hex(lines[0]->color()), "#2980b9");
}

TEST_F(PlotEnginePolar, DegreesModeConvertsAndClosesAFullTurn) {
    // Set to a different grid beforehand, so the final check shows that degrees mode replaces it
    // with lines at 45 degree steps.
    ax->set_thetagrids({0, 90});
    engine.plot_polar(*ax, "x", 0.0, 360.0, 50, none, 2.0, {}, true);
    const auto& line = *ax->lines().front();
    ASSERT_EQ(line.xdata().size(), 51u);
    // Index 49 is the last real sample, 360 degrees converted to 2π; index 50 is the closing copy
    // of the first.
    EXPECT_NEAR(line.xdata()[49], TWO_PI, 1e-12);
    EXPECT_NEAR(line.ydata()[49], TWO_PI, 1e-12);  // the expression sees radians
    EXPECT_EQ(ax->thetagrids(), (std::vector<double>{0, 45, 90, 135, 180, 225, 270, 315}));
}

TEST_F(PlotEnginePolar, PartialTurnStaysOpenAndClosingCanBeTurnedOff) {
    // 3.14 is about half a turn, so no closing point is added. The second call covers a full turn,
    // and its last argument switches the closing off.
    engine.plot_polar(*ax, "1+x", 0.0, 3.14, 40, none);
    engine.plot_polar(*ax, "1+x", 0.0, TWO_PI, 40, none, 2.0, {}, false, false);
    const auto lines = ax->lines();
    EXPECT_EQ(lines[0]->xdata().size(), 40u);
    EXPECT_EQ(lines[1]->xdata().size(), 40u);
}

TEST_F(PlotEnginePolar, PaletteLabelsWidthAndConstantRadius) {
    engine.plot_polar(*ax, "2; cos(2*x)", 0.0, TWO_PI, 64, engine.parser.parse_parameters("BOX=polar"), 1.25);
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(hex(lines[0]->color()), "#2980b9");
    EXPECT_EQ(hex(lines[1]->color()), "#e74c3c");
    EXPECT_EQ(lines[0]->label(), "2");
    EXPECT_EQ(lines[1]->label(), "cos(2*x)");
    EXPECT_DOUBLE_EQ(lines[1]->linewidth(), 1.25);
    for (const double r : lines[0]->ydata()) EXPECT_EQ(r, 2.0);  // a circle
    EXPECT_EQ(ax->texts().size(), 1u);
    EXPECT_NO_THROW(figure.render());  // negative radii of cos(2x) pass through the centre

    std::vector<std::string> many;
    // Two curves exist already, so these eleven take the positions 2 to 12. The first and the last
    // are ten apart, one full round of the palette, and so share a colour.
    for (int i = 0; i < 11; ++i) many.push_back("1");
    engine.plot_polar(*ax, many, 0.0, 1.0, 3, none);
    EXPECT_EQ(hex(ax->lines()[2]->color()), "#27ae60");       // after the two curves already drawn
    EXPECT_EQ(hex(ax->lines().back()->color()), "#27ae60");   // colour 12 wraps to the third
}

TEST_F(PlotEnginePolar, FaultKeepsEarlierCurves) {
    // Drawing goes in list order: "x" is on the axes before the unknown name "w" throws.
    EXPECT_THROW(engine.plot_polar(*ax, "x; w", 0.0, 1.0, 5, none), Error);
    EXPECT_EQ(ax->lines().size(), 1u);
}

}  // namespace
}  // namespace kovra
