// Unbounded fits (_try) against the reference fits, and R².
#include <cminpack-1/cminpack.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/analysis/fit_models.h"
#include "core/analysis/fitting.h"
#include "core/numerics/least_squares_lm.h"
#include "core/test_fit_support.h"

namespace kovra {
namespace {

using fit_test::load_reference;
using fit_test::numbers;

const fit_test::Json& reference() {
    static const fit_test::Json ref = load_reference("fits.json");
    return ref;
}

// From the same start the fit lands where the reference lands: R² to 1e-7 and the parameters
// to 1e-6 (relative) when the problem is well conditioned; where the reference stopped in a
// poor local minimum, at least its R².
void expect_like_reference(const fit_test::Json& c, bool compare_params) {
    const std::string name = c["model"];
    const ModelEntry* model = find_model(name);
    ASSERT_NE(model, nullptr);
    const Array x = numbers(c["x"]), y = numbers(c["y"]), p0 = numbers(c["p0"]);
    const double ref_r2 = fit_test::number(c["r2"]);
    const auto [params, r2] = _try(model->function, x, y, p0);
    EXPECT_GE(r2, ref_r2 - 1e-7) << name << " n=" << x.size();
    if (std::abs(r2 - ref_r2) > 1e-7) return;  // a better minimum than the reference's
    const Array expected = numbers(c["popt"]);
    const Array curve = model->function(x, params), ref_curve = model->function(x, expected);
    const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(curve[i], ref_curve[i], 1e-5 * (*hi - *lo)) << name << " at x=" << x[i];
    if (!compare_params) return;
    for (std::size_t i = 0; i < params.size(); ++i)
        EXPECT_NEAR(params[i], expected[i], 1e-6 * std::max(1.0, std::abs(expected[i])))
            << name << " n=" << x.size() << " p[" << i << "]";
    if (c.contains("result_text")) {
        EXPECT_EQ(format_result(name, params, r2), c["result_text"].get<std::string>()) << name;
    }
}

TEST(FitLm, ReproducesReferenceFits) {
    for (const auto& c : reference()["lm"]) {
        ASSERT_TRUE(c["ok"].get<bool>());
        // The offset thermal-lens model trades I_p, θ and C off: its parameters are not
        // determined, only its curve.
        expect_like_reference(c, c["model"] != "Lente Térmica + Offset");
    }
}

TEST(FitLm, ReproducesReferenceFitsOfTheOtherModels) {
    for (const auto& c : reference()["lm_fits"]) {
        ASSERT_TRUE(c["ok"].get<bool>());
        // "stability" is how far rounding alone moves the reference's parameters.
        expect_like_reference(c, fit_test::number(c["stability"]) < 1e-8);
    }
}

// The solver against the MINPACK library itself: the same info, evaluation count and
// parameters to the last bit.
struct MinpackRun {
    int info = 0;
    int evaluations = 0;
    Array params;
};

MinpackRun run_minpack(const numerics::ResidualFunction& residuals, std::size_t m, const Array& p0,
                       int max_evaluations) {
    const int n = static_cast<int>(p0.size()), mi = static_cast<int>(m);
    MinpackRun run{0, 0, p0};
    std::vector<double> fvec(m), diag(n), fjac(m * n), qtf(n), wa1(n), wa2(n), wa3(n), wa4(m);
    std::vector<int> ipvt(n);
    auto callback = [](void* p, int, int, const double* x, double* f, int) {
        (*static_cast<const numerics::ResidualFunction*>(p))(x, f);
        return 0;
    };
    run.info = lmdif(callback, const_cast<numerics::ResidualFunction*>(&residuals), mi, n,
                     run.params.data(), fvec.data(), 1.49012e-8, 1.49012e-8, 0.0, max_evaluations,
                     std::numeric_limits<double>::epsilon(), diag.data(), 1, 100.0, 0,
                     &run.evaluations, fjac.data(), mi, ipvt.data(), qtf.data(), wa1.data(),
                     wa2.data(), wa3.data(), wa4.data());
    return run;
}

void expect_same_run(const numerics::ResidualFunction& residuals, std::size_t m, const Array& p0,
                     int max_evaluations, const std::string& label, unsigned vector_bits = 512) {
    numerics::LmOptions options;
    options.max_evaluations = max_evaluations;
    options.vector_bits = vector_bits;
    const numerics::LmResult ours = numerics::least_squares_lm(residuals, m, p0, options);
    const MinpackRun ref = run_minpack(residuals, m, p0, max_evaluations);
    EXPECT_EQ(ours.info, ref.info) << label;
    EXPECT_EQ(ours.evaluations, ref.evaluations) << label;
    ASSERT_EQ(ours.params.size(), ref.params.size()) << label;
    EXPECT_EQ(std::memcmp(ours.params.data(), ref.params.data(), ref.params.size() * sizeof(double)), 0)
        << label << " " << ::testing::PrintToString(ours.params) << " vs "
        << ::testing::PrintToString(ref.params);
}

TEST(FitLm, TakesTheLibrarysStepsExactly) {
    for (const char* group : {"lm", "lm_fits"}) {
        for (const auto& c : reference()[group]) {
            const ModelEntry* model = find_model(c["model"]);
            ASSERT_NE(model, nullptr);
            const Array x = numbers(c["x"]), y = numbers(c["y"]), p0 = numbers(c["p0"]);
            Array p(p0.size());
            const numerics::ResidualFunction residuals = [&](const double* params, double* r) {
                p.assign(params, params + p0.size());
                const Array yp = model->function(x, p);
                for (std::size_t i = 0; i < x.size(); ++i) r[i] = yp[i] - y[i];
            };
            expect_same_run(residuals, x.size(), p0, 30000, model->name);
        }
    }
}

// A start on the pole of A·x/(B + x) makes the steps not a number: the solver goes round the
// same state until its budget ends, and a repeated state is skipped ahead. Every budget must
// stop where the library stops.
TEST(FitLm, RepeatedStatesEndAtTheBudgetLikeTheLibrary) {
    Array x(200), y(200);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = -5.0 + 10.0 * static_cast<double>(i) / 199.0;
        y[i] = std::exp(-x[i] * x[i]);
    }
    const ModelFunction hyperbola = find_model("Hipérbole (Michaelis)")->function;
    Array p(2);
    const numerics::ResidualFunction residuals = [&](const double* params, double* r) {
        p.assign(params, params + 2);
        const Array yp = hyperbola(x, p);
        for (std::size_t i = 0; i < x.size(); ++i) r[i] = yp[i] - y[i];
    };
    const Array start = {1.0, x[100]};
    for (int budget : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 50, 301, 302, 303, 5000})
        expect_same_run(residuals, x.size(), start, budget, "budget " + std::to_string(budget));
    numerics::LmOptions options;
    EXPECT_EQ(numerics::least_squares_lm(residuals, x.size(), start, options).info, 5);
}

// The factorisation runs on rows of lanes for up to 7 parameters (in 4- and 8-lane rows, with
// the registers the processor has) and on columns past that or without wide registers: every
// way must take the library's steps, for each count of parameters (and rows that fill the
// blocks of four the rows are copied in, or leave some over).
TEST(FitLm, EveryFactorisationTakesTheLibrarysSteps) {
    for (const std::size_t m : {240u, 243u}) {
        Array x(m), y(m);
        for (std::size_t i = 0; i < m; ++i) {
            x[i] = 3.0 * static_cast<double>(i) / (m - 1);
            y[i] = 1.5 * std::exp(-0.7 * x[i]) + 0.4 * std::cos(2.0 * x[i]) + 0.05 * std::sin(37.0 * x[i]);
        }
        for (std::size_t n = 1; n <= 9; ++n) {
            // Σ p_k·exp(−p_{k+1}·x)-like terms, nonlinear in every parameter.
            const numerics::ResidualFunction residuals = [&, n](const double* p, double* r) {
                for (std::size_t i = 0; i < m; ++i) {
                    double f = 0.0;
                    for (std::size_t k = 0; k < n; ++k)
                        f += p[k] * std::exp(-0.3 * static_cast<double>(k) * x[i] * p[(k + 1) % n]);
                    r[i] = f - y[i];
                }
            };
            Array p0(n);
            for (std::size_t k = 0; k < n; ++k) p0[k] = 0.2 + 0.1 * static_cast<double>(k);
            for (unsigned bits : {512u, 256u, 0u})
                expect_same_run(residuals, m, p0, 400,
                                "m=" + std::to_string(m) + " n=" + std::to_string(n) + " bits=" + std::to_string(bits),
                                bits);
        }
    }
}

// The difference columns formed on other threads (each piece on one of its own) leave the
// run as it is.
TEST(FitLm, ColumnsOnOtherThreadsTakeTheLibrarysSteps) {
    constexpr std::size_t m = 300;
    Array x(m), y(m);
    for (std::size_t i = 0; i < m; ++i) {
        x[i] = -4.0 + 8.0 * static_cast<double>(i) / (m - 1);
        y[i] = 2.0 / (1.0 + (x[i] - 0.5) * (x[i] - 0.5)) + 0.03 * std::sin(17.0 * x[i]);
    }
    const ModelFunction model = find_model("Duplo Lorentziano")->function;
    const numerics::ResidualFunction residuals = [&](const double* p, double* r) {
        const Array yp = model(x, Array(p, p + 6));
        for (std::size_t i = 0; i < m; ++i) r[i] = yp[i] - y[i];
    };
    const Array p0 = {1.2, -0.5, 0.5, 0.8, 1.5, 0.5};
    int pieces = 0;
    numerics::LmOptions options;
    options.columns = [&](std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
        std::vector<std::thread> threads;
        const std::size_t parts = std::min<std::size_t>(count, 3);
        for (std::size_t k = 0; k < parts; ++k)
            threads.emplace_back([&, k] { body(count * k / parts, count * (k + 1) / parts); });
        for (auto& t : threads) t.join();
        ++pieces;
    };
    const numerics::LmResult ours = numerics::least_squares_lm(residuals, m, p0, options);
    const MinpackRun ref = run_minpack(residuals, m, p0, 30000);
    EXPECT_GT(pieces, 0);
    EXPECT_EQ(ours.info, ref.info);
    EXPECT_EQ(ours.evaluations, ref.evaluations);
    EXPECT_EQ(std::memcmp(ours.params.data(), ref.params.data(), 6 * sizeof(double)), 0);
}

// The models' evaluators as the fits use them: the norm of the start and of each trial step
// taken with the residuals (residuals_with_squares), the difference columns on other threads
// where the evaluator allows it, for several lengths (with and without a remainder of four or
// eight rows): the library's steps, bit for bit, against
// the library run on the plain model function.
TEST(FitLm, EvaluatorsWithTheirSquareSumsTakeTheLibrarysSteps) {
    for (const char* name : {"Duplo Lorentziano", "Duplo Exponencial", "Gaussiano", "Fano"}) {
        const ModelEntry* model = find_model(name);
        ASSERT_NE(model, nullptr);
        for (const std::size_t m : {std::size_t{9}, std::size_t{203}, std::size_t{1001}}) {
            Array x(m), y(m);
            for (std::size_t i = 0; i < m; ++i) {
                x[i] = -5.0 + 10.0 * static_cast<double>(i) / static_cast<double>(m - 1);
                y[i] = 3.0 * std::exp(-(x[i] - 0.4) * (x[i] - 0.4) / 1.28) + 0.05 * std::sin(41.0 * x[i]);
            }
            const Array p0 = _p0_for(name, x, y);
            Array p(p0.size());
            const numerics::ResidualFunction plain = [&](const double* params, double* r) {
                p.assign(params, params + p0.size());
                const Array yp = model->function(x, p);
                for (std::size_t i = 0; i < m; ++i) r[i] = yp[i] - y[i];
            };
            const MinpackRun ref = run_minpack(plain, m, p0, 30000);
            for (const bool threads : {false, m == 203}) {
                const auto evaluator = make_model_evaluator(name, x);
                ASSERT_NE(evaluator, nullptr);
                numerics::LmOptions options;
                options.residuals_with_squares = [&](const double* params, double* r) {
                    return evaluator->residuals_with_squares(params, y.data(), m, r);
                };
                if (threads && evaluator->shareable()) {
                    // The later half of the columns on another thread, the rest here.
                    options.columns = [](std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
                        std::thread other([&] { body(count / 2, count); });
                        body(0, count / 2);
                        other.join();
                    };
                }
                const numerics::ResidualFunction residuals = [&](const double* params, double* r) {
                    evaluator->residuals(params, y.data(), m, r);
                };
                const numerics::LmResult ours = numerics::least_squares_lm(residuals, m, p0, options);
                const std::string label = std::string(name) + " m=" + std::to_string(m) +
                                          (threads ? " threads" : "");
                EXPECT_EQ(ours.info, ref.info) << label;
                EXPECT_EQ(ours.evaluations, ref.evaluations) << label;
                EXPECT_EQ(std::memcmp(ours.params.data(), ref.params.data(), p0.size() * sizeof(double)), 0)
                    << label;
            }
        }
    }
}

// Columns the plain norm does not cover: all zero (a parameter the model ignores), and with
// components below rdwarf, from the start or only once the earlier reflections have passed
// them by. (Components above agiant are left out: there the library's norm differs from the
// reference algorithm in the last bit.)
TEST(FitLm, UnusualColumnsTakeTheLibrarysSteps) {
    constexpr std::size_t m = 64;
    std::vector<std::array<double, 3>> shapes(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double t = static_cast<double>(i) / m;
        const bool second = i >= m / 2;
        shapes[i] = {second ? 0.0 : 1.0 + t,                        // first half only
                     second ? (i == m - 3 ? 1e-21 : 0.5 - t) : 0.0,   // second half, one tiny
                     1e-24 * (1.0 + t)};                             // every component tiny
    }
    struct Case {
        const char* label;
        std::vector<int> shape;  // per parameter: a shape index, or −1 for none
    };
    const std::vector<Case> cases = {
        {"zero column", {0, -1, 1}},
        {"tiny after the reflections", {0, 1}},
        {"tiny everywhere", {0, 2, 1}},
        {"all of them", {0, 1, 2, -1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.shape.size();
        const numerics::ResidualFunction residuals = [&](const double* p, double* r) {
            for (std::size_t i = 0; i < m; ++i) {
                double f = 0.0;
                for (std::size_t k = 0; k < n; ++k)
                    if (c.shape[k] >= 0) f += p[k] * (1.0 + 0.1 * p[k]) * shapes[i][c.shape[k]];
                r[i] = f - std::cos(static_cast<double>(i));
            }
        };
        const Array p0(n, 0.5);
        for (unsigned bits : {512u, 256u, 0u})
            expect_same_run(residuals, m, p0, 200,
                            std::string(c.label) + " bits=" + std::to_string(bits), bits);
    }
}

TEST(FitLm, NormMatchesTheScaledSums) {
    const double tiny = 1e-25, huge = 1e300;
    const std::vector<Array> cases = {
        {}, {0.0}, {3.0, 4.0}, {0.0, 3.0, 0.0, 4.0}, {tiny, tiny}, {tiny, 1.0}, {huge, huge},
        {huge, 1.0, tiny}, {-huge, 0.0}, {INFINITY, 1.0}, {INFINITY, INFINITY}, {NAN, 1.0},
    };
    for (const Array& v : cases) {
        const double ours = numerics::minpack_enorm(v.data(), v.size());
        const double ref = enorm(static_cast<int>(v.size()), v.data());
        if (std::isnan(ref)) EXPECT_TRUE(std::isnan(ours)) << ::testing::PrintToString(v);
        else EXPECT_EQ(ours, ref) << ::testing::PrintToString(v);
    }
}

TEST(FitLm, FailsOnBadInput) {
    const ModelFunction line = find_model("Linear")->function;
    EXPECT_THROW(_try(line, {1.0}, {2.0}, {1.0, 1.0}), Error);  // fewer samples than parameters
    EXPECT_NO_THROW(_try(line, {1.0, 2.0}, {2.0, 3.0}, {1.0, 1.0}));  // as many is enough
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(_try(line, {1.0, 2.0, 3.0}, {2.0, nan, 3.0}, {1.0, 1.0}), Error);
    EXPECT_THROW(_try(line, {1.0, INFINITY, 3.0}, {2.0, 1.0, 3.0}, {1.0, 1.0}), Error);
}

TEST(FitLm, RSquared) {
    EXPECT_DOUBLE_EQ(_r2({1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}), 1.0);
    EXPECT_DOUBLE_EQ(_r2({1.0, 2.0, 3.0}, {2.0, 2.0, 2.0}), 0.0);
    EXPECT_EQ(_r2({2.0, 2.0}, {1.0, 5.0}), 0.0);  // constant signal
    EXPECT_TRUE(std::isnan(_r2({1.0, 2.0}, {1.0, INFINITY})));
    EXPECT_TRUE(std::isnan(_r2({1.0, 2.0}, {1.0, -INFINITY})));
    EXPECT_TRUE(std::isnan(_r2({2.0, 2.0}, {1.0, NAN})));
}

}  // namespace
}  // namespace kovra
