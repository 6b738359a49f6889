// apply_fit against the reference: fits by name, both automatic choices with every model tried
// in order, the signature and the trial order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/error.h"
#include "core/analysis/experimental_engine.h"
#include "core/analysis/fit_models.h"
#include "core/analysis/fitting.h"
#include "core/analysis/fit_families.h"
#include "core/test_fit_support.h"

namespace kovra {
namespace {

using fit_test::Json;
using fit_test::number;
using fit_test::numbers;

const Json& reference() {
    static const Json ref = fit_test::load_reference("fit_apply.json");
    return ref;
}

void expect_signature(const Json& c, const Signature& sig) {
    const std::string label = c["label"];
    const auto& ref = c["signature"];
    EXPECT_EQ(sig.mono_inc, ref["mono_inc"].get<bool>()) << label;
    EXPECT_EQ(sig.mono_dec, ref["mono_dec"].get<bool>()) << label;
    EXPECT_EQ(sig.monotonic, ref["monotonic"].get<bool>()) << label;
    EXPECT_EQ(sig.n_peaks, ref["n_peaks"].get<int>()) << label;
    EXPECT_EQ(sig.n_troughs, ref["n_troughs"].get<int>()) << label;
    EXPECT_EQ(sig.single_peak, ref["single_peak"].get<bool>()) << label;
    EXPECT_EQ(sig.multi_peak, ref["multi_peak"].get<bool>()) << label;
    EXPECT_EQ(sig.oscillatory, ref["oscillatory"].get<bool>()) << label;
    EXPECT_EQ(sig.exp_like, ref["exp_like"].get<bool>()) << label;
    EXPECT_EQ(sig.symmetric, ref["symmetric"].get<bool>()) << label;
    EXPECT_EQ(sig.heavy_tail, ref["heavy_tail"].get<bool>()) << label;
    EXPECT_EQ(sig.sigmoid_like, ref["sigmoid_like"].get<bool>()) << label;
    EXPECT_EQ(sig.all_positive, ref["all_positive"].get<bool>()) << label;
    EXPECT_EQ(sig.tl_like, ref["tl_like"].get<bool>()) << label;
    const auto& details = c["signature_details"];
    EXPECT_EQ(sig.peaks, details["peaks"].get<std::vector<std::size_t>>()) << label;
    EXPECT_EQ(sig.troughs, details["troughs"].get<std::vector<std::size_t>>()) << label;
    EXPECT_NEAR(sig.lin_r2, number(details["lin_r2"]), 1e-12) << label;
    EXPECT_EQ(sig.inflections, details["inflections"].get<int>()) << label;
}

TEST(FitApply, MatchesReferenceCases) {
    for (const auto& c : reference()) {
        const std::string label = c["label"], fit_type = c["fit_type"];
        const Array x = numbers(c["x"]), y = numbers(c["y"]);
        if (c["error"].get<bool>()) {
            EXPECT_THROW(apply_fit(x, y, fit_type), Error) << label;
            continue;
        }
        if (c.contains("signature")) {
            expect_signature(c, _signature(x, y));
            EXPECT_EQ(_priority(_signature(x, y), _all_models()),
                      c["trial_order"].get<std::vector<std::string>>())
                << label;
        }
        std::vector<FitAttempt> tried;
        const FitResult fit = apply_fit(x, y, fit_type, &tried);
        const auto& result = c["result"];
        if (result.is_null()) {
            EXPECT_TRUE(fit.empty()) << label;
            EXPECT_FALSE(fit.model) << label;
            continue;
        }
        ASSERT_FALSE(fit.empty()) << label;
        const double ref_r2 = number(result["r2"]);
        EXPECT_GE(fit.r2, ref_r2 - 1e-7) << label;
        // A winner chosen by a tiny R² gap (or one beaten by a better minimum) may differ.
        const bool fragile = c.contains("margin_best_second") && !c["margin_best_second"].is_null() &&
                             number(c["margin_best_second"]) > 0.0 &&
                             number(c["margin_best_second"]) < 1e-6;
        if (!fragile && std::abs(fit.r2 - ref_r2) < 1e-7) {
            EXPECT_EQ(fit.name, result["model"].get<std::string>()) << label;
            EXPECT_EQ(fit.model(x, fit.params).size(), x.size());
            // The result text, blanks and rounded digits alike, where the fit landed on the
            // reference's parameters.
            const Array ref_params = numbers(result["params"]);
            bool same_params = fit.params.size() == ref_params.size();
            for (std::size_t i = 0; same_params && i < ref_params.size(); ++i)
                same_params = std::abs(fit.params[i] - ref_params[i]) <= 1e-9 * std::abs(ref_params[i]);
            if (same_params) {
                EXPECT_EQ(format_result(fit.name, fit.params, fit.r2), result["result_text"].get<std::string>()) << label;
            }
        }
        if (c.contains("tried")) {
            const auto& ref_tried = c["tried"];
            // The same models in the same order up to the (early) stop.
            const std::size_t common = std::min(tried.size(), ref_tried.size());
            for (std::size_t i = 0; i < common; ++i) {
                EXPECT_EQ(tried[i].model, ref_tried[i]["model"].get<std::string>()) << label;
                if (tried[i].abandoned) {
                    // Left far behind: where the reference's trial ended, it did not win.
                    EXPECT_FALSE(tried[i].ok);
                    if (ref_tried[i]["ok"].get<bool>()) {
                        EXPECT_LT(number(ref_tried[i]["r2"]), ref_r2) << label << " " << tried[i].model;
                    }
                    continue;
                }
                EXPECT_EQ(tried[i].ok, ref_tried[i]["ok"].get<bool>()) << label << " " << tried[i].model;
                const Array p0 = _p0_for(tried[i].model, x, y), ref_p0 = numbers(ref_tried[i]["p0"]);
                for (std::size_t k = 0; k < p0.size(); ++k)
                    EXPECT_NEAR(p0[k], ref_p0[k], 1e-14 * std::max(1.0, std::abs(ref_p0[k])))
                        << label << " " << tried[i].model << " p0[" << k << "]";
                // Single tries that end on flat, degenerate paths (parameters of ±1e4 that
                // cancel) stop where the last bits of exp and pow take them: a looser bound.
                if (tried[i].ok && ref_tried[i]["ok"].get<bool>()) {
                    EXPECT_GE(tried[i].r2, number(ref_tried[i]["r2"]) - 2e-5)
                        << label << " " << tried[i].model << " " << ::testing::PrintToString(tried[i].params);
                }
            }
            if (!fragile) { EXPECT_EQ(tried.size(), ref_tried.size()) << label; }
        }
    }
}

// The best-fit search runs its trials side by side with the models' evaluators; every trial
// must come out as the plain fit of that model alone, in map order, and so must the choice.
TEST(FitApply, BestFitTrialsAreThePlainFitsInMapOrder) {
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 0.05);
    // The larger signal is long enough for the helping threads to take pieces of the
    // evaluations of the trials still running.
    for (const auto& [shape, count] : {std::pair{0, 200}, std::pair{1, 200}, std::pair{0, 1200}}) {
        Array x, y;
        for (int i = 0; i < count; ++i) {
            const double v = shape == 0 ? -5.0 + 10.0 * i / (count - 1) : 10.0 * i / (count - 1);
            x.push_back(v);
            y.push_back((shape == 0 ? 3.0 * std::exp(-(v - 0.4) * (v - 0.4) / 1.28)
                                    : 2.0 * std::exp(-v / 3.0) * std::cos(4.0 * v + 0.3)) +
                        noise(gen));
        }
        std::vector<FitAttempt> tried;
        const FitResult best = apply_fit(x, y, "Automático (Melhor Ajuste)", &tried);
        const auto& models = _all_models();
        ASSERT_EQ(tried.size(), models.size());
        std::string expected_name;
        double expected_r2 = -INFINITY;
        for (std::size_t i = 0; i < models.size(); ++i) {
            const ModelEntry& model = models[i];
            EXPECT_EQ(tried[i].model, model.name);
            if (tried[i].abandoned) continue;  // checked against the winner below
            bool ok = true;
            std::pair<Array, double> plain;
            try {
                plain = _try(model.function, x, y, _p0_for(model.name, x, y));
            } catch (const Error&) {
                ok = false;
            }
            ASSERT_EQ(tried[i].ok, ok) << model.name;
            if (!ok) continue;
            EXPECT_EQ(tried[i].params, plain.first) << model.name;
            EXPECT_EQ(std::memcmp(&tried[i].r2, &plain.second, sizeof(double)), 0) << model.name;
            if (plain.second > expected_r2) {
                expected_r2 = plain.second;
                expected_name = model.name;
            }
        }
        EXPECT_EQ(best.name, expected_name);
        EXPECT_EQ(best.r2, expected_r2);
        // An abandoned trial, run alone to its end, does not beat the winner.
        for (std::size_t i = 0; i < models.size(); ++i) {
            if (!tried[i].abandoned) continue;
            try {
                EXPECT_LT(_try(models[i].function, x, y, _p0_for(models[i].name, x, y)).second, best.r2)
                    << models[i].name;
            } catch (const Error&) {
            }
        }
    }
}

#if defined(__linux__)
// Which trials of the best-fit search are abandoned, and every result, must not depend on how
// many threads ran them (the process's cores: here all of them, then one).
TEST(FitApply, BestFitTrialsDoNotDependOnTheCores) {
    const auto signals = fit_families::signals(400);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    int abandoned = 0;
    for (const char* name : {"exp_decay", "quadratic", "cubic", "thermal_lens", "gaussian_peak"}) {
        const auto& signal = *std::find_if(signals.begin(), signals.end(),
                                           [&](const auto& s) { return s.name == name; });
        std::vector<FitAttempt> wide, narrow;
        const FitResult many = apply_fit(signal.x, signal.y, "Automático (Melhor Ajuste)", &wide);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const FitResult single = apply_fit(signal.x, signal.y, "Automático (Melhor Ajuste)", &narrow);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(many.name, single.name) << name;
        EXPECT_EQ(std::memcmp(&many.r2, &single.r2, sizeof(double)), 0) << name;
        ASSERT_EQ(wide.size(), narrow.size()) << name;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            EXPECT_EQ(wide[i].ok, narrow[i].ok) << name << " " << wide[i].model;
            EXPECT_EQ(wide[i].abandoned, narrow[i].abandoned) << name << " " << wide[i].model;
            EXPECT_EQ(wide[i].params, narrow[i].params) << name << " " << wide[i].model;
            abandoned += wide[i].abandoned;
        }
    }
    EXPECT_GT(abandoned, 0);  // the decision was exercised
}
#endif

// The smart choice runs its trials side by side; its attempts must come out as those of a
// search of one trial after another in the trial order: the plain fits, the strictly best
// kept, and the search ended by the first fit that lifts the best above 0.998.
TEST(FitApply, SmartTrialsAreThePlainFitsInTrialOrder) {
    const auto signals = fit_families::signals(400);
    for (const char* name : {"thermal_lens", "lorentzian_peak", "damped_oscillation", "sigmoid_step"}) {
        const auto& signal = *std::find_if(signals.begin(), signals.end(),
                                           [&](const auto& s) { return s.name == name; });
        const Array &x = signal.x, &y = signal.y;
        std::vector<FitAttempt> tried;
        const FitResult best = apply_fit(x, y, "Ajuste Inteligente (IA)", &tried);
        const std::vector<std::string> order = _priority(_signature(x, y), _all_models());
        ASSERT_LE(tried.size(), order.size()) << name;
        std::string expected_name;
        double expected_r2 = -INFINITY;
        std::size_t expected_count = order.size();
        for (std::size_t i = 0; i < tried.size(); ++i) {
            ASSERT_EQ(tried[i].model, order[i]) << name;
            if (tried[i].abandoned) continue;  // checked against the winner below
            const ModelEntry& model = *find_model(order[i]);
            const bool thermal = model.name.rfind("Lente Térmica", 0) == 0;
            bool ok = true;
            std::pair<Array, double> plain;
            try {
                plain = _try_smart(model.name, model.function, x, y, _p0_for(model.name, x, y));
            } catch (const Error&) {
                ok = false;
            }
            ASSERT_EQ(tried[i].ok, ok) << name << " " << model.name;
            if (!ok) continue;
            if (thermal) {
                // The multi-start search has a wall-clock budget.
                EXPECT_NEAR(tried[i].r2, plain.second, 1e-4) << name << " " << model.name;
            } else {
                EXPECT_EQ(tried[i].params, plain.first) << name << " " << model.name;
                EXPECT_EQ(tried[i].r2, plain.second) << name << " " << model.name;
            }
            if (tried[i].r2 > expected_r2) {
                expected_r2 = tried[i].r2;
                expected_name = model.name;
            }
            if (expected_r2 > 0.998) {
                expected_count = i + 1;
                break;
            }
        }
        EXPECT_EQ(tried.size(), expected_count) << name;
        EXPECT_EQ(best.name, expected_name) << name;
        EXPECT_EQ(best.r2, expected_r2) << name;
        for (const FitAttempt& attempt : tried) {
            if (!attempt.abandoned) continue;
            const ModelEntry& model = *find_model(attempt.model);
            try {
                EXPECT_LT(_try(model.function, x, y, _p0_for(model.name, x, y)).second, best.r2)
                    << name << " " << model.name;
            } catch (const Error&) {
            }
        }
    }
}

// Both automatic choices on a noisy 2000-point signal of each family, as they were chosen
// before trials far behind were abandoned (model and R² to the last digits).
TEST(FitApply, AutomaticChoicesOnEachFamily) {
    constexpr bool BEST = true, SMART = false;
    struct Case { const char* signal; bool best_of_all; const char* model; double r2; };
    const Case cases[] = {
        {"gaussian_peak", BEST, "Duplo Gaussiano", 0.99733484695376673},
        {"gaussian_peak", SMART, "Duplo Gaussiano", 0.99733484695376673},
        {"lorentzian_peak", BEST, "Duplo Lorentziano", 0.9961776673238385},
        {"lorentzian_peak", SMART, "Duplo Lorentziano", 0.9961776673238385},
        {"two_peaks", BEST, "Duplo Lorentziano", 0.96998487639808462},
        {"two_peaks", SMART, "Duplo Lorentziano", 0.96998487639808462},
        {"sigmoid_step", BEST, "Tangente Hiperbólica", 0.99881694051559644},
        {"sigmoid_step", SMART, "Sigmoide", 0.99881662844594099},
        {"erf_step", BEST, "Senoidal", 0.97553425906528801},
        {"erf_step", SMART, "Senoidal", 0.97553425906528801},
        {"exp_decay", BEST, "Tangente Hiperbólica", 0.99843380105291357},
        {"exp_decay", SMART, "Exp. Decaimento", 0.99843343230256565},
        {"double_exp_decay", BEST, "Duplo Exponencial", 0.99849923873054813},
        {"double_exp_decay", SMART, "Duplo Exponencial", 0.99849923873054813},
        {"damped_oscillation", BEST, "Oscilação Amortecida", 0.99160789986657283},
        {"damped_oscillation", SMART, "Oscilação Amortecida", 0.99160789986657283},
        {"sine", BEST, "Oscilação Amortecida", 0.9948559154744222},
        {"sine", SMART, "Oscilação Amortecida", 0.9948559154744222},
        {"quadratic", BEST, "Quártico", 0.99860688388309304},
        {"quadratic", SMART, "Quadrático", 0.99860650694903952},
        {"cubic", BEST, "Quártico", 0.98933476975390189},
        {"cubic", SMART, "Quártico", 0.98933476975390189},
        {"thermal_lens", BEST, "Lente Térmica (Shen)", 0.99229751831544732},
        {"thermal_lens", SMART, "Lente Térmica + Offset", 0.99229755900226857},
        {"thermal_lens_offset", BEST, "Fano", 0.99864521775391679},
        {"thermal_lens_offset", SMART, "Lente Térmica (Shen)", 0.99864390771302869},
    };
    const auto signals = fit_families::signals();
    for (const Case& c : cases) {
        const auto& signal = *std::find_if(signals.begin(), signals.end(),
                                           [&](const auto& s) { return s.name == c.signal; });
        const FitResult fit =
            apply_fit(signal.x, signal.y, c.best_of_all ? "Automático (Melhor Ajuste)" : "Ajuste Inteligente (IA)");
        EXPECT_EQ(fit.name, c.model) << c.signal;
        // A thermal-lens winner of the smart choice comes from the multi-start search, whose
        // wall-clock budget may end it at another start on a slow machine.
        const bool timed = !c.best_of_all && std::string(c.model).rfind("Lente Térmica", 0) == 0;
        EXPECT_NEAR(fit.r2, c.r2, timed ? 1e-4 : 1e-13) << c.signal;
    }
}

// A long signal has its model chosen on an evenly strided copy of about 2000 samples; the
// winner is then fitted to every sample from the copy's optimum.
TEST(FitApply, LongSignalsChooseOnAStridedCopy) {
    const Array x = fit_families::linspace(0.0, 10.0, 30000);
    const Array y = fit_families::with_noise(m_damped_osc(x, 2.0, 3.0, 4.0, 0.3, 0.1), 0.05, 21);
    Array xs, ys;
    for (std::size_t i = 0; i < x.size(); i += 15) {  // ceil(30000 / 2000)
        xs.push_back(x[i]);
        ys.push_back(y[i]);
    }
    for (const char* choice : {"Automático (Melhor Ajuste)", "Ajuste Inteligente (IA)"}) {
        const FitResult on_copy = apply_fit(xs, ys, choice);
        const FitResult whole = apply_fit(x, y, choice);
        ASSERT_FALSE(whole.empty()) << choice;
        EXPECT_EQ(whole.name, on_copy.name) << choice;
        EXPECT_EQ(whole.r2, _r2(y, whole.model(x, whole.params))) << choice;
        EXPECT_GE(whole.r2, _r2(y, on_copy.model(x, on_copy.params))) << choice;
        // The refit is a fit of all the samples: it has moved from the copy's optimum.
        EXPECT_NE(whole.params, on_copy.params) << choice;
    }
}

TEST(FitApply, EdgeCases) {
    EXPECT_THROW(apply_fit({}, {}, "Nenhum"), Error);
    EXPECT_THROW(apply_fit({1.0}, {2.0}, "Ajuste Inteligente (IA)"), Error);
    EXPECT_TRUE(apply_fit({1.0}, {2.0}, "Automático (Melhor Ajuste)").empty());
    const Array x = {1, 2, 3, 4}, y = {1, 4, 9, 16};
    EXPECT_TRUE(apply_fit(x, y, "Quártico").empty());  // fewer samples than parameters
    EXPECT_TRUE(apply_fit(x, y, "Lente Térmica (Shen Completo)").empty());
    EXPECT_TRUE(apply_fit(x, y, "── Polinomiais ──").empty());
    const FitResult quad = apply_fit(x, y, "Quadrático");
    ASSERT_FALSE(quad.empty());
    EXPECT_NEAR(quad.params[0], 1.0, 1e-8);
    EXPECT_NEAR(quad.r2, 1.0, 1e-12);

    // The facade forwards.
    ExperimentalEngine engine;
    EXPECT_EQ(engine.apply_fit(x, y, "Quadrático").name, "Quadrático");
    EXPECT_EQ(ExperimentalEngine::PARAM_LABELS.size(), 26u);
    EXPECT_EQ(engine._all_models().size(), 25u);
}

TEST(FitApply, CoarseBins) {
    Array x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(i);
        y.push_back(2 * i);
    }
    const auto [xc, yc] = _coarse(x, y);
    ASSERT_EQ(xc.size(), 48u);
    // s = 100/48: bin 0 holds samples 0 and 1, the last bin 97 … 99.
    EXPECT_DOUBLE_EQ(xc[0], 0.5);
    EXPECT_DOUBLE_EQ(xc[47], 98.0);
    EXPECT_DOUBLE_EQ(yc[47], 196.0);
    const Array short_x(48, 1.0);
    EXPECT_EQ(_coarse(short_x, short_x).first, short_x);
}

}  // namespace
}  // namespace kovra
