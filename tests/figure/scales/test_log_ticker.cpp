// Ticks, labels and autoscaled limits of log axes against the reference table.
#include "figure/scales/log_ticker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>

using namespace kovra::fig;
using nlohmann::json;

namespace {

// These two feed log_numticks, whose result is compared with the tick counts stored in the
// reference, so changing either one calls for a new table.
constexpr double DPI = 100.0;
constexpr double FONT_PT = 10.0;

json load_reference() {
    std::ifstream in(std::string(KOVRA_TEST_DATA) + "/reference/log_ticks.json");
    EXPECT_TRUE(in.good());
    return json::parse(in);
}

// The tolerance is relative, which suits ticks spread over many decades but requires positive
// wanted values. A size mismatch leaves only this helper; the calling test carries on.
void expect_values(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12 * want[i]) << what << " [" << i << "]";
}

// Visible decades by the reference's stride rule, with exact decade logarithms.
std::vector<double> stride_rule_majors(double vmin, double vmax, int numticks) {
    if (vmin > vmax) std::swap(vmin, vmax);
    // Rounding presumes that both ends lie on decades. For 2 ... 1000 it would start at 10^0 = 1,
    // outside the range.
    const double llo = std::round(std::log10(vmin)), lhi = std::round(std::log10(vmax));
    const long long numdec = static_cast<long long>(lhi - llo);
    // For 1 ... 10^12 with 5 ticks, numdec is 12 and the stride is 13 / 5 + 1 = 3 in whole
    // numbers, giving exponents 0, 3, 6, 9 and 12.
    long long stride = (numdec + 1) / numticks + 1;
    // A stride as long as the range would leave too few ticks, so it is cut to one decade less.
    // The floor of 1 matters when numdec is 0 or 1: a stride of 0 would never end the loop below.
    if (stride >= numdec) stride = std::max<long long>(1, numdec - 1);
    std::vector<double> out;
    // Counting starts one stride below the range and runs past its end, and the filter drops what
    // lies outside, so the ticks are anchored at llo.
    for (long long k = static_cast<long long>(llo) - stride; k <= lhi + 2 * stride; k += stride)
        if (k >= llo && k <= lhi) out.push_back(std::pow(10.0, static_cast<double>(k)));
    return out;
}

void check_axis(const json& rec, double vmin, double vmax, double length_px, AxisOrientation orientation,
                const std::string& what) {
    const int numticks = log_numticks(length_px, FONT_PT, DPI, orientation);
    EXPECT_EQ(numticks, rec["numticks"].get<int>()) << what;
    const LogLocator locator(numticks);
    const LogFormatter formatter;
    const auto major = locator.major(vmin, vmax);
    const auto minor = locator.minor(vmin, vmax);
    // The reference takes log(v) / log(10), a hair off at decades; where that moves the majors the
    // stride rule with exact logarithms decides.
    const bool differs = rec.value("majors_differ_with_exact_log10", false);
    // The flag is read with a default of false, so a record without it takes the strict branch.
    // Minor ticks are compared with the reference in both cases.
    if (differs) {
        EXPECT_EQ(major, stride_rule_majors(vmin, vmax, numticks)) << what;
        // The stored labels belong to the reference's own majors, so here each tick is formatted
        // alone and compared with the label of its power of ten.
        for (double m : major) EXPECT_EQ(formatter.format(std::vector{m}, vmin, vmax, true).front(),
                                         power_of_ten_label(static_cast<int>(std::round(std::log10(m))))) << what;
    } else {
        expect_values(major, rec["major"].get<std::vector<double>>(), what + " major");
        EXPECT_EQ(formatter.format(major, vmin, vmax, true), rec["major_labels_unicode"].get<std::vector<std::string>>())
            << what;
    }
    expect_values(minor, rec["minor"].get<std::vector<double>>(), what + " minor");
    EXPECT_EQ(formatter.format(minor, vmin, vmax, false), rec["minor_labels_unicode"].get<std::vector<std::string>>())
        << what;
}

}  // namespace

TEST(LogTickerReference, EveryRangeOfLogTicksJsonMatches) {
    const json ref = load_reference();
    std::vector<json> cases = ref["cases"].get<std::vector<json>>();
    for (const json& c : ref["random_cases"]) cases.push_back(c);
    ASSERT_GT(cases.size(), 40u);
    for (const json& c : cases) {
        const double vmin = c["vmin"], vmax = c["vmax"], length = c["length_px"];
        const std::string what = c["vmin"].dump() + " ... " + c["vmax"].dump() + " on " + c["length_px"].dump() + " px";
        // The same range and length are checked once per orientation, because the orientation also
        // enters the number of ticks allowed.
        check_axis(c["x"], vmin, vmax, length, AxisOrientation::Horizontal, what + " x");
        check_axis(c["y"], vmin, vmax, length, AxisOrientation::Vertical, what + " y");
    }
}

TEST(LogTickerReference, AutoscaledLimitsAndTheirTicksMatch) {
    const json ref = load_reference();
    ASSERT_FALSE(ref["autoscale"].empty());
    for (const json& c : ref["autoscale"]) {
        const auto data = c["data"].get<std::vector<double>>();
        // minpos takes in only positive values but hi takes in all of them. Data without a
        // positive value therefore leaves minpos infinite and above hi, which is how
        // log_autoscale_limits is told of that case.
        double minpos = std::numeric_limits<double>::infinity(), hi = -minpos;
        for (double v : data) {
            if (v > 0.0) minpos = std::min(minpos, v);
            hi = std::max(hi, v);
        }
        const ViewLimits lim = log_autoscale_limits(minpos, hi);
        const std::string what = c["data"].dump();
        ASSERT_TRUE(std::isfinite(lim.lo) && std::isfinite(lim.hi) && lim.lo > 0.0 && lim.hi > lim.lo) << what;
        // The second condition keeps data without positive values out of this branch, so its
        // limits are still compared exactly, even if the reference warned about it.
        if (!c["warnings"].empty() && minpos <= hi) {
            // The reference overflows on 600 decades and falls back; the data's own range is kept.
            EXPECT_LE(lim.lo, minpos) << what;
            EXPECT_GE(lim.hi, hi) << what;
            continue;
        }
        const auto want = c["ylim"].get<std::vector<double>>();
        EXPECT_NEAR(lim.lo, want[0], 1e-12 * want[0]) << what;
        EXPECT_NEAR(lim.hi, want[1], 1e-12 * want[1]) << what;
        // The ticks are computed from the limits just obtained, not from the stored ones, so this
        // covers autoscaling and tick placement as a chain.
        check_axis(c["y"], lim.lo, lim.hi, c["length_px"].get<double>(), AxisOrientation::Vertical, what);
    }
}

TEST(LogTicker, ViewsWithoutPositiveNumbersGiveNoTicksAndSaneLimits) {
    const LogLocator locator(9);
    constexpr double INF = std::numeric_limits<double>::infinity();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // The pairs cover a zero end, a wholly negative range, a NaN end and an infinite end.
    for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{{0.0, 10.0}, {-5.0, -1.0}, {NaN, 1.0}, {1.0, INF}}) {
        EXPECT_TRUE(locator.major(lo, hi).empty()) << lo << " " << hi;
        EXPECT_TRUE(locator.minor(lo, hi).empty()) << lo << " " << hi;
    }
    // No positive data at all: 1 ... 10 with margins; non-positive ends of a wanted range replaced.
    const ViewLimits none = log_autoscale_limits(INF, -3.0);
    // The margin is 5 % of the length in log10: 1 ... 10 spans one decade, so the exponents 0 and
    // 1 move out to -0.05 and 1.05.
    EXPECT_NEAR(none.lo, std::pow(10.0, -0.05), 1e-15);
    EXPECT_NEAR(none.hi, std::pow(10.0, 1.05), 1e-13);
    // The third argument is the smallest positive data value and stands in for a low end that is
    // not positive. When it is infinite, 0.01 is used; when both ends are unusable, it is ignored
    // and the range becomes 1 ... 10.
    EXPECT_EQ(log_nonsingular(-10.0, 10.0, 0.5), (ViewLimits{0.5, 10.0}));
    EXPECT_EQ(log_nonsingular(-10.0, 10.0, INF), (ViewLimits{0.01, 10.0}));
    EXPECT_EQ(log_nonsingular(-10.0, -1.0, 0.5), (ViewLimits{1.0, 10.0}));
    // Equal ends are widened by a decade each way, 100 / 10 and 100 * 10, so the range never has
    // zero length.
    EXPECT_EQ(log_nonsingular(100.0, 100.0, 100.0), (ViewLimits{10.0, 1000.0}));
}
