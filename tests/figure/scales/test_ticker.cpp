// Tick locator and formatter, autoscaled limits and contour levels, against reference tables.
#include "figure/figure_error.h"
#include "figure/scales/ticker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

using namespace kovra::fig;
using nlohmann::json;

namespace {

// Checks tick positions, tick labels, view limits and contour levels, first against JSON reference
// tables and then against values written into the tests. For an axis the results form a chain: the
// data range becomes view limits, the axis length becomes a cap on intervals, both give the ticks,
// and ticks plus limits give the labels. An error early in the chain therefore shows up again in
// the later comparisons. The tests share only constants and two small helpers, so they can run in
// any order.
json load_reference(const std::string& file) {
    std::ifstream in(std::string(KOVRA_TEST_DATA) + "/reference/" + file);
    EXPECT_TRUE(in.good()) << file;
    return json::parse(in);
}

// A size mismatch ends this helper before the loop can index past the shorter list, but the
// calling test carries on with its next check. A tolerance of 0.0 demands equal doubles.
void expect_values_near(const std::vector<double>& got, const json& want, double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i].get<double>(), tol) << what << " [" << i << "]";
}

std::vector<std::string> strings(const json& j) { return j.get<std::vector<std::string>>(); }

// NaN compares unequal to itself, so it serves here only as an input, and results are checked by
// emptiness, text or fallback values.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Default subplot box of a figure at 100 dpi: 77.5 % of the width, 77 % of the height.
constexpr double DPI = 100.0;
constexpr double FONT_PT = 10.0;

}  // namespace

TEST(TickerReference, EveryAxisOfTicksJsonMatches) {
    const json ref = load_reference("ticks.json");
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(ref["cases"].empty());
    for (const json& c : ref["cases"]) {
        const double width_in = c["figsize"][0];
        const double height_in = c["figsize"][1];
        const auto& d = c["data"];
        struct Axis {
            const char* name;
            double lo, hi, length_px;
            AxisOrientation orientation;
        };
        // The data array is ordered x low, x high, y low, y high. Lengths are in pixels: a 4 by 3
        // inch figure gives 0.775 * 4 * 100 = 310 for x and 0.77 * 3 * 100 = 231 for y.
        const Axis axes[] = {
            {"x", d[0], d[1], (0.9 - 0.125) * width_in * DPI, AxisOrientation::Horizontal},
            {"y", d[2], d[3], (0.88 - 0.11) * height_in * DPI, AxisOrientation::Vertical},
        };
        for (const Axis& a : axes) {
            const std::string key = a.name;
            const std::string what = c.dump() + " axis " + key;
            // The computed limits, not those of the table, feed the locator and formatter below,
            // so the whole chain is tested together.
            const ViewLimits lim = autoscale_limits(a.lo, a.hi);
            const double width = lim.hi - lim.lo;
            // Tolerances scale with the view width, because a fixed one would be too loose for
            // tiny ranges and too strict for huge ones.
            EXPECT_NEAR(lim.lo, c[key + "lim"][0].get<double>(), 1e-12 * width) << what;
            EXPECT_NEAR(lim.hi, c[key + "lim"][1].get<double>(), 1e-12 * width) << what;

            const int intervals = max_tick_intervals(a.length_px, FONT_PT, DPI, a.orientation);
            const std::vector<double> ticks = NiceLocator(intervals).ticks(lim.lo, lim.hi);
            expect_values_near(ticks, c[key + "ticks"], 1e-9 * width, what);

            // All ticks go in at once, since the decimals and the offset are chosen for the set
            // and not for each label.
            const TickLabels labels = ScalarFormatter().format(ticks, lim.lo, lim.hi);
            EXPECT_EQ(labels.labels, strings(c[key + "ticklabels"])) << what;
            EXPECT_EQ(labels.offset_text, c[key + "offset"].get<std::string>()) << what;
        }
    }
}

TEST(TickerReference, EveryCaseOfLevelsJsonMatches) {
    const json ref = load_reference("levels.json");
    ASSERT_FALSE(ref["cases"].empty());
    for (const json& c : ref["cases"]) {
        const double zmin = c["zmin"];
        const double zmax = c["zmax"];
        const ContourLevels levels = contour_levels(zmin, zmax, c["request"].get<int>());
        // Exact: levels are the doubles nearest their decimal values, as the reference's are.
        expect_values_near(levels.filled, c["filled_levels"], 0.0, c.dump() + " filled");
        expect_values_near(levels.lines, c["line_levels"], 0.0, c.dump() + " lines");
    }
}

TEST(Autoscale, MarginsAndDegenerateRanges) {
    // The default margin is 5 % of the range on each side: 0.05 * 10 = 0.5.
    EXPECT_EQ(autoscale_limits(0.0, 10.0), (ViewLimits{-0.5, 10.5}));
    EXPECT_EQ(autoscale_limits(10.0, 0.0), (ViewLimits{-0.5, 10.5}));  // order of the ends is free
    // The third argument is the margin as a fraction, and zero keeps the data range as it is.
    EXPECT_EQ(autoscale_limits(0.0, 10.0, 0.0), (ViewLimits{0.0, 10.0}));

    // A single value still gets a view of non-zero width around it.
    for (double v : {0.0, 3.0, -250.0, 1e-20, 1e20}) {
        // The widening has to grow with the value: near 1e20 neighbouring doubles lie thousands
        // apart, so adding a small constant would leave the limits equal to v.
        const ViewLimits lim = autoscale_limits(v, v);
        EXPECT_LT(lim.lo, v) << v;
        EXPECT_GT(lim.hi, v) << v;
        EXPECT_NEAR(lim.hi - v, v - lim.lo, 1e-12 * (lim.hi - lim.lo)) << v;
    }
    // Zero has no magnitude to scale by, so a fixed 0.05 is used on each side. For 2.0 below, 5 %
    // of the value gives 0.1.
    EXPECT_EQ(nonsingular(0.0, 0.0), (ViewLimits{-0.05, 0.05}));
    EXPECT_EQ(nonsingular(2.0, 2.0), (ViewLimits{1.9, 2.1}));
    EXPECT_EQ(nonsingular(-1.0, 1.0), (ViewLimits{-1.0, 1.0}));

    // No finite data: the empty-axes default.
    EXPECT_EQ(autoscale_limits(NaN, 1.0), (ViewLimits{0.0, 1.0}));
    EXPECT_EQ(autoscale_limits(-INF, INF), (ViewLimits{0.0, 1.0}));
    // The width, 3.4e308, exceeds the largest double, so the ends come back unchanged instead of
    // turning infinite.
    EXPECT_EQ(autoscale_limits(-1.7e308, 1.7e308), (ViewLimits{-1.7e308, 1.7e308}));  // no overflow
}

TEST(Locator, IntervalCountFollowsAxisLengthAndFont) {
    // 558 pt wide: 18 labels of 30 pt would fit, capped at the automatic maximum.
    EXPECT_EQ(max_tick_intervals(775, 10, 100, AxisOrientation::Horizontal), MAX_AUTO_INTERVALS);
    // 310 px at 100 dpi is 223.2 pt, and 223.2 / 30 = 7.44 rounds down to 7.
    EXPECT_EQ(max_tick_intervals(310, 10, 100, AxisOrientation::Horizontal), 7);
    // Vertical labels stack, so they need less room: 231 px is 166.3 pt, which at two font sizes
    // (20 pt) per label gives 8.3, hence 8.
    EXPECT_EQ(max_tick_intervals(231, 10, 100, AxisOrientation::Vertical), 8);
    EXPECT_EQ(max_tick_intervals(231, 20, 100, AxisOrientation::Vertical), 4);  // bigger font, fewer
    EXPECT_EQ(max_tick_intervals(462, 10, 200, AxisOrientation::Vertical), 8);  // same inches
    // 7.2 pt is less than one label, yet the result stays at 1, so the locator still gets a usable
    // count.
    EXPECT_EQ(max_tick_intervals(10, 10, 100, AxisOrientation::Horizontal), 1);
    EXPECT_EQ(max_tick_intervals(0, 10, 100, AxisOrientation::Horizontal), 1);
    // A zero font size puts no limit on the labels and gives the cap, while a zero dpi or a NaN
    // length falls back to 1.
    EXPECT_EQ(max_tick_intervals(500, 0, 100, AxisOrientation::Horizontal), MAX_AUTO_INTERVALS);
    EXPECT_EQ(max_tick_intervals(500, 10, 0, AxisOrientation::Horizontal), 1);
    EXPECT_EQ(max_tick_intervals(NaN, 10, 100, AxisOrientation::Horizontal), 1);
}

TEST(Locator, NiceTicksStayInsideTheView) {
    struct Case {
        double lo, hi;
        int intervals;
        std::vector<double> want;
    };
    // The count is an upper bound that picks the step: for 0.05 to 0.95 with 4 intervals, 0.9 / 4
    // = 0.225 is rounded up to 0.25. Multiples of the step outside the view are dropped, and a
    // reversed view still gives ascending ticks.
    const Case cases[] = {
        {0.0, 1.0, 5, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {1.0, 0.0, 5, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},      // reversed view
        {0.05, 0.95, 4, {0.25, 0.5, 0.75}},                  // 2.5 is a nice step
        {-3.0, 7.0, 1, {0.0, 5.0}},                          // step 10 leaves one tick: take 5
        {0.1, 0.9, 1, {0.25, 0.5, 0.75}},                    // 1 and 0.5 leave one or none
        {0.3, 0.7, 2, {0.4, 0.6}},
        {1e-9, 3e-9, 2, {1e-9, 2e-9, 3e-9}},
        {1e9, 3e9, 2, {1e9, 2e9, 3e9}},
        {-0.0011, -0.0009, 3, {-0.0011, -0.001, -0.0009}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = nice_ticks(c.lo, c.hi, c.intervals);
        ASSERT_EQ(got.size(), c.want.size()) << c.lo << " " << c.hi;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-12 * std::abs(c.hi - c.lo)) << c.lo << " " << c.hi;
    }
    // Ticks are exact decimals, not accumulated sums.
    EXPECT_EQ(nice_ticks(0.0, 1.0, 10)[3], 0.3);
    // Adding 0.1 ten times gives 0.9999999999999999, so this exact comparison would expose a
    // running sum.
    EXPECT_EQ(nice_ticks(0.0, 1.0, 10).back(), 1.0);
    // The step is 0.2, the first tick is 12345.0 and the second must equal the literal to the last
    // bit.
    EXPECT_EQ(nice_ticks(12344.9, 12346.6, 9)[1], 12345.2);
    // Degenerate views.
    EXPECT_EQ(nice_ticks(2.0, 2.0, 5), std::vector<double>{2.0});
    // Non-finite views give no ticks and do not throw, unlike contour_levels further down.
    EXPECT_TRUE(nice_ticks(NaN, 1.0, 5).empty());
    EXPECT_TRUE(nice_ticks(0.0, INF, 5).empty());
    // Views at the ends of the double range.
    const std::vector<double> huge = nice_ticks(-1e308, 1e308, 4);
    // The width of 2e308 overflows a double, so the step of 5e307 cannot come from a plain hi -
    // lo.
    EXPECT_EQ(huge, (std::vector<double>{-1e308, -5e307, 0.0, 5e307, 1e308}));
    const std::vector<double> tiny = nice_ticks(1e-300, 3e-300, 4);
    ASSERT_GE(tiny.size(), 3u);
    // No tolerance here: a tick may touch the end of the view but not pass it by rounding.
    EXPECT_GE(tiny.front(), 1e-300);
    EXPECT_LE(tiny.back(), 3e-300);
}

TEST(Locator, FixedPositionsWithCategoryLabels) {
    const FixedLocator locator({0.0, 1.0, 2.0, 3.0});
    EXPECT_EQ(locator.ticks(0.5, 2.5), (std::vector<double>{1.0, 2.0}));
    // A reversed view selects the same positions, in ascending order.
    EXPECT_EQ(locator.ticks(3.0, -1.0), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    EXPECT_TRUE(locator.ticks(4.0, 5.0).empty());

    // There is one label fewer than positions, so position 2.0 formats as an empty string.
    const FixedFormatter formatter({0.0, 1.0, 2.0}, {"maçã", "pera"});
    // Labels are found by position and not by index: the order is free, and 0.9999999 is close
    // enough to 1.0 to get its label.
    const std::vector<double> ticks = {1.0, 0.0, 2.0, 0.9999999};
    const TickLabels labels = formatter.format(ticks, 0.0, 2.0);
    EXPECT_EQ(labels.labels, (std::vector<std::string>{"pera", "maçã", "", "pera"}));
    EXPECT_EQ(labels.offset_text, "");
}

TEST(Formatter, OffsetsScalesAndSigns) {
    struct Case {
        std::vector<double> ticks;
        double lo, hi;
        std::vector<std::string> labels;
        std::string offset;
    };
    // A label is the tick minus the offset, divided by the scale: -12346.0 - (-12340) = -6.0.
    // Decimals are shared, hence "−6.0" beside "−5.5". With both parts present, the offset text
    // puts the scale before the offset. Expected strings use the typographic minus, not the ASCII
    // hyphen.
    const Case cases[] = {
        // Negative values sharing leading digits get a negative offset.
        {{-12346.0, -12345.5, -12345.0}, -12346.2, -12344.8, {"−6.0", "−5.5", "−5.0"}, "−1.234e4"},
        // Large and small values get a power-of-ten scale.
        {{-2e7, 0.0, 2e7}, -2.5e7, 2.5e7, {"−2", "0", "2"}, "1e7"},
        {{0.0, 5e-6, 1e-5}, -1e-6, 1.1e-5, {"0.0", "0.5", "1.0"}, "1e−5"},
        // Offset and scale together.
        {{1.0000001e6, 1.0000002e6}, 1.00000005e6, 1.00000025e6, {"0.1", "0.2"}, "+1e6"},
        {{3e-7 + 1e-13, 3e-7 + 2e-13}, 3e-7 + 0.5e-13, 3e-7 + 2.5e-13, {"1", "2"}, "1e−13+3e−7"},
        // A lone tick takes its precision from the view.
        {{2.5}, 2.1, 2.9, {"2.5"}, ""},
        // Labels never read "−0".
        {{-1e-12, 1.0, 2.0}, -0.5, 2.5, {"0", "1", "2"}, ""},
        // Across zero: no offset even for long numbers.
        {{-1000.0, 0.0, 1000.0}, -1200.0, 1200.0, {"−1000", "0", "1000"}, ""},
        // Offset whose significand is whole.
        {{50000.1, 50000.2, 50000.3}, 50000.05, 50000.35, {"0.1", "0.2", "0.3"}, "+5e4"},
    };
    for (const Case& c : cases) {
        const TickLabels got = ScalarFormatter().format(c.ticks, c.lo, c.hi);
        EXPECT_EQ(got.labels, c.labels) << c.ticks.front();
        EXPECT_EQ(got.offset_text, c.offset) << c.ticks.front();
    }

    EXPECT_TRUE(ScalarFormatter().format({}, 0.0, 1.0).labels.empty());

    ScalarFormatter::Options plain;
    // With offsets off, the labels carry the full values.
    plain.use_offset = false;
    const TickLabels no_offset = ScalarFormatter(plain).format(std::vector<double>{12345.0, 12346.0}, 12344.0, 12347.0);
    EXPECT_EQ(no_offset.labels, (std::vector<std::string>{"12345", "12346"}));
    EXPECT_EQ(no_offset.offset_text, "");
}

TEST(Formatter, CoordinateReadout) {
    // Without a pixel size the value is rounded to six significant digits.
    EXPECT_EQ(format_coordinate(1.23456789), "1.23457");
    EXPECT_EQ(format_coordinate(-2.5), "−2.5");
    EXPECT_EQ(format_coordinate(0.0), "0");
    EXPECT_EQ(format_coordinate(1.5e-7), "1.5e−7");
    EXPECT_EQ(format_coordinate(6.02214076e23), "6.02214e23");
    EXPECT_EQ(format_coordinate(NaN), "nan");
    EXPECT_EQ(format_coordinate(-INF), "−inf");
    // With a pixel size: enough decimals to tell neighbouring pixels apart, no more.
    EXPECT_EQ(format_coordinate(3.14159265, 0.013), "3.14");
    // A pixel of 0.00013 is at least 1e-4, so four decimals are kept. For 0.013 above, the same
    // reasoning gives two.
    EXPECT_EQ(format_coordinate(-3.14159265, 0.00013), "−3.1416");
    EXPECT_EQ(format_coordinate(1234.5678, 20.0), "1235");
    // In exponent form the decimals apply to the significand: 1e-10 / 1e-7 = 1e-3 gives three.
    EXPECT_EQ(format_coordinate(1.234567e-7, 1e-10), "1.235e−7");
    // A value that rounds to zero loses its sign, and a NaN pixel size below acts as if none were
    // given.
    EXPECT_EQ(format_coordinate(-0.0004, 0.01), "0.00");
    EXPECT_EQ(format_coordinate(2.0, NaN), "2");
    EXPECT_EQ(with_true_minus("-1e-5"), "−1e−5");
}

TEST(ContourLevels, FlatAndInvalidRanges) {
    for (double z : {0.0, 3.0, -7.25, 1e-30, 1e30}) {
        for (int n : {1, 7, 50}) {
            const ContourLevels levels = contour_levels(z, z, n);
            // Must be fatal, because front() and back() below are undefined on an empty vector.
            ASSERT_GE(levels.filled.size(), 2u) << z;
            EXPECT_LE(levels.filled.size(), 3u) << z;
            EXPECT_LE(levels.filled.front(), z) << z;
            EXPECT_GE(levels.filled.back(), z) << z;
            EXPECT_TRUE(std::is_sorted(levels.filled.begin(), levels.filled.end()));
            // Lines lie strictly inside the range, and a flat range has no inside.
            EXPECT_TRUE(levels.lines.empty()) << z;
        }
    }
    EXPECT_EQ(contour_levels(3.0, 3.0, 10).filled, (std::vector<double>{2.8, 3.0, 3.2}));

    const ContourLevels huge = contour_levels(-1.7e308, 1.7e308, 4);
    ASSERT_FALSE(huge.filled.empty());
    for (double v : huge.filled) EXPECT_TRUE(std::isfinite(v));

    EXPECT_THROW(contour_levels(NaN, 1.0, 10), FigureError);
    EXPECT_THROW(contour_levels(0.0, INF, 10), FigureError);
    EXPECT_THROW(contour_levels(-INF, INF, 10), FigureError);
}

TEST(ContourLevels, RequestLimitsAndOrder) {
    // Reversed ends give the same levels.
    EXPECT_EQ(contour_levels(1.0, -1.0, 8).filled, contour_levels(-1.0, 1.0, 8).filled);
    // At most n + 1 filled levels, covering the range, for any request.
    for (int n = -3; n <= 40; ++n) {
        const ContourLevels levels = contour_levels(0.37, 2.9, n);
        // Requests below 1 count as 1, so n = -3 still allows two levels.
        const std::size_t most = static_cast<std::size_t>(std::max(1, n)) + 1;
        EXPECT_LE(levels.filled.size(), most) << n;
        EXPECT_LE(levels.filled.front(), 0.37) << n;
        EXPECT_GE(levels.filled.back(), 2.9) << n;
        // Filled levels may reach past the data to cover it, whereas a line on or beyond an end
        // would have nothing to trace.
        for (double v : levels.lines) {
            EXPECT_GT(v, 0.37);
            EXPECT_LT(v, 2.9);
        }
    }
    // One interval cannot cover a range across zero with nice multiples: two are the fewest.
    const ContourLevels across = contour_levels(-0.3, 0.4, 1);
    // A request of 1 yields three levels here, one more than the n + 1 bound checked above for a
    // range on one side of zero.
    EXPECT_EQ(across.filled, (std::vector<double>{-0.5, 0.0, 0.5}));
    EXPECT_EQ(across.lines, std::vector<double>{0.0});
}
