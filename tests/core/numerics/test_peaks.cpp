/*
 * Checks find_peaks from two sides: index lists stored in signal.json for the prominence, height
 * and distance options, and small hand-written arrays for the edge cases. The stored cases compare
 * exact sample positions, while the hand-written ones run with default options and also look at
 * prominences and bases.
 */
#include <gtest/gtest.h>

#include "core/numerics/peaks.h"
#include "core/reference_data.h"

using namespace kovra;
using kovra::testing::load_reference;
using kovra::testing::to_array;

TEST(Peaks, ProminenceMatchesReference) {
    const auto ref = load_reference("signal.json");
    for (const auto& c : ref["peaks"]) {
        const Array v = to_array(c["v"]);
        numerics::PeakOptions opt;
        opt.prominence = c["prominence"].get<double>();
        EXPECT_EQ(numerics::find_peaks(v, opt).indices, c["peaks"].get<std::vector<std::size_t>>());
        // The troughs are found as the peaks of the negated signal. Prominence is a height
        // difference, so the same threshold holds after the sign change.
        Array neg(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) neg[i] = -v[i];
        EXPECT_EQ(numerics::find_peaks(neg, opt).indices, c["troughs"].get<std::vector<std::size_t>>());
    }
}

TEST(Peaks, HeightAndDistanceMatchReference) {
    const auto ref = load_reference("signal.json");
    for (const auto& c : ref["peaks_height_distance"]) {
        numerics::PeakOptions opt;
        opt.height = c["height"].get<double>();
        opt.distance = c["distance"].get<std::size_t>();
        EXPECT_EQ(numerics::find_peaks(to_array(c["y"]), opt).indices, c["peaks"].get<std::vector<std::size_t>>());
    }
}

TEST(Peaks, FlatTopsEndsAndBases) {
    struct Case { Array x; std::vector<std::size_t> peaks; };
    const Case cases[] = {
        {{0, 1, 1, 0}, {1}},              // even run: lower middle
        {{0, 1, 1, 1, 0}, {2}},           // odd run: middle
        {{2, 1, 2}, {}},                  // ends never count
        {{0, 1, 1}, {}},                  // a flat run reaching the end
        {{0, 1, 1, 2, 0}, {3}},           // a plateau that rises again is no peak
        {{}, {}},
        {{1}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(numerics::find_peaks(c.x).indices, c.peaks);
    // The peak of 3 meets nothing higher, so its bases are the lowest samples on each side, 0 and
    // -1, and its prominence is 3 - max(0, -1) = 3. The peak of 2 is stopped on the left by that
    // 3, so its left base is the 1 at index 2 and its prominence is 2 - 1 = 1.
    const auto p = numerics::find_peaks({0, 3, 1, 2, -1});
    ASSERT_EQ(p.indices.size(), 2u);
    EXPECT_DOUBLE_EQ(p.prominences[0], 3.0);
    EXPECT_EQ(p.left_bases[0], 0u);
    EXPECT_EQ(p.right_bases[0], 4u);
    EXPECT_DOUBLE_EQ(p.prominences[1], 1.0);
    EXPECT_EQ(p.left_bases[1], 2u);
}
