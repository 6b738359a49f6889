// Standard errors of fitted parameters: against the reference fits, the closed form of the line,
// an independent dense computation for a Gaussian, singular Jacobians and n ≤ p.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <string>

#include "core/analysis/fitting.h"
#include "core/analysis/thermal_lens.h"
#include "core/numerics/least_squares_trf.h"
#include "core/numerics/parameter_errors.h"
#include "core/test_fit_support.h"
#include "param_names.h"

namespace kovra {
namespace {

using fit_test::Json;
using fit_test::numbers;
constexpr double INF = std::numeric_limits<double>::infinity();

const Json& cases() {
    static const Json ref = fit_test::load_reference("uncertainty.json");
    return ref["cases"];
}

// In the error fields null is +inf.
Array errors_of(const Json& v) {
    Array out;
    for (const auto& e : v) out.push_back(e.is_null() ? INF : e.get<double>());
    return out;
}

void expect_relative(const Array& actual, const Array& expected, double rel, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isinf(expected[i])) EXPECT_EQ(actual[i], expected[i]) << what << " [" << i << "]";
        else EXPECT_NEAR(actual[i], expected[i], rel * std::abs(expected[i])) << what << " [" << i << "]";
    }
}

// The same optimum as the reference's: each parameter within a thousandth of its standard error
// (the model functions round differently from the reference's, and the fit stops within its
// tolerances), or within 1e-7 relative where the error is infinite.
void expect_same_optimum(const Array& params, const Array& expected, const Array& se) {
    ASSERT_EQ(params.size(), expected.size());
    for (std::size_t j = 0; j < params.size(); ++j) {
        const double tol = std::isinf(se[j]) ? 1e-7 * std::max(1.0, std::abs(expected[j])) : 1e-3 * se[j];
        EXPECT_NEAR(params[j], expected[j], tol) << "popt [" << j << "]";
    }
}
void expect_same_optimum(const Array& params, const Json& c) {
    expect_same_optimum(params, numbers(c["popt"]), errors_of(c["se"]));
}

class ReferenceCase : public ::testing::TestWithParam<std::size_t> {
protected:
    const Json& c() const { return cases()[GetParam()]; }
};
class BoundedReferenceCase : public ReferenceCase {};
class AutomaticStartCase : public ReferenceCase {};

std::vector<std::size_t> cases_with(const char* member) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < cases().size(); ++i)
        if (cases()[i].contains(member)) out.push_back(i);
    return out;
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
    return testing_names::readable(cases()[info.param]["label"].get<std::string>(), info.param);
}

// The fit from the case's start lands on the reference optimum; its errors, intervals and
// degrees of freedom are the reference's within the case's suggested tolerance.
TEST_P(ReferenceCase, ErrorsOfTheUnboundedFit) {
    const ModelEntry* model = find_model(c()["model"].get<std::string>());
    ASSERT_NE(model, nullptr);
    const Array x = numbers(c()["x"]), y = numbers(c()["y"]), p0 = numbers(c()["p0"]);
    const auto [params, r2] = _try(model->function, x, y, p0);
    expect_same_optimum(params, c());
    const numerics::ParameterErrors e = fit_uncertainty(model->function, x, y, params);
    EXPECT_EQ(e.dof, c()["dof"].get<long>());
    if (c()["covariance_inf"].get<bool>()) {
        // Infinite at least where the parameter does not enter the model (a zero column).
        const Array y0 = model->function(x, params);
        for (std::size_t j = 0; j < params.size(); ++j) {
            Array q = params;
            q[j] += 1e-6 * std::max(1.0, std::abs(q[j]));
            if (model->function(x, q) == y0 || e.dof <= 0) {
                EXPECT_EQ(e.se[j], INF) << "parameter " << j;
            } else {
                // The one that enters is an additive constant here (a column of ones): the
                // standard error of a mean.
                EXPECT_NEAR(e.se[j], std::sqrt(e.s2 / static_cast<double>(x.size())), 1e-6 * e.se[j]) << j;
            }
        }
        return;
    }
    const double tol = c()["se_compare_rel_tol"].get<double>();
    expect_relative(e.se, errors_of(c()["se"]), tol, "se");
    expect_relative(e.ci95, errors_of(c()["ci95_halfwidth"]), tol, "ci95");
    EXPECT_NEAR(e.s2, c()["s2"].get<double>(), 1e-9 * c()["s2"].get<double>());
    // The reference's quantile is good to about 1e-9 (see StudentQuantiles for exact ones).
    for (std::size_t j = 0; j < e.se.size(); ++j)
        EXPECT_NEAR(e.ci95[j] / e.se[j], c()["t975"].get<double>(), 5e-9 * c()["t975"].get<double>());
}

// The single-model path of apply_fit starts where the reference starts (the automatic starting
// values) and carries the same errors.
TEST_P(AutomaticStartCase, ApplyFitCarriesTheErrors) {
    const Array x = numbers(c()["x"]), y = numbers(c()["y"]);
    ASSERT_EQ(_p0_for(c()["model"].get<std::string>(), x, y), numbers(c()["p0"]));
    const FitResult fit = apply_fit(x, y, c()["model"].get<std::string>());
    ASSERT_FALSE(fit.empty());
    if (c()["covariance_inf"].get<bool>()) {
        for (double se : fit.uncertainty.se) EXPECT_EQ(se, INF);
        for (double ci : fit.uncertainty.ci95) EXPECT_EQ(ci, INF);
        return;
    }
    expect_same_optimum(fit.params, c());
    expect_relative(fit.uncertainty.se, errors_of(c()["se"]), c()["se_compare_rel_tol"].get<double>(), "se");
}

// Bounded fits: the forward differences of the bounded method at its optimum, and the robust
// thermal-lens fit with its analytic Jacobian, against the bounded reference.
TEST_P(BoundedReferenceCase, ErrorsOfTheBoundedFit) {
    const Json& trf = c()["trf"];
    const std::string name = c()["model"].get<std::string>();
    const ModelEntry* model = find_model(name);
    const Array x = numbers(c()["x"]), y = numbers(c()["y"]), p0 = numbers(c()["p0"]);
    Array lower = errors_of(trf["bounds"][0]);
    for (double& v : lower) v = std::isinf(v) ? -INF : v;
    const Array upper = errors_of(trf["bounds"][1]);
    const double tol = std::max(c()["se_compare_rel_tol"].get<double>(), 1e-5);
    const std::size_t n = x.size();
    Array p(p0.size());
    const numerics::ResidualFunction residuals = [&](const double* q, double* r) {
        p.assign(q, q + p0.size());
        const Array yp = model->function(x, p);
        for (std::size_t i = 0; i < n; ++i) r[i] = yp[i] - y[i];
    };
    const numerics::TrfResult fit = numerics::least_squares_trf(residuals, n, p0, lower, upper);
    ASSERT_TRUE(fit.success());
    expect_same_optimum(fit.params, numbers(trf["popt"]), errors_of(trf["se"]));
    Array r(n);
    residuals(fit.params.data(), r.data());
    const Array J = numerics::forward_jacobian(residuals, n, fit.params, r.data(), lower, upper);
    const numerics::ParameterErrors e =
        numerics::parameter_errors(J, n, fit.params.size(), numerics::sum_of_squares(r.data(), n));
    expect_relative(e.se, errors_of(trf["se"]), tol, "trf se");
    expect_relative(e.ci95, errors_of(trf["ci95_halfwidth"]), tol, "trf ci95");

    // The multi-start search may end elsewhere (the correlated offset case does).
    const TLFitResult robust = fit_thermal_lens_robust(x, y, name);
    if (std::abs(robust.params[2] / fit.params[2] - 1.0) < 1e-6)
        expect_relative(robust.uncertainty.se, errors_of(trf["se"]), tol, "robust se");
}

INSTANTIATE_TEST_SUITE_P(Uncertainty, ReferenceCase, ::testing::Range<std::size_t>(0, 25), case_name);
INSTANTIATE_TEST_SUITE_P(Uncertainty, BoundedReferenceCase, ::testing::ValuesIn(cases_with("trf")), case_name);
// The cases that start where the automatic fit starts (the others give their own start).
INSTANTIATE_TEST_SUITE_P(Uncertainty, AutomaticStartCase, ::testing::ValuesIn([] {
                             std::vector<std::size_t> out;
                             for (std::size_t i = 0; i < cases().size(); ++i) {
                                 const Json& c = cases()[i];
                                 if (_p0_for(c["model"], numbers(c["x"]), numbers(c["y"])) == numbers(c["p0"]))
                                     out.push_back(i);
                             }
                             return out;
                         }()),
                         case_name);

TEST(ParameterErrors, ReferenceHoldsTheCasesRun) { EXPECT_EQ(cases().size(), 25u); }

// The straight line against its closed form (50-digit reference values).
TEST(ParameterErrors, LineMatchesClosedForm) {
    for (const Json& c : cases()) {
        if (!c.contains("exact_closed_form") || c["covariance_inf"].get<bool>()) continue;
        const Json& exact = c["exact_closed_form"];
        const Array x = numbers(c["x"]), y = numbers(c["y"]);
        const FitResult fit = apply_fit(x, y, "Linear");
        ASSERT_FALSE(fit.empty());
        // Forward differences of a line are exact up to the rounding of the residuals, which the
        // step √ε·|p| turns into about 1e-8 relative; more when x lies far from 0.
        const double tol = c["se_compare_rel_tol"].get<double>() / 10.0;
        EXPECT_NEAR(fit.uncertainty.se[0], exact["se_a"].get<double>(), tol * exact["se_a"].get<double>())
            << c["label"];
        EXPECT_NEAR(fit.uncertainty.se[1], exact["se_b"].get<double>(), tol * exact["se_b"].get<double>())
            << c["label"];
        EXPECT_NEAR(fit.uncertainty.s2, exact["s2"].get<double>(), 1e-9 * exact["s2"].get<double>());
    }
}

// An exact Jacobian gives the closed form to rounding: the covariance algebra itself is exact.
TEST(ParameterErrors, ExactJacobianOfALineGivesTheClosedFormToRounding) {
    const Json& c = cases()[0];
    const Json& exact = c["exact_closed_form"];
    const Array x = numbers(c["x"]), y = numbers(c["y"]);
    const double a = exact["a"].get<double>(), b = exact["b"].get<double>();
    const std::size_t n = x.size();
    Array J(2 * n);
    double ssr = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        J[i] = x[i];
        J[n + i] = 1.0;
        ssr += (a * x[i] + b - y[i]) * (a * x[i] + b - y[i]);
    }
    const numerics::ParameterErrors e = numerics::parameter_errors(J, n, 2, ssr);
    EXPECT_NEAR(e.se[0], exact["se_a"].get<double>(), 1e-13 * exact["se_a"].get<double>());
    EXPECT_NEAR(e.se[1], exact["se_b"].get<double>(), 1e-13 * exact["se_b"].get<double>());
    EXPECT_EQ(e.dof, 10);
}

// A Gaussian fit against the normal-equations covariance of its analytic Jacobian, computed here.
TEST(ParameterErrors, GaussianMatchesDenseAnalyticCovariance) {
    const std::size_t n = 120;
    Array x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = -4.0 + 10.0 * static_cast<double>(i) / static_cast<double>(n - 1);
        const double noise = 0.03 * std::sin(17.0 * static_cast<double>(i)) + 0.02 * std::cos(5.3 * i * i);
        y[i] = 2.5 * std::exp(-(x[i] - 1.2) * (x[i] - 1.2) / (2.0 * 0.8 * 0.8)) + noise;
    }
    const FitResult fit = apply_fit(x, y, "Gaussiano");
    ASSERT_EQ(fit.name, "Gaussiano");
    const double A = fit.params[0], mu = fit.params[1], s = fit.params[2];
    Eigen::MatrixXd J(n, 3);
    double ssr = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = x[i] - mu, g = std::exp(-u * u / (2.0 * s * s));
        const Eigen::Index k = static_cast<Eigen::Index>(i);
        J(k, 0) = g;
        J(k, 1) = A * g * u / (s * s);
        J(k, 2) = A * g * u * u / (s * s * s);
        ssr += (A * g - y[i]) * (A * g - y[i]);
    }
    const Eigen::MatrixXd cov = (J.transpose() * J).inverse() * (ssr / static_cast<double>(n - 3));
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(fit.uncertainty.se[j], std::sqrt(cov(j, j)), 1e-6 * std::sqrt(cov(j, j)));
}

// ci95 / se is the 0.975 quantile of Student's t with n − p degrees of freedom (values from the
// incomplete beta function in 30-digit arithmetic).
TEST(ParameterErrors, StudentQuantiles) {
    const std::pair<long, double> table[] = {{1, 12.7062047361747039}, {2, 4.30265272974946372},
                                             {3, 3.18244630528370952}, {5, 2.57058183563631547},
                                             {30, 2.04227245630123828}, {117, 1.98044759868340270}};
    for (const auto& [dof, t] : table) {
        const std::size_t n = static_cast<std::size_t>(dof) + 1;
        const Array J(n, 1.0);
        const numerics::ParameterErrors e = numerics::parameter_errors(J, n, 1, 2.0);
        EXPECT_EQ(e.dof, dof);
        EXPECT_NEAR(e.ci95[0] / e.se[0], t, 2e-15 * t) << "dof " << dof;
        EXPECT_DOUBLE_EQ(e.se[0], std::sqrt(2.0 / static_cast<double>(dof) / static_cast<double>(n)));
    }
}

struct SingularCase {
    const char* name;
    std::size_t n, p;
    std::vector<std::vector<double>> columns;  // one per parameter, a pattern repeated over n
    std::vector<bool> infinite;
};

class Singular : public ::testing::TestWithParam<SingularCase> {};

// Only the parameters in the null space are undetermined; n ≤ p leaves every one so.
TEST_P(Singular, InfiniteWhereUndetermined) {
    const SingularCase& k = GetParam();
    Array J(k.n * k.p);
    for (std::size_t j = 0; j < k.p; ++j)
        for (std::size_t i = 0; i < k.n; ++i)
            J[j * k.n + i] = k.columns[j][i % k.columns[j].size()] * (1.0 + 0.1 * static_cast<double>(i % 7));
    const numerics::ParameterErrors e = numerics::parameter_errors(J, k.n, k.p, 0.5);
    ASSERT_EQ(e.se.size(), k.p);
    for (std::size_t j = 0; j < k.p; ++j) {
        if (k.infinite[j]) {
            EXPECT_EQ(e.se[j], INF) << j;
            EXPECT_EQ(e.ci95[j], INF) << j;
        } else {
            EXPECT_TRUE(std::isfinite(e.se[j]) && e.se[j] > 0.0) << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ParameterErrors, Singular,
    ::testing::Values(SingularCase{"zero_column", 20, 3, {{1.0}, {0.0}, {1.0, 2.0, 3.0}}, {false, true, false}},
                      SingularCase{"all_zero", 20, 2, {{0.0}, {0.0}}, {true, true}},
                      // Two columns equal: their difference is not determined, a third one is.
                      SingularCase{"equal_columns", 20, 3, {{1.0, 2.0}, {1.0, 2.0}, {5.0, -1.0, 2.0}}, {true, true, false}},
                      SingularCase{"n_equals_p", 3, 3, {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}, {true, true, true}},
                      SingularCase{"n_below_p", 2, 3, {{1.0}, {2.0, 1.0}, {3.0}}, {true, true, true}}),
    [](const ::testing::TestParamInfo<SingularCase>& info) { return std::string(info.param.name); });

TEST(ParameterErrors, NonFiniteJacobianOrSumLeavesEveryErrorInfinite) {
    Array J = {1.0, 2.0, 3.0, 4.0, 1.0, 1.0, 1.0, 1.0};
    EXPECT_EQ(numerics::parameter_errors(J, 4, 2, INF).se, (Array{INF, INF}));
    J[2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(numerics::parameter_errors(J, 4, 2, 1.0).se, (Array{INF, INF}));
}

}  // namespace
}  // namespace kovra
