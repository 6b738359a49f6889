/*
 * Checks the smoothing, differentiation and integration of sampled curves against stored results
 * and against curves whose answer is known in closed form. The stored cases come from signal.json,
 * which is parsed once and shared. Each test that needs an engine builds its own, so no test
 * relies on another having run first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "core/analysis/experimental_engine.h"
#include "core/numerics/savitzky_golay.h"
#include "core/analysis/signal.h"
#include "core/reference_data.h"

using namespace kovra;
using kovra::testing::expect_close;
using kovra::testing::load_reference;
using kovra::testing::to_array;

namespace {

// The static is filled on the first call and lives until the program ends, so loops may hold
// references into it.
const nlohmann::json& signal_reference() {
    static const nlohmann::json ref = load_reference("signal.json");
    return ref;
}

}  // namespace

TEST(Signal, SmoothingMatchesReferenceFilter) {
    ExperimentalEngine engine;
    for (const auto& c : signal_reference()["smooth"]) {
        const auto y = to_array(c["y"]);
        SCOPED_TRACE("n=" + std::to_string(y.size()) + " window=" + c["window"].dump());
        // The window is checked apart from the curve, so a failure shows whether the width or the
        // filter arithmetic went wrong.
        EXPECT_EQ(kovra::signal::effective_smoothing_window(c["window"].get<double>(), y.size()),
                  c["effective_window"].get<long>());
        expect_close(engine.smooth_data(y, c["window"].get<double>()), to_array(c["expected"]), 1e-10, 1e-12);
    }
}

TEST(Signal, SmoothingWindowRules) {
    struct Case { double window; std::size_t n; long expected; };
    // The width is cut to a whole number (7.9 gives 7), raised to at least 5 (0, 4 and -3 give 5),
    // made odd by going up (12 gives 13) and held to the largest odd number the curve can fill (11
    // on 8 points gives 7). The 1e300 case needs the limit to hold for values no integer type can
    // represent.
    for (const Case c : {Case{0, 100, 5}, Case{4, 100, 5}, Case{11, 7, 7}, Case{11, 8, 7}, Case{12, 100, 13},
                         Case{7.9, 100, 7}, Case{-3, 100, 5}, Case{1e300, 100, 99}}) {
        EXPECT_EQ(kovra::signal::effective_smoothing_window(c.window, c.n), c.expected) << c.window << " " << c.n;
    }
    ExperimentalEngine engine;
    for (std::size_t n : {0u, 1u, 2u, 4u, 5u, 7u}) {
        Array y(n);
        for (std::size_t i = 0; i < n; ++i) y[i] = std::sin(static_cast<double>(i));
        // Equality is exact because curves this short come back untouched, even at n = 7, where
        // the window rule still yields 7.
        EXPECT_EQ(engine.smooth_data(y, 11), y) << n;
    }
}

TEST(Signal, SmoothingKeepsCubicsExactly) {
    // A cubic is reproduced by an order-3 filter, ends included.
    Array y(50);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double t = static_cast<double>(i) / 10.0;
        y[i] = 1.0 - 2.0 * t + 0.5 * t * t - 0.1 * t * t * t;
    }
    expect_close(numerics::savitzky_golay(y, 11, 3), y, 1e-10, 1e-10);
}

TEST(Signal, DerivativeMatchesGradient) {
    ExperimentalEngine engine;
    for (const auto& c : signal_reference()["derivative"]) {
        const auto x = to_array(c["x"]);
        const auto [xr, dy] = engine.calculate_derivative(x, to_array(c["y"]));
        EXPECT_EQ(xr, x);
        expect_close(dy, to_array(c["expected"]), 1e-10, 1e-12);
    }
}

TEST(Signal, DerivativeRefusesShortOrMismatchedInput) {
    ExperimentalEngine engine;
    EXPECT_THROW(engine.calculate_derivative({1.0}, {2.0}), Error);
    EXPECT_THROW(engine.calculate_derivative({}, {}), Error);
    EXPECT_THROW(engine.calculate_derivative({1.0, 2.0, 3.0}, {1.0, 2.0}), Error);
}

TEST(Signal, DerivativeWithRepeatedAbscissaIsNonFinite) {
    ExperimentalEngine engine;
    // The intervals are 1, 0 and 1. Point 0 sees only the first, while points 1 and 2 both touch
    // the zero-width one, so they come out non-finite and no error is thrown.
    const auto [x, dy] = engine.calculate_derivative({0.0, 1.0, 1.0, 2.0}, {0.0, 1.0, 2.0, 3.0});
    EXPECT_TRUE(std::isfinite(dy[0]));
    EXPECT_FALSE(std::isfinite(dy[1]));
    EXPECT_FALSE(std::isfinite(dy[2]));
}

TEST(Signal, IntegralMatchesSimpson) {
    ExperimentalEngine engine;
    for (const auto& c : signal_reference()["integral"]) {
        const auto x = to_array(c["x"]);
        SCOPED_TRACE("n=" + std::to_string(x.size()));
        const double expected = c["expected"].get<double>();
        // The bound acts as an absolute one near zero and as a relative one for large integrals.
        EXPECT_NEAR(engine.calculate_integral(x, to_array(c["y"])), expected, 1e-12 * (1 + std::abs(expected)));
    }
}

TEST(Signal, IntegralEdgeCases) {
    ExperimentalEngine engine;
    EXPECT_THROW(engine.calculate_integral({}, {}), Error);
    EXPECT_THROW(engine.calculate_integral({1.0, 2.0}, {1.0}), Error);
    EXPECT_EQ(engine.calculate_integral({3.0}, {7.0}), 0.0);
    // Zero-width intervals count their dividing quotients as 0 and stay finite.
    for (const Array& x : {Array{0.0, 0.0, 1.0}, Array{0.0, 1.0, 1.0, 2.0}, Array{0.0, 1.0, 1.0}}) {
        const Array y(x.size(), 1.0);
        EXPECT_TRUE(std::isfinite(engine.calculate_integral(x, y)));
    }
    // Exact for quadratics on unequal spacing, odd and even counts.
    for (const Array& x : {Array{0.0, 0.3, 1.0, 1.2, 2.0}, Array{0.0, 0.3, 1.0, 1.2, 2.0, 2.5}}) {
        Array y;
        for (double v : x) y.push_back(v * v - v);
        // Both grids start at 0, so the antiderivative v³/3 − v²/2 is needed only at the upper
        // end: b = 2 gives 8/3 − 2 ≈ 0.6667. Six points leave an odd number of intervals, which
        // Simpson's rule cannot pair up.
        const double b = x.back();
        EXPECT_NEAR(engine.calculate_integral(x, y), b * b * b / 3 - b * b / 2, 1e-12);
    }
}
