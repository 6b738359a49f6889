// Fitting speed: the best-fit search (its trials run on up to 8 threads: wall time is the
// measure), the smart choice, the robust thermal-lens search and the Raman deconvolution.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/analysis/fit_models.h"
#include "core/analysis/fitting.h"
#include "core/analysis/raman.h"
#include "core/analysis/thermal_lens.h"
#include "../tests/core/analysis/fit_families.h"

namespace {

using kovra::Array;

// Times curve fits on synthetic signals. Each case builds its axis with linspace and its curve
// from a model function, in most cases disturbed by with_noise, all before the loop, so only the
// fit is measured. apply_fit picks the method by its label, and the three noisy Gaussian cases fit
// identical data, which makes their times comparable. linspace includes both ends and needs n of
// at least 2, since it divides by n - 1.
Array linspace(double a, double b, int n) {
    Array x(n);
    for (int i = 0; i < n; ++i) x[i] = a + (b - a) * i / (n - 1);
    return x;
}

// Takes the array by value, so the caller's curve is not altered. The seed is fixed per case,
// which gives every run the same noise and the fit the same work.
Array with_noise(Array y, double sigma, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& v : y) v += noise(gen);
    return y;
}

void BM_BestFitNoisyGaussian(benchmark::State& state) {
    const Array x = linspace(-5.0, 5.0, 2000);
    const Array y = with_noise(kovra::m_gaussian(x, 3.0, 0.4, 0.8), 0.05, 1);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(x, y, "Automático (Melhor Ajuste)"));
}
// Real time is needed because the default CPU time covers the main thread only and would miss the
// work of the other threads.
BENCHMARK(BM_BestFitNoisyGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();

// The longest single trial of the search above (it bounds the search's time on many threads).
void BM_DoubleLorentzianNoisyGaussian(benchmark::State& state) {
    const Array x = linspace(-5.0, 5.0, 2000);
    const Array y = with_noise(kovra::m_gaussian(x, 3.0, 0.4, 0.8), 0.05, 1);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(x, y, "Duplo Lorentziano"));
}
BENCHMARK(BM_DoubleLorentzianNoisyGaussian)->Unit(benchmark::kMillisecond);

// The next longest, bound by the exponentials.
void BM_DoubleExponentialNoisyGaussian(benchmark::State& state) {
    const Array x = linspace(-5.0, 5.0, 2000);
    const Array y = with_noise(kovra::m_gaussian(x, 3.0, 0.4, 0.8), 0.05, 1);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(x, y, "Duplo Exponencial"));
}
BENCHMARK(BM_DoubleExponentialNoisyGaussian)->Unit(benchmark::kMillisecond);

void BM_BestFitDampedOscillation(benchmark::State& state) {
    const Array x = linspace(0.0, 10.0, 2000);
    const Array y = with_noise(kovra::m_damped_osc(x, 2.0, 3.0, 4.0, 0.3, 0.1), 0.05, 2);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(x, y, "Automático (Melhor Ajuste)"));
}
BENCHMARK(BM_BestFitDampedOscillation)->Unit(benchmark::kMillisecond)->UseRealTime();

// No noise is added, so the data follow the Gaussian model exactly.
void BM_SmartFitCleanGaussian(benchmark::State& state) {
    const Array x = linspace(-5.0, 5.0, 2000);
    const Array y = kovra::m_gaussian(x, 3.0, 0.4, 0.8);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(x, y, "Ajuste Inteligente (IA)"));
}
BENCHMARK(BM_SmartFitCleanGaussian)->Unit(benchmark::kMillisecond);

// The standard errors alone, as every fit result adds them: the forward-difference Jacobian at
// the solution over 100,000 points and its decomposition.
void BM_ParameterErrorsLorentzian100k(benchmark::State& state) {
    const Array x = linspace(-5.0, 5.0, 100000);
    const Array y = with_noise(kovra::m_lorentzian(x, 3.0, 0.4, 0.8), 0.05, 4);
    const kovra::FitResult fit = kovra::apply_fit(x, y, "Lorentziano");
    for (auto _ : state) benchmark::DoNotOptimize(kovra::fit_uncertainty(fit.model, x, y, fit.params));
}
BENCHMARK(BM_ParameterErrorsLorentzian100k)->Unit(benchmark::kMillisecond);

// A whole fit of the same signal, for comparison.
void BM_LorentzianFit100k(benchmark::State& state) {
    const Array x = linspace(-5.0, 5.0, 100000);
    const Array y = with_noise(kovra::m_lorentzian(x, 3.0, 0.4, 0.8), 0.05, 4);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(x, y, "Lorentziano"));
}
BENCHMARK(BM_LorentzianFit100k)->Unit(benchmark::kMillisecond);

void BM_ThermalLensRobustAllStarts(benchmark::State& state) {
    const Array t = linspace(1e-4, 0.1, 1000);
    // Noisy enough that no start passes the early stop: all 75 run.
    const Array y = with_noise(kovra::m_thermal_lens(t, 1.0, 0.1, 0.005), 0.003, 3);
    kovra::TLSearchOptions options;
    // A clock that stands still makes the elapsed time always zero, so the amount of work does not
    // depend on the speed of the machine.
    options.clock = [] { return 0.0; };
    for (auto _ : state)
        benchmark::DoNotOptimize(kovra::fit_thermal_lens_robust(t, y, "Lente Térmica (Shen)", options));
}
BENCHMARK(BM_ThermalLensRobustAllStarts)->Unit(benchmark::kMillisecond);

void BM_RamanEightPseudoVoigt(benchmark::State& state) {
    const Array x = linspace(1000.0, 1800.0, 2000);
    // Starts from a flat background of 20, onto which the eight bands are summed.
    Array y(x.size(), 20.0);
    for (int k = 0; k < 8; ++k) {
        // Height and widths grow with k, so no two bands are alike. The third argument runs from
        // 1050 to 1715, inside the 1000 to 1800 axis.
        const Array band =
            kovra::m_pseudo_voigt(x, 100.0 + 30.0 * k, 1050.0 + 95.0 * k, 8.0 + k, 7.0 + k, 0.4);
        for (std::size_t i = 0; i < x.size(); ++i) y[i] += band[i];
    }
    // Added once to the finished sum; noise on each band would add up to a larger deviation than
    // 2.
    y = with_noise(y, 2.0, 4);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::raman_deconvolution(x, y, 8, "Pseudo-Voigt"));
}
BENCHMARK(BM_RamanEightPseudoVoigt)->Unit(benchmark::kMillisecond);

// Both automatic choices on a 2000-point signal of each model family (wall time).
void BM_AutomaticChoiceFamilies(benchmark::State& state) {
    static const auto signals = kovra::fit_families::signals();
    const auto& signal = signals[static_cast<std::size_t>(state.range(0))];
    const char* choice = state.range(1) == 0 ? "Automático (Melhor Ajuste)" : "Ajuste Inteligente (IA)";
    state.SetLabel(signal.name + (state.range(1) == 0 ? " auto" : " smart"));
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(signal.x, signal.y, choice));
}
BENCHMARK(BM_AutomaticChoiceFamilies)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 12, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The single trials that bound "Automático" above on three of those signals (one thread): each
// crawls through a flat valley for 18000–30000 evaluations.
void BM_LongestTrialOfFamily(benchmark::State& state) {
    static const auto signals = kovra::fit_families::signals();
    struct Case {
        const char* signal;
        const char* model;
    };
    static const Case cases[] = {
        {"exp_decay", "Duplo Gaussiano"}, {"thermal_lens", "Duplo Gaussiano"}, {"quadratic", "Duplo Lorentziano"}};
    const Case& c = cases[state.range(0)];
    const auto& signal = *std::find_if(signals.begin(), signals.end(), [&](const auto& s) { return s.name == c.signal; });
    state.SetLabel(signal.name + " " + c.model);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(signal.x, signal.y, c.model));
}
BENCHMARK(BM_LongestTrialOfFamily)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A million samples of a damped oscillation: the choice runs on a strided copy.
void BM_AutomaticChoiceMillionPoints(benchmark::State& state) {
    const Array x = linspace(0.0, 10.0, 1000000);
    const Array y = with_noise(kovra::m_damped_osc(x, 2.0, 3.0, 4.0, 0.3, 0.1), 0.05, 2);
    const char* choice = state.range(0) == 0 ? "Automático (Melhor Ajuste)" : "Ajuste Inteligente (IA)";
    for (auto _ : state) benchmark::DoNotOptimize(kovra::apply_fit(x, y, choice));
}
BENCHMARK(BM_AutomaticChoiceMillionPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
