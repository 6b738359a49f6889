// The bounded trust-region reflective solver: reference thermal-lens starts, bounds, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/analysis/fitting.h"
#include "core/numerics/least_squares_lm.h"
#include "core/numerics/least_squares_trf.h"
#include "core/test_fit_support.h"

namespace kovra {
namespace {

using fit_test::numbers;
using numerics::least_squares_trf;
using numerics::ResidualFunction;

// An infinite entry leaves that side of a parameter open, so one box can mix finite and open
// sides, as in x ≤ 0.5 with y free.
constexpr double INF = std::numeric_limits<double>::infinity();

// Adapts a model that works on whole arrays to the solver's raw-pointer residuals, model minus
// data. x and y must have equal length, since y.size() sets the residual count. The callback
// writes the shared buffer p on each call, so it must not run on several threads at once.
numerics::TrfResult fit_model(const ModelFunction& f, const Array& x, const Array& y,
                              const Array& p0, const Array& lower, const Array& upper) {
    Array p(p0.size());
    const ResidualFunction residuals = [&](const double* params, double* r) {
        // The raw pointer carries no length, so the parameter count comes from p0.
        p.assign(params, params + p0.size());
        const Array yp = f(x, p);
        for (std::size_t i = 0; i < y.size(); ++i) r[i] = yp[i] - y[i];
    };
    return least_squares_trf(residuals, y.size(), p0, lower, upper);
}

TEST(LeastSquaresTrf, ReachesReferenceRSquaredFromThermalLensStarts) {
    const auto ref = fit_test::load_reference("fits.json");
    for (const auto& c : ref["trf"]) {
        const ModelEntry* model = find_model(c["model"]);
        const Array x = numbers(c["x"]), y = numbers(c["y"]);
        const auto fit = fit_model(model->function, x, y, numbers(c["p0"]), numbers(c["lower"]),
                                   numbers(c["upper"]));
        ASSERT_TRUE(fit.success()) << c["model"];
        const Array lower = numbers(c["lower"]), upper = numbers(c["upper"]);
        for (std::size_t i = 0; i < fit.params.size(); ++i) {
            // The bounds are checked without tolerance: a result even one rounding step outside
            // the box fails.
            EXPECT_GE(fit.params[i], lower[i]);
            EXPECT_LE(fit.params[i], upper[i]);
        }
        const double r2 = _r2(y, model->function(x, fit.params));
        // One-sided, so a better R² than the reference's passes here; the curve comparison below
        // still ties the fit to the reference.
        EXPECT_GE(r2, fit_test::number(c["r2"]) - 1e-9) << c["model"] << " from " << c["p0"].dump();
        const Array curve = model->function(x, fit.params);
        const Array ref_curve = model->function(x, numbers(c["popt"]));
        // Curves are compared, not parameters, at every seventh sample and with an absolute
        // tolerance.
        for (std::size_t i = 0; i < x.size(); i += 7) EXPECT_NEAR(curve[i], ref_curve[i], 1e-4);
    }
}

// Rosenbrock as residuals (10(y − x²), 1 − x): minimum at (1, 1).
const ResidualFunction ROSENBROCK = [](const double* p, double* r) {
    // p[0] is x and p[1] is y. At the start (−1.2, 1) the residuals are 10·(1 − 1.44) = −4.4 and
    // 2.2.
    r[0] = 10.0 * (p[1] - p[0] * p[0]);
    r[1] = 1.0 - p[0];
};

TEST(LeastSquaresTrf, UnboundedAndActiveBounds) {
    auto free_fit = least_squares_trf(ROSENBROCK, 2, {-1.2, 1.0}, {-INF, -INF}, {INF, INF});
    ASSERT_TRUE(free_fit.success());
    EXPECT_NEAR(free_fit.params[0], 1.0, 1e-6);
    EXPECT_NEAR(free_fit.params[1], 1.0, 1e-6);

    // With x ≤ 0.5 the minimum lies on the bound, at (0.5, 0.25).
    auto bounded = least_squares_trf(ROSENBROCK, 2, {-1.2, 1.0}, {-INF, -INF}, {0.5, INF});
    ASSERT_TRUE(bounded.success());
    // At x = 0.5 the first residual vanishes for y = 0.25, and the second stays at 1 − 0.5 = 0.5,
    // so the cost is not zero here.
    EXPECT_NEAR(bounded.params[0], 0.5, 1e-6);
    EXPECT_NEAR(bounded.params[1], 0.25, 1e-6);
    // The tolerance above would accept 0.5 + 1e-7; this line does not.
    EXPECT_LE(bounded.params[0], 0.5);
}

TEST(LeastSquaresTrf, AnalyticJacobianReachesTheSameMinimum) {
    // Two residuals by two parameters, so entry (row, column) sits at J[row + 2·column]. The first
    // is −20x, which is 24 at the start x = −1.2.
    const numerics::JacobianFunction jac = [](const double* p, const double*, double* J) {
        J[0] = -20.0 * p[0];  // column-major: ∂r/∂x
        J[1] = -1.0;
        J[2] = 10.0;  // ∂r/∂y
        J[3] = 0.0;
    };
    auto fit = least_squares_trf(ROSENBROCK, 2, {-1.2, 1.0}, {-2.0, -2.0}, {2.0, 2.0}, {}, jac);
    ASSERT_TRUE(fit.success());
    EXPECT_NEAR(fit.params[0], 1.0, 1e-6);
    EXPECT_NEAR(fit.params[1], 1.0, 1e-6);
}

TEST(LeastSquaresTrf, RefusesBadStarts) {
    // x = 3 starts outside [−2, 2].
    EXPECT_EQ(least_squares_trf(ROSENBROCK, 2, {3.0, 1.0}, {-2.0, -2.0}, {2.0, 2.0}).status, -1);
    // x has an interval of zero width at 1, and the start 0 lies outside it.
    EXPECT_EQ(least_squares_trf(ROSENBROCK, 2, {0.0, 1.0}, {1.0, -2.0}, {1.0, 2.0}).status, -1);
    // A start on a bound is admissible.
    EXPECT_TRUE(least_squares_trf(ROSENBROCK, 2, {2.0, 1.0}, {-2.0, -2.0}, {2.0, 2.0}).success());
    // The start 0 is inside [−1, 1], but log(0) is minus infinity: residuals that are not finite
    // at the start also give −1.
    const ResidualFunction bad = [](const double* p, double* r) { r[0] = std::log(p[0]); };
    EXPECT_EQ(least_squares_trf(bad, 1, {0.0}, {-1.0}, {1.0}).status, -1);
}

// A parameter the residuals ignore and a pair that only enters as a sum: the normal matrix is
// singular, and the steps must stay finite and reach the minimum. Also a wide problem (many
// parameters, the Jacobian's Gram matrix tiled with a column left over).
TEST(LeastSquaresTrf, SingularAndWideProblems) {
    Array x(50);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.1 * static_cast<double>(i);
    // Only p[0] + p[1] enters, so those two Jacobian columns are equal. The residuals vanish at a
    // sum of 3 and p[2] = 0.5.
    const ResidualFunction redundant = [&](const double* p, double* r) {
        for (std::size_t i = 0; i < x.size(); ++i)
            r[i] = (p[0] + p[1]) * std::exp(-p[2] * x[i]) - 3.0 * std::exp(-0.5 * x[i]);
    };
    const Array lower3 = {0.0, 0.0, 0.0}, upper3 = {10.0, 10.0, 10.0};
    // The second start also puts p[0] on its lower bound.
    for (const Array& start : {Array{1.0, 1.0, 1.0}, Array{0.0, 5.0, 2.0}}) {
        Array p4 = start;
        p4.push_back(0.3);  // unused
        // Passes the four parameters on to a function that reads three, so the last Jacobian
        // column is zero.
        const ResidualFunction with_unused = [&](const double* p, double* r) { redundant(p, r); };
        const auto fit = least_squares_trf(with_unused, x.size(), p4, {0.0, 0.0, 0.0, -1.0},
                                           {10.0, 10.0, 10.0, 1.0});
        ASSERT_TRUE(fit.success()) << fit.status;
        // Only the sum is determined: (1, 2) and (2.5, 0.5) fit equally well, so neither value is
        // checked alone.
        EXPECT_NEAR(fit.params[0] + fit.params[1], 3.0, 1e-6);
        EXPECT_NEAR(fit.params[2], 0.5, 1e-6);
        EXPECT_LT(fit.cost, 1e-12);
        for (double v : fit.params) EXPECT_TRUE(std::isfinite(v));
        const auto three = least_squares_trf(redundant, x.size(), start, lower3, upper3);
        EXPECT_TRUE(three.success());
        EXPECT_LT(three.cost, 1e-12);
    }
    // Eleven bumps with log-amplitudes over 203 points (odd counts for the tiled products).
    Array t(203);
    // Samples run from 0 to 10.1 and so cover the bump centres at 0 to 10.
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = 0.05 * static_cast<double>(i);
    const std::size_t terms = 11;
    Array truth, start(terms, 0.0), lower(terms, -3.0), upper(terms, 3.0);
    // The true values run from −0.5 to 0.5, well inside the bounds of ±3, so no bound is active at
    // the minimum.
    for (std::size_t k = 0; k < terms; ++k) truth.push_back(0.1 * static_cast<double>(k) - 0.5);
    auto bumps = [&](const double* p, double ti) {
        double v = 0.0;
        for (std::size_t k = 0; k < terms; ++k) {
            const double u = ti - static_cast<double>(k);
            // The exponential keeps each amplitude positive whatever the sign of p[k].
            v += std::exp(p[k]) * std::exp(-u * u);
        }
        return v;
    };
    const ResidualFunction residuals = [&](const double* p, double* r) {
        for (std::size_t i = 0; i < t.size(); ++i) r[i] = bumps(p, t[i]) - bumps(truth.data(), t[i]);
    };
    const auto wide = least_squares_trf(residuals, t.size(), start, lower, upper);
    ASSERT_TRUE(wide.success()) << wide.status;
    EXPECT_LT(wide.cost, 1e-16);
    for (std::size_t k = 0; k < terms; ++k) EXPECT_NEAR(wide.params[k], truth[k], 1e-6) << k;
}

// A box narrower than the difference step on both sides of the start: the difference
// Jacobian must still ask for residuals inside the box only (outside, they are not defined).
TEST(LeastSquaresTrf, DifferenceStepsStayInsideANarrowBox) {
    // The start lies 5e-10 from either side.
    const Array lower = {1.0, -INF}, upper = {1.0 + 1e-9, INF};
    bool outside = false;
    const ResidualFunction residuals = [&](const double* p, double* r) {
        // Once set, the flag stays set, so a single call outside the box is caught whatever
        // follows.
        outside = outside || p[0] < lower[0] || p[0] > upper[0];
        const double root = std::sqrt(upper[0] - p[0]);  // NaN beyond the upper bound
        r[0] = p[1] - 2.0;
        // The factor makes this term matter in so small a box: at the start it is 1e5·√5e-10 ≈
        // 2.24, and it falls to zero at the upper bound.
        r[1] = 1e5 * root + std::sqrt(p[0] - lower[0]);  // NaN below the lower bound
        r[2] = p[1] * p[1] - 4.0;
    };
    const auto fit = least_squares_trf(residuals, 3, {1.0 + 5e-10, 0.0}, lower, upper);
    EXPECT_FALSE(outside);
    ASSERT_TRUE(fit.success()) << fit.status;
    // p[1] = 2 makes the first and third residuals zero together.
    EXPECT_NEAR(fit.params[1], 2.0, 1e-6);
    EXPECT_GE(fit.params[0], lower[0]);
    EXPECT_LE(fit.params[0], upper[0]);
}

TEST(LeastSquaresTrf, StopsAtTheEvaluationBudget) {
    numerics::TrfOptions options;
    options.max_evaluations = 3;
    auto fit = least_squares_trf(ROSENBROCK, 2, {-1.2, 1.0}, {-INF, -INF}, {INF, INF}, options);
    // Status 0 marks a spent budget, distinct from the −1 of a refused start.
    EXPECT_EQ(fit.status, 0);
    EXPECT_LE(fit.evaluations, 3);
}

TEST(LeastSquaresLm, ConvergesAndReportsInfo) {
    auto fit = numerics::least_squares_lm(ROSENBROCK, 2, {-1.2, 1.0});
    ASSERT_TRUE(fit.success());
    EXPECT_NEAR(fit.params[0], 1.0, 1e-7);
    numerics::LmOptions few;
    few.max_evaluations = 5;
    // Info 5 is MINPACK's code for reaching the evaluation limit.
    EXPECT_EQ(numerics::least_squares_lm(ROSENBROCK, 2, {-1.2, 1.0}, few).info, 5);
    // One residual cannot determine two parameters, so the fit must report failure.
    EXPECT_FALSE(numerics::least_squares_lm(ROSENBROCK, 1, {-1.2, 1.0}).success());
}

}  // namespace
}  // namespace kovra
