// The fit model library against the reference values, its guards and the result text.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "core/analysis/fit_models.h"
#include "core/analysis/fitting.h"
#include "core/test_fit_support.h"

namespace kovra {
namespace {

using fit_test::load_reference;
using fit_test::number;
using fit_test::numbers;
using fit_test::same_number;

// The JSON is loaded on the first call and kept in a function-local static, so the tests that use
// it share one parsed copy; the const reference stops one test from changing what another sees.
const fit_test::Json& reference() {
    static const fit_test::Json ref = load_reference("fit_models.json");
    return ref;
}

// Entries are compared by position as well as by content, so reordering the label table or the
// model map fails here even when the set of names is unchanged. The size assertions come first
// because the loops then index both sides with one counter.
TEST(FitModels, LabelTableAndModelMapKeepTheirOrder) {
    const auto& ref = reference();
    ASSERT_EQ(PARAM_LABELS.size(), ref["param_labels"].size());
    std::size_t i = 0;
    for (const auto& [name, labels] : ref["param_labels"].items()) {
        EXPECT_EQ(PARAM_LABELS[i].first, name);
        EXPECT_EQ(PARAM_LABELS[i].second, labels.get<std::vector<std::string>>());
        ++i;
    }
    const auto& models = _all_models();
    ASSERT_EQ(models.size(), ref["model_map"].size());
    for (std::size_t k = 0; k < models.size(); ++k) {
        EXPECT_EQ(models[k].name, ref["model_map"][k].get<std::string>());
        // The evaluator tests size their parameter arrays from n_params, so it has to agree with
        // the number of labels.
        EXPECT_EQ(models[k].n_params, param_labels_for(models[k].name)->size());
    }
    // This model needs a geometry (m, M, V) before it can be evaluated, so it is built through
    // make_shen_full and has no entry in the map.
    EXPECT_EQ(find_model("Lente Térmica (Shen Completo)"), nullptr);
    EXPECT_EQ(PARAM_LABELS.back().second.front(), "I\u2080");
}

TEST(FitModels, ValuesAndGuardsMatchReference) {
    for (const auto& c : reference()["model_values"]) {
        const std::string name = c["model"];
        const Array x = numbers(c["x"]);
        const Array params = numbers(c["params"]);
        Array y;
        if (c.contains("geometry")) {
            const auto& g = c["geometry"];
            // A null M in the reference becomes nullopt, which keeps "no value given" distinct
            // from any number.
            const std::optional<double> M =
                g["M"].is_null() ? std::nullopt : std::optional<double>(number(g["M"]));
            y = make_shen_full(number(g["m"]), M, number(g["V"]))(x, params);
        } else {
            const ModelEntry* model = find_model(name);
            ASSERT_NE(model, nullptr) << name;
            y = model->function(x, params);
        }
        const Array expected = numbers(c["y"]);
        ASSERT_EQ(y.size(), expected.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            EXPECT_TRUE(fit_test::matches_reference(y[i], expected[i], 1e-12, 1e-300))
                << name << " params " << c["params"].dump() << " at x=" << x[i] << ": " << y[i]
                << " vs " << expected[i];
    }
}

TEST(FitModels, GuardsActInsideTheModelOnly) {
    const Array x = {-1.0, 0.0, 0.5, 2.0};
    // Exact equality is wanted here: the sign of the width must make no difference to the values.
    EXPECT_EQ(m_gaussian(x, 2.0, 0.5, -0.3), m_gaussian(x, 2.0, 0.5, 0.3));
    EXPECT_EQ(m_lorentzian(x, 2.0, 0.5, -0.3), m_lorentzian(x, 2.0, 0.5, 0.3));
    // An exponent of 5 must act as 3, the guard's upper limit.
    EXPECT_EQ(m_stretched_exp(x, 1.0, 1.0, 5.0), m_stretched_exp(x, 1.0, 1.0, 3.0));
    // A mixing fraction of -0.2 must act as 0, which leaves the pure Gaussian with the same
    // height, centre and width.
    EXPECT_EQ(m_pseudo_voigt(x, 1.0, 0.0, 1.0, 1.0, -0.2), m_gaussian(x, 1.0, 0.0, 1.0));
    // At x = 0 the offset 1 is left alone. At x = -2 the sign of x is carried outside the power,
    // so the value is -3·2² + 1 = -11, where a plain square would give 13.
    const Array power = m_power_law({0.0, -2.0}, 3.0, 2.0, 1.0);
    EXPECT_DOUBLE_EQ(power[0], 1.0);
    EXPECT_NEAR(power[1], -3.0 * 4.0 + 1.0, 1e-12);
    // Negative x must give exactly 0; a NaN from a fractional power of a negative number would
    // fail this comparison.
    const Array hill = m_hill({-3.0, -0.1}, 2.0, 1.0, 1.5);
    EXPECT_EQ(hill, (Array{0.0, 0.0}));
    // t = 0 is evaluated at 1e-30: the bracket is 1 to within rounding.
    EXPECT_DOUBLE_EQ(m_thermal_lens({0.0}, 2.0, 0.3, 1e-3)[0], 2.0);
    EXPECT_DOUBLE_EQ(m_thermal_lens_offset({0.0}, 2.0, 0.3, 1e-3, 0.5)[0], 2.5);
    // The fitted text keeps the raw value.
    EXPECT_NE(format_result("Gaussiano", {1.0, 0.0, -0.3}, 0.9).find("σ = -3.00000e-01"),
              std::string::npos);
}

// Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN with the same
// bits, which == would reject. The size check comes first so that memcmp never reads past the
// shorter array.
bool same_bits(const Array& a, const Array& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A random start and the parameter sets a difference Jacobian asks for from it: one parameter
// moved at a time, back to the start after each when `return_each`.
std::vector<Array> jacobian_pattern(std::size_t n, std::mt19937& gen, std::uniform_real_distribution<double>& unit,
                                    bool return_each) {
    // For n = 3 the list holds 4 sets, or 7 with `return_each`: the start, then the moved sets,
    // with the start again after each moved one.
    Array base(n);
    for (double& v : base) v = unit(gen);
    std::vector<Array> sets{base};
    for (std::size_t j = 0; j < n; ++j) {
        Array moved = base;
        // The step is relative to the size of the value and always upwards, so -2 becomes -2 +
        // 2e-8; a value of exactly 0 stays where it is.
        moved[j] += 1e-8 * std::abs(moved[j]);
        sets.push_back(moved);
        if (return_each) sets.push_back(base);
    }
    return sets;
}

// The evaluators of a fit give the model functions' values bit for bit, whatever the sequence
// of parameter sets: the pattern of a difference Jacobian (one parameter moved at a time), more
// sets than the evaluator keeps, repeats, and the values the guards act on.
TEST(FitModels, EvaluatorsGiveTheModelValuesExactly) {
    Array x;
    for (int i = 0; i <= 60; ++i) x.push_back(-3.0 + 0.1 * i);
    // A positive x so small that its square underflows to 0, which exercises the formulas next to
    // zero without being zero.
    x.push_back(1e-300);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    for (const auto& model : _all_models()) {
        // One evaluator serves the whole sequence of sets, so anything it keeps from an earlier
        // set can show up as a wrong bit in a later one.
        const auto evaluator = make_model_evaluator(model.name, x);
        ASSERT_NE(evaluator, nullptr) << model.name;
        std::vector<Array> sets = jacobian_pattern(model.n_params, gen, unit, true);
        // This has to be a copy: the push_back calls below may reallocate the vector and would
        // leave a reference dangling.
        const Array base = sets.front();
        for (int k = 0; k < 8; ++k) {
            Array other(model.n_params);
            for (double& v : other) v = unit(gen);
            sets.push_back(other);
        }
        for (std::size_t j = 0; j < base.size(); ++j) {
            // Each parameter in turn takes these values while the others stay at the start. Both
            // zeros are listed because their bits differ, -1.5 reaches the sign guards, and 5.0
            // lies above the stretched exponent's limit of 3.
            for (double special : {0.0, -0.0, -1.5, 5.0, 1e-20}) {
                Array guarded = base;
                guarded[j] = special;
                sets.push_back(guarded);
            }
        }
        // Returning to the start after many other sets checks that terms kept for it earlier are
        // not mixed with later ones.
        sets.push_back(base);
        Array out(x.size());
        for (const Array& p : sets) {
            evaluator->evaluate(p.data(), out.data());
            EXPECT_TRUE(same_bits(out, model.function(x, p)))
                << model.name << " " << ::testing::PrintToString(p);
        }
    }
    EXPECT_EQ(make_model_evaluator("Lente Térmica (Shen Completo)", x), nullptr);
    EXPECT_EQ(model_kernel("Nenhum"), nullptr);
}

// Under a range runner the costly loops run in pieces (here each on a thread of its own,
// started last piece first); the values stay the model functions', and residuals() is
// evaluate() less y, bit for bit, with and without the runner.
TEST(FitModels, EvaluatorsInPiecesAndResidualsKeepTheBits) {
    Array x, y;
    for (int i = 0; i < 16500; ++i) {
        x.push_back(-3.0 + 6.0 * i / 16499.0);
        y.push_back(std::sin(3.0 * x.back()));
    }
    std::atomic<int> split{0};
    // The pieces cover [0, n) without gap or overlap, since one piece's end is computed exactly as
    // the next one's start. With n = 10 and four pieces the bounds are 0, 2, 5, 7, 10. Dividing by
    // min_piece keeps the pieces from getting smaller than the caller allows.
    const RangeRunner runner = [&](std::size_t n, std::size_t min_piece, const RangeBody& body) {
        const std::size_t count = std::min<std::size_t>(4, n / min_piece);
        std::vector<std::thread> threads;
        // The index is unsigned, so the test and the decrement are joined: k runs from count - 1
        // down to 0 and the loop ends before a wrapped value is used.
        for (std::size_t k = count; k-- > 0;)
            threads.emplace_back([&, k] { body(n * k / count, n * (k + 1) / count); });
        // The threads hold `body` by reference and write into the caller's output, so all of them
        // must finish before the runner returns.
        for (auto& t : threads) t.join();
        split.fetch_add(1);
    };
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> unit(0.2, 2.0);
    for (const auto& model : _all_models()) {
        const auto evaluator = make_model_evaluator(model.name, x);
        ASSERT_NE(evaluator, nullptr) << model.name;
        const std::vector<Array> sets = jacobian_pattern(model.n_params, gen, unit, false);
        Array values(x.size()), residuals(x.size()), expected(x.size());
        for (int pieces = 0; pieces < 2; ++pieces) {
            // The optional lets the scope outlive the `if` and still end with this pass. Pass 0
            // runs without a runner and pass 1 with it, on the same evaluator.
            std::optional<ScopedRangeRunner> scope;
            if (pieces) scope.emplace(runner);
            for (const Array& p : sets) {
                evaluator->evaluate(p.data(), values.data());
                EXPECT_TRUE(same_bits(values, model.function(x, p))) << model.name << " pieces " << pieces;
                evaluator->residuals(p.data(), y.data(), y.size(), residuals.data());
                // The expectation uses the values just checked against the model function, so a
                // mismatch below points at residuals() itself.
                for (std::size_t i = 0; i < x.size(); ++i) expected[i] = values[i] - y[i];
                EXPECT_TRUE(same_bits(residuals, expected)) << model.name << " pieces " << pieces;
            }
        }
    }
    // Without this the test could pass with the runner never called and nothing run in pieces.
    EXPECT_GT(split.load(), 0);
    EXPECT_EQ(current_range_runner(), nullptr);
}

// residuals_with_squares() is residuals() with Σ r_i² in index order, bit for bit, and the
// terms some evaluators keep from it leave the residuals of the sets that follow (one
// parameter moved, all moved, the same again) as they are: for lengths with and without
// a remainder of four, and in pieces under a range runner.
TEST(FitModels, ResidualsWithSquaresKeepTheBits) {
    std::atomic<int> split{0};
    const RangeRunner runner = [&](std::size_t n, std::size_t min_piece, const RangeBody& body) {
        const std::size_t count = std::min<std::size_t>(3, n / min_piece);
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < count; ++k)
            threads.emplace_back([&, k] { body(n * k / count, n * (k + 1) / count); });
        for (auto& t : threads) t.join();
        split.fetch_add(1);
    };
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> unit(0.2, 2.0);
    // Divided by four, these lengths leave remainders 1, 3, 0, 3 and 1; the last is the one long
    // enough to get the runner below.
    for (const int count : {1, 7, 64, 203, 16501}) {
        Array x, y;
        for (int i = 0; i < count; ++i) {
            // A single point gets a fixed x, because the spacing formula would compute 0/0 and
            // give NaN.
            x.push_back(count == 1 ? 0.5 : -3.0 + 6.0 * i / (count - 1.0));
            y.push_back(std::cos(2.0 * x.back()));
        }
        std::optional<ScopedRangeRunner> scope;
        if (count > 16384) scope.emplace(runner);
        for (const auto& model : _all_models()) {
            const auto evaluator = make_model_evaluator(model.name, x);
            ASSERT_NE(evaluator, nullptr) << model.name;
            const auto expected_residuals = [&](const Array& p) {
                Array r = model.function(x, p);
                for (std::size_t i = 0; i < r.size(); ++i) r[i] = r[i] - y[i];
                return r;
            };
            Array base(model.n_params);
            for (double& v : base) v = unit(gen);
            // The second round brings new parameters to the same evaluator, so terms kept from the
            // first round must not leak into it.
            for (int round = 0; round < 2; ++round) {
                Array out(x.size());
                const double s = evaluator->residuals_with_squares(base.data(), y.data(), x.size(), out.data());
                const Array r = expected_residuals(base);
                double expected = 0.0;
                // Floating-point addition is not associative, so the sum is built strictly in
                // index order; another grouping could differ in the last bits and fail the memcmp.
                for (double v : r) expected += v * v;
                const std::string label = model.name + " n=" + std::to_string(count);
                EXPECT_TRUE(same_bits(out, r)) << label;
                EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0) << label;
                std::vector<Array> sets;
                for (std::size_t j = 0; j < base.size(); ++j) {
                    Array moved = base;
                    // No absolute value is needed here: the parameters are drawn from 0.2 to 2.0,
                    // so the step is always positive.
                    moved[j] += 1e-8 * moved[j];
                    sets.push_back(moved);
                }
                // Moving all parameters together leaves no term that depends on them reusable from
                // the start; the start then follows again.
                Array all = base;
                for (double& v : all) v *= 1.5;
                sets.push_back(all);
                sets.push_back(base);
                for (const Array& p : sets) {
                    evaluator->residuals(p.data(), y.data(), x.size(), out.data());
                    EXPECT_TRUE(same_bits(out, expected_residuals(p))) << label;
                }
                for (double& v : base) v = unit(gen);
            }
        }
    }
    EXPECT_GT(split.load(), 0);
}

TEST(FitModels, FormatResultLayout) {
    // The full text is spelled out to pin the separator, the six decimals of R², the five of the
    // parameters and the missing newline at the end.
    EXPECT_EQ(format_result("Linear", {2.0, -1.0}, 0.5),
              "Modelo: Linear\nR² = 0.500000\n"
              "──────────────────────────────\n"
              "  a = 2.00000e+00\n  b = -1.00000e+00");
    for (const auto& c : reference()["format_result"]) {
        const std::string text = format_result(c["name"], numbers(c["popt"]), number(c["r2"]));
        EXPECT_EQ(text, c["text"].get<std::string>());
    }
    // Labels and values pair up to the shorter list.
    EXPECT_EQ(format_result("Linear", {1.0, 2.0, 3.0}, 0.0).find("p2"), std::string::npos);
    // A name without a label entry still gets a text, with generic labels p0, p1 and so on.
    EXPECT_NE(format_result("Outro", {1.0}, 0.0).find("  p0 = 1.00000e+00"), std::string::npos);
}

TEST(FitModels, StartingValuesMatchReference) {
    for (const auto& c : reference()["p0_for"]) {
        const Array x = numbers(c["x"]);
        const Array y = numbers(c["y"]);
        // One data set is tried with many models, so the failure messages name both the case and
        // the model.
        for (const auto& [name, p0] : c["p0"].items()) {
            const Array got = _p0_for(name, x, y);
            const Array expected = numbers(p0);
            ASSERT_EQ(got.size(), expected.size()) << c["label"] << " " << name;
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(same_number(got[i], expected[i], 1e-15))
                    << c["label"] << " " << name << "[" << i << "] " << got[i] << " vs " << expected[i];
        }
    }
    // An unknown name gives a start of ones here instead of an error.
    EXPECT_EQ(_p0_for("Nenhum", {1.0, 2.0}, {3.0, 4.0}), (Array{1.0, 1.0}));
}

}  // namespace
}  // namespace kovra
