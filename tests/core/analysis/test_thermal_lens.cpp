// Robust thermal-lens fits against the reference searches: every start, the early stop, the
// records and the equation texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/error.h"
#include "core/analysis/fit_models.h"
#include "core/analysis/thermal_lens.h"
#include "core/test_fit_support.h"
#include "core/analysis/fit_families.h"

namespace kovra {
namespace {

using fit_test::Json;
using fit_test::number;
using fit_test::numbers;

const Json& reference() {
    static const Json ref = fit_test::load_reference("thermal_lens.json");
    return ref;
}

std::pair<Array, Array> input_of(const Json& c) {
    if (c.contains("file") && !c["file"].is_null()) {
        const auto& f = reference()["files"][c["file"].get<std::string>()];
        return {numbers(f["x"]), numbers(f["y"])};
    }
    return {numbers(c["x"]), numbers(c["y"])};
}

// A clock that never moves: the budget is never reached, as in the reference.
TLSearchOptions frozen(std::vector<TLStart>* log) {
    TLSearchOptions options;
    options.clock = [] { return 0.0; };
    options.log = log;
    return options;
}

// The robust Shen fit of (t, y) fails with its message.
void expect_robust_failure(const Array& t, const Array& y, const TLSearchOptions& options) {
    try {
        fit_thermal_lens_robust(t, y, "Lente Térmica (Shen)", options);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Ajuste de Lente Térmica falhou em todos os pontos de partida.\n"
                               "Verifique se os dados correspondem a um sinal I(t) de LT.");
    }
}

// The best parameters are pinned down only when several starts agree on them; a search that
// stopped at its first start is compared by R² and curve.
bool determined(const Json& c) {
    return c["near_best"]["starts"].get<int>() > 1 &&
           number(c["near_best"]["max_rel_param_spread"]) < 1e-5;
}

// Compares one search with its reference: the starts run and which succeeded, R², and where
// the best start is not a pick among near-equal minima, the parameters and texts.
void expect_search_like(const Json& c, const TLFitResult& fit, const std::vector<TLStart>& log) {
    const std::string label = c["label"];
    const auto& starts = c["starts"];
    ASSERT_EQ(log.size(), starts.size()) << label;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Array start = numbers(starts[i]["start"]);
        for (std::size_t k = 0; k < start.size(); ++k)
            EXPECT_DOUBLE_EQ(log[i].start[k], start[k]) << label << " start " << i;
        EXPECT_EQ(log[i].ok, starts[i]["ok"].get<bool>()) << label << " start " << i;
        if (log[i].ok && starts[i]["ok"].get<bool>()) {
            EXPECT_GE(log[i].r2, number(starts[i]["r2"]) - 1e-6) << label << " start " << i;
        }
    }
    const double ref_r2 = number(c["r2"]);
    EXPECT_GE(fit.r2, ref_r2 - 1e-9) << label;
    EXPECT_NEAR(fit.r2, ref_r2, 1e-6) << label;
    const Array expected = numbers(c["params"]);
    if (!determined(c)) return;
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(fit.params[k], expected[k], 1e-4 * std::abs(expected[k])) << label << " p" << k;
    const auto& extra = c["extra"];
    EXPECT_NEAR(fit.extra.I_0, number(extra["I_0"]), 1e-5 * std::abs(number(extra["I_0"])));
    EXPECT_NEAR(fit.extra.I_inf, number(extra["I_inf"]), 1e-5 * std::abs(number(extra["I_inf"])));
    EXPECT_EQ(fit.extra.model, extra["model"].get<std::string>());
    EXPECT_EQ(fit.eq, fit.extra.eq);
}

TEST(ThermalLensRobust, MatchesReferenceSearches) {
    for (const auto& c : reference()["tl_robust"]) {
        const auto [x, y] = input_of(c);
        std::vector<TLStart> log;
        const std::string asked = c["model_asked"];
        if (c["error"].get<bool>()) {
            try {
                fit_thermal_lens_robust(x, y, asked, frozen(&log));
                ADD_FAILURE() << c["label"] << ": no error";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(),
                             "Ajuste de Lente Térmica falhou em todos os pontos de partida.\n"
                             "Verifique se os dados correspondem a um sinal I(t) de LT.");
            }
            continue;
        }
        const TLFitResult fit = fit_thermal_lens_robust(x, y, asked, frozen(&log));
        expect_search_like(c, fit, log);
        const Array curve = fit.model(x, fit.params), ref_curve = fit.model(x, numbers(c["params"]));
        const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(curve[i], ref_curve[i], 1e-3 * (*hi - *lo)) << c["label"] << " at " << x[i];
        // The text's last rounded digit is compared only where the parameters are pinned down
        // far below it.
        if (determined(c) && number(c["near_best"]["max_rel_param_spread"]) < 1e-7) {
            EXPECT_EQ(fit.eq, c["eq"].get<std::string>()) << c["label"];
        }
        EXPECT_EQ(fit.params.size(), c["params"].size());
    }
}

TEST(ThermalLensShenFull, MatchesReferenceSearches) {
    for (const auto& c : reference()["shen_full"]) {
        const auto [x, y] = input_of(c);
        std::vector<TLStart> log;
        const std::optional<double> M =
            c["M"].is_null() ? std::nullopt : std::optional<double>(number(c["M"]));
        const std::optional<double> radius = c["beam_radius_m"].is_null()
                                                  ? std::nullopt
                                                  : std::optional<double>(number(c["beam_radius_m"]));
        const TLFitResult fit =
            fit_shen_full(x, y, number(c["m"]), M, number(c["V"]), radius, frozen(&log));
        expect_search_like(c, fit, log);
        const auto& extra = c["extra"];
        EXPECT_EQ(fit.extra.D.has_value(), extra.contains("D")) << c["label"];
        if (fit.extra.D && extra.contains("D")) {
            EXPECT_NEAR(*fit.extra.D, number(extra["D"]), 1e-4 * number(extra["D"]));
        }
        EXPECT_EQ(*fit.extra.M, number(extra["M"]));
        // Only the rounded digits of the second line can differ.
        const std::string eq = fit.eq, ref_eq = c["eq"].get<std::string>();
        EXPECT_EQ(eq.substr(0, eq.find('\n')), ref_eq.substr(0, ref_eq.find('\n')));
        EXPECT_EQ(eq.substr(eq.rfind("m=")).substr(0, 20), ref_eq.substr(ref_eq.rfind("m=")).substr(0, 20));
    }
}

TEST(ThermalLens, EquationTextsAndRecords) {
    // A noise-free transient inside the bounds stops at the first start.
    Array t, y;
    for (int i = 1; i <= 200; ++i) t.push_back(i * 1e-4);
    y = m_thermal_lens(t, 1.0, 0.1234, 0.002);
    std::vector<TLStart> log;
    const TLFitResult fit = fit_thermal_lens_robust(t, y, "Lente Térmica (Shen)", frozen(&log));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(fit.eq, "I(t) = 1.0000e+00 · [1 − 0.1234 / (1 + 2·2.0000e-03/t)]²");
    EXPECT_NEAR(fit.extra.Irel, fit.extra.I_inf / fit.extra.I_0, 1e-15);

    const TLFitResult full = fit_shen_full(t, make_shen_full(1.0, std::nullopt, 1.5)(t, {1.0, 0.3, 0.002}),
                                           1.0, std::nullopt, 1.5, 40e-6, frozen(nullptr));
    const std::string eq = full.eq;
    EXPECT_NE(eq.find("\nm=1  M=1  V=1.5\nD = ωₑ²/(4·tc) = "), std::string::npos) << eq;
    EXPECT_NEAR(*full.extra.D, 40e-6 * 40e-6 / (4.0 * full.params[2]), 1e-20);
    const TLFitResult no_radius = fit_shen_full(t, y, 1.0, std::nullopt, 1.0, 0.0, frozen(nullptr));
    EXPECT_FALSE(no_radius.extra.D.has_value());
    EXPECT_EQ(std::count(no_radius.eq.begin(), no_radius.eq.end(), '\n'), 2);
}

TEST(ThermalLens, BudgetStopsTheSearch) {
    Array t, y;
    for (int i = 1; i <= 100; ++i) t.push_back(i * 1e-4);
    for (double v : t) y.push_back(std::sin(v * 1e4));  // nothing like a transient
    double now = 0.0;
    TLSearchOptions options;
    options.clock = [&] { return now += 0.75; };  // 0.75 s per reading
    std::vector<TLStart> log;
    options.log = &log;
    try {
        fit_thermal_lens_robust(t, y, "Lente Térmica (Shen)", options);
    } catch (const Error&) {
    }
    std::size_t ok = 0;
    for (const auto& s : log) ok += s.ok;
    EXPECT_LE(ok, 3u);  // the third successful start sees more than 2 s gone
    EXPECT_LT(log.size(), 75u);
}

// Starts that all fail are bounded by the same budget, and the search then fails with its
// message.
TEST(ThermalLens, BudgetEndsASearchWhoseStartsAllFail) {
    Array t, y;
    for (int i = 1; i <= 100; ++i) {
        t.push_back(i * 1e-4);
        y.push_back(1.0 - 0.001 * i);
    }
    y[40] = std::numeric_limits<double>::quiet_NaN();  // every start refused
    double now = 0.0;
    TLSearchOptions options;
    options.clock = [&] { return now += 0.75; };
    std::vector<TLStart> log;
    options.log = &log;
    expect_robust_failure(t, y, options);
    EXPECT_EQ(log.size(), 3u);  // the third reading sees more than 2 s gone
    for (const auto& s : log) EXPECT_FALSE(s.ok);
}

// The starts run side by side: the same outcome and log as one after another, start for start
// and bit for bit, whether the search stops early, fails at every start or runs the whole grid.
struct SearchCase {
    const char* name;
    const char* model;  // nullptr: the full Shen model
    Array t, y;
};

struct SearchRun {
    std::vector<TLStart> log;
    std::optional<TLFitResult> fit;
    std::string error;
};

SearchRun run_search(const SearchCase& c, unsigned threads) {
    SearchRun run;
    TLSearchOptions options = frozen(&run.log);
    options.threads = threads;
    try {
        run.fit = c.model ? fit_thermal_lens_robust(c.t, c.y, c.model, options)
                          : fit_shen_full(c.t, c.y, 1.0, std::nullopt, 1.0, std::nullopt, options);
    } catch (const Error& e) {
        run.error = e.what();
    }
    return run;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_search(const SearchRun& side_by_side, const SearchRun& in_turn, const std::string& label) {
    ASSERT_EQ(side_by_side.log.size(), in_turn.log.size()) << label;
    for (std::size_t i = 0; i < in_turn.log.size(); ++i) {
        const TLStart &a = side_by_side.log[i], &b = in_turn.log[i];
        EXPECT_EQ(a.start, b.start) << label << " start " << i;
        EXPECT_EQ(a.ok, b.ok) << label << " start " << i;
        EXPECT_EQ(a.evaluations, b.evaluations) << label << " start " << i;
        EXPECT_EQ(a.params, b.params) << label << " start " << i;
        EXPECT_TRUE(same_bits(a.r2, b.r2)) << label << " start " << i;
    }
    EXPECT_EQ(side_by_side.error, in_turn.error) << label;
    ASSERT_EQ(side_by_side.fit.has_value(), in_turn.fit.has_value()) << label;
    if (!in_turn.fit) return;
    EXPECT_EQ(side_by_side.fit->params, in_turn.fit->params) << label;
    EXPECT_TRUE(same_bits(side_by_side.fit->r2, in_turn.fit->r2)) << label;
    EXPECT_EQ(side_by_side.fit->eq, in_turn.fit->eq) << label;
}

TEST(ThermalLens, StartsSideBySideGiveTheSearchOfOneAfterAnother) {
    using fit_families::linspace;
    using fit_families::with_noise;
    const Array t = linspace(1e-4, 0.02, 200);
    Array refused = with_noise(m_thermal_lens(t, 1.0, 0.2, 0.002), 0.001, 4);
    refused[50] = std::numeric_limits<double>::quiet_NaN();
    const Array centred = linspace(-5.0, 5.0, 200);
    const SearchCase cases[] = {
        // The 21st start (θ = −θ₀, tc = 0.05·tc₀) is the first to pass 0.9985.
        {"stops early", "Lente Térmica + Offset", t, with_noise(m_thermal_lens_offset(t, 1.0, 3.0, 0.002, -0.5), 3e-4, 1)},
        {"every start refused", "Lente Térmica (Shen)", t, refused},
        // An error-function step: several starts crawl to their evaluation budget.
        {"whole grid", "Lente Térmica (Shen)", centred, with_noise(m_erf_func(centred, 1.5, 0.8, 0.5, 0.2), 0.03, 8)},
        {"whole grid, full Shen model", nullptr, t,
         with_noise(make_shen_full(1.0, std::nullopt, 1.0)(t, {1.0, 0.3, 0.002}), 0.002, 5)},
    };
    for (const SearchCase& c : cases) {
        const SearchRun in_turn = run_search(c, 1);
        const std::size_t grid = c.model ? 75 : 40;
        const std::string name = c.name;
        if (name == "stops early") {
            EXPECT_EQ(in_turn.log.size(), 21u);
        } else {
            EXPECT_EQ(in_turn.log.size(), grid) << name;
        }
        EXPECT_EQ(in_turn.error.empty(), name != "every start refused") << name;
        for (unsigned threads : {0u, 3u}) expect_same_search(run_search(c, threads), in_turn, name + " on " + std::to_string(threads));
    }
}

// A search given up ends at the next start judged and fails with its message, whatever its
// starts would have given.
TEST(ThermalLens, AnAbandonedSearchFails) {
    Array t;
    for (int i = 1; i <= 200; ++i) t.push_back(i * 1e-4);
    const Array y = m_thermal_lens(t, 1.0, 0.1234, 0.002);  // stops at its first start
    for (unsigned threads : {1u, 0u}) {
        std::vector<TLStart> log;
        TLSearchOptions options = frozen(&log);
        options.threads = threads;
        std::atomic<int> asked{0};
        options.abandon = [&] { return ++asked > 0; };
        expect_robust_failure(t, y, options);
        EXPECT_TRUE(log.empty()) << threads;
        EXPECT_GT(asked.load(), 0);
    }
}

TEST(ThermalLens, EmptyAndShortInputFailWithTheMessage) {
    EXPECT_THROW(fit_thermal_lens_robust({}, {}), Error);
    EXPECT_THROW(fit_thermal_lens_robust({1.0}, {2.0}), Error);  // span 0: no admissible tc
    EXPECT_THROW(fit_shen_full({}, {}), Error);
    try {
        fit_shen_full({}, {});
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Ajuste Shen completo falhou em todos os pontos de partida.");
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(fit_shen_full({1.0, 2.0, 3.0}, {1.0, nan, 0.5}), Error);
}

TEST(ThermalLens, FormatTlResult) {
    TLExtra extra;
    extra.eq = "I(t) = …";
    extra.Irel = 0.8;
    const std::string text = format_tl_result({1.0, 0.12, 2e-3, -0.05}, 0.9991234,
                                              "Lente Térmica + Offset", extra);
    EXPECT_EQ(text,
              "Modelo: Lente Térmica + Offset\nR² = 0.999123\nI(t) = …\n"
              "──────────────────────────────\n"
              "  I_p = 1.00000e+00\n  θ = 1.20000e-01\n  tc = 2.00000e-03\n  C = -5.00000e-02\n"
              "  Irel = I(∞)/I(0) = 8.00000e-01");
}

}  // namespace
}  // namespace kovra
