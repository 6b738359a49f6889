#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <Eigen/Dense>

#include "core/analysis/baseline.h"
#include "core/error.h"
#include "core/analysis/experimental_engine.h"
#include "core/numerics/smoothing_spline.h"
#include "core/reference_data.h"

using namespace kovra;
using kovra::testing::expect_close;
using kovra::testing::load_reference;
using kovra::testing::to_array;

namespace {

const nlohmann::json& baseline_cases() {
    static const nlohmann::json ref = load_reference("signal.json")["baseline"];
    return ref;
}

// y − z of the asymmetric least squares iteration, each system solved densely.
Array dense_als(const Array& y, double lam, double p, int niter) {
    const auto n = static_cast<Eigen::Index>(y.size());
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(n - 2, n);
    for (Eigen::Index i = 0; i + 2 < n; ++i) {
        d(i, i) = 1.0;
        d(i, i + 1) = -2.0;
        d(i, i + 2) = 1.0;
    }
    const Eigen::MatrixXd h = lam * d.transpose() * d;
    const Eigen::VectorXd yv = Eigen::Map<const Eigen::VectorXd>(y.data(), n);
    Eigen::VectorXd w = Eigen::VectorXd::Ones(n), z;
    for (int it = 0; it < niter; ++it) {
        Eigen::MatrixXd a = h;
        a.diagonal() += w;
        z = a.fullPivLu().solve(w.cwiseProduct(yv));
        for (Eigen::Index i = 0; i < n; ++i) w(i) = yv(i) > z(i) ? p : 1.0 - p;
    }
    Array out(y.size());
    for (Eigen::Index i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = yv(i) - z(i);
    return out;
}

}  // namespace

TEST(Baseline, MethodsMatchReference) {
    ExperimentalEngine engine;
    for (const auto& c : baseline_cases()) {
        const auto x = to_array(c["x"]);
        const auto y = to_array(c["y"]);
        SCOPED_TRACE("n=" + std::to_string(x.size()));
        expect_close(engine.correct_baseline(x, y, "Linear  (ponto a ponto)"), to_array(c["linear"]), 1e-12, 1e-12, "linear");
        expect_close(engine.correct_baseline(x, y, "Polinomial Grau 3"), to_array(c["poly3"]), 1e-9, 1e-9, "poly3");
        expect_close(baseline::running_minimum(y, std::max<std::size_t>(5, x.size() / 20)),
                     to_array(c["local_min_running_min"]), 0, 0, "running minimum");
        expect_close(engine.correct_baseline(x, y, "Mínimo Local"), to_array(c["local_min"]), 1e-8, 1e-9, "local minimum");
        // With λ = 1e5 the systems have condition numbers near 1e8, so any two LU orderings
        // agree only to about 1e-7 of the signal's size.
        double scale = 0.0;
        for (double v : y) scale = std::max(scale, std::abs(v));
        for (const auto& [lam, expected] : c["als"].items()) {
            const double l = std::stod(lam);
            expect_close(engine.correct_baseline(x, y, "ALS  (Asymmetric Least Squares)", l), to_array(expected),
                         0, 1e-6 * scale, "als " + lam);
        }
    }
}

TEST(Baseline, UnknownMethodReturnsSignal) {
    ExperimentalEngine engine;
    const Array x{1, 2, 3}, y{4, 5, 7};
    EXPECT_EQ(engine.correct_baseline(x, y, "Nenhum"), y);
    EXPECT_EQ(engine.correct_baseline(x, y, ""), y);
}

TEST(Baseline, LinearOfStraightLineIsZero) {
    ExperimentalEngine engine;
    Array x, y;
    for (int i = 0; i < 40; ++i) {
        x.push_back(0.37 * i);
        y.push_back(2.0 - 1.3 * x.back());
    }
    for (double v : engine.correct_baseline(x, y)) EXPECT_NEAR(v, 0.0, 1e-12);
}

TEST(Baseline, CubicWithFewDistinctAbscissaeIsMinimumNorm) {
    // Three distinct x: the cubic is not unique; the minimum-norm fit still passes the points.
    const Array x{0.0, 1.0, 2.0}, y{1.0, 3.0, 2.0};
    const Array base = baseline::cubic_edges(x, y);
    expect_close(base, y, 1e-9, 1e-9);
}

TEST(Baseline, AlsEdgeCases) {
    ExperimentalEngine engine;
    EXPECT_THROW(engine._als_baseline({1, 2}, {1, 2}), Error);
    Array x(50), y(50);
    for (int i = 0; i < 50; ++i) {
        x[i] = i;
        y[i] = std::sin(i / 5.0);
    }
    for (double v : engine._als_baseline(x, y, 0.0)) EXPECT_NEAR(v, 0.0, 1e-12);
    // λ < 0 is solved as an indefinite system, not refused: against a dense solve of the same
    // iteration.
    for (double lam : {-10.0, -0.3, 50.0}) {
        const Array got = engine._als_baseline(x, y, lam);
        const Array want = dense_als(y, lam, 0.01, 15);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << lam << " " << i;
    }
    // A singular system is a failure: with λ = 0 and p = 1 the first solve gives z = y, every
    // weight becomes 0 and the second system is all zeros.
    EXPECT_THROW(baseline::als({1, 1, 1, 1}, 0.0, 1.0, 2), Error);
}

TEST(Baseline, LocalMinimumWindowAndFallback) {
    // n = 200: window 10 covers i − 5 ... i + 4.
    Array y(200);
    for (int i = 0; i < 200; ++i) y[i] = (i == 54) ? -1.0 : 0.0;
    const Array rm = baseline::running_minimum(y, 10);
    EXPECT_EQ(rm[50], -1.0);
    EXPECT_EQ(rm[59], -1.0);
    EXPECT_EQ(rm[60], 0.0);
    EXPECT_EQ(rm[49], 0.0);
    // A run of infinities wider than the window stays in the running minimum: the spline
    // cannot be built, and the running minimum itself is the baseline.
    Array x(20), v(20);
    for (int i = 0; i < 20; ++i) {
        x[i] = i;
        v[i] = i % 3;
    }
    for (int i = 6; i < 13; ++i) v[i] = std::numeric_limits<double>::infinity();
    const Array envelope = baseline::running_minimum(v, 5);
    ASSERT_FALSE(std::isfinite(envelope[9]));
    ASSERT_FALSE(numerics::fit_smoothing_spline(x, envelope, 20.0, 3));
    const Array out = baseline::local_minimum(x, v);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], envelope[i]) << i;
}

TEST(Baseline, SmoothingSplineMeetsSmoothingFactor) {
    Array x(400), y(400);
    for (int i = 0; i < 400; ++i) {
        x[i] = i * 0.5;
        y[i] = 100.0 * std::sin(i / 30.0) + 20.0 * std::cos(i / 7.0) + ((i * 7919) % 13) - 6.0;
    }
    const double s = 400.0;
    const auto spline = numerics::fit_smoothing_spline(x, y, s);
    ASSERT_TRUE(spline);
    EXPECT_NEAR(spline->residual, s, 0.001 * s);
    const Array v = numerics::evaluate(*spline, x);
    double sum = 0.0;
    for (int i = 0; i < 400; ++i) sum += (v[i] - y[i]) * (v[i] - y[i]);
    EXPECT_NEAR(sum, s, 0.0011 * s);
    // Far below the noise: about a thousand knots, where the smoothing parameter is found
    // through the banded normal equations instead of row rotations.
    Array xn(2000), yn(2000);
    for (int i = 0; i < 2000; ++i) {
        xn[i] = i;
        yn[i] = 50.0 * std::sin(i / 40.0) + 5.0 * (((i * 7919) % 17) - 8.0);
    }
    const auto dense = numerics::fit_smoothing_spline(xn, yn, 2000.0);
    ASSERT_TRUE(dense);
    EXPECT_GT(dense->knots.size(), 600u);
    EXPECT_NEAR(dense->residual, 2000.0, 2.0);
    const Array vn = numerics::evaluate(*dense, xn);
    double sn = 0.0;
    for (int i = 0; i < 2000; ++i) sn += (vn[i] - yn[i]) * (vn[i] - yn[i]);
    EXPECT_NEAR(sn, 2000.0, 2.2);
    EXPECT_FALSE(numerics::fit_smoothing_spline({0, 1, 2}, {1, 2, 3}, 1.0));
    EXPECT_FALSE(numerics::fit_smoothing_spline({0, 2, 1, 3, 4}, {1, 2, 3, 4, 5}, 1.0));
}

TEST(Baseline, SmoothingSplineValuesDoNotDependOnOrder) {
    // Each value depends only on its abscissa: ascending, shuffled, one at a time and beyond
    // the ends (where the end pieces continue) all agree exactly, for every degree.
    Array x(300), y(300);
    for (int i = 0; i < 300; ++i) {
        x[i] = i * 0.25;
        y[i] = 40.0 * std::sin(i / 25.0) + ((i * 7919) % 11) - 5.0;
    }
    Array at;
    for (int i = -20; i < 320; ++i) at.push_back(i * 0.25 + 0.1);
    Array shuffled = at;
    for (std::size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
    for (int degree = 1; degree <= 5; ++degree) {
        SCOPED_TRACE(degree);
        const auto spline = numerics::fit_smoothing_spline(x, y, 300.0, degree);
        ASSERT_TRUE(spline);
        const Array ascending = numerics::evaluate(*spline, at);
        const Array mixed = numerics::evaluate(*spline, shuffled);
        for (std::size_t i = 0; i < shuffled.size(); ++i) {
            const auto pos = static_cast<std::size_t>(std::lround(shuffled[i] / 0.25 - 0.4)) + 20;
            ASSERT_LT(pos, at.size());
            EXPECT_EQ(mixed[i], ascending[pos]);
            EXPECT_EQ(numerics::evaluate(*spline, {shuffled[i]})[0], mixed[i]);
        }
    }
}

TEST(Baseline, ManualBaseline) {
    ExperimentalEngine engine;
    const Array x{0, 1, 2, 3, 4, 5, 6};
    EXPECT_THROW(engine.compute_manual_baseline(x, {{1.0, 2.0}}), Error);
    try {
        engine.compute_manual_baseline(x, {});
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "São necessários ao menos 2 pontos para o baseline manual.");
    }
    const Array forward = engine.compute_manual_baseline(x, {{1.0, 1.0}, {3.0, 3.0}, {5.0, 1.0}});
    const Array backward = engine.compute_manual_baseline(x, {{5.0, 1.0}, {3.0, 3.0}, {1.0, 1.0}});
    EXPECT_EQ(forward, backward);
    expect_close(forward, {1, 1, 2, 3, 2, 1, 1}, 0, 1e-15);
}

// Abscissae that are not numbers give baselines that are not numbers there, never reads
// beyond the arrays (seen under AddressSanitizer).
TEST(Baseline, NotANumberAbscissaeStayInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ExperimentalEngine engine;
    const Array lin = engine.correct_baseline({0, 1, nan}, {1, 2, 3}, "Linear  (ponto a ponto)");
    ASSERT_EQ(lin.size(), 3u);
    EXPECT_TRUE(std::isnan(lin[2]));
    const Array ends = engine.correct_baseline({nan, 1, 2}, {1, 2, 3}, "Linear  (ponto a ponto)");
    EXPECT_TRUE(std::isnan(ends[0]));
    const Array manual = engine.compute_manual_baseline({0, 1, nan, 3}, {{0.0, 0.0}, {2.0, 2.0}});
    expect_close({manual[0], manual[1], manual[3]}, {0, 1, 2}, 0, 0);
    EXPECT_TRUE(std::isnan(manual[2]));
    // A marked point without a position: whatever the values, the sort and the search stay
    // inside the arrays (the sanitizer build checks the reads).
    const Array marked = engine.compute_manual_baseline({0, 1, 2, 3}, {{0.0, 0.0}, {nan, 5.0}, {2.0, 2.0}});
    EXPECT_EQ(marked.size(), 4u);
}

TEST(Baseline, MethodsRefuseBadInput) {
    ExperimentalEngine engine;
    for (const char* method : {"Linear  (ponto a ponto)", "Polinomial Grau 3", "ALS  (Asymmetric Least Squares)", "Mínimo Local"}) {
        EXPECT_THROW(engine.correct_baseline({}, {}, method), Error) << method;
        EXPECT_THROW(engine.correct_baseline({1, 2, 3}, {1, 2}, method), Error) << method;
    }
}
