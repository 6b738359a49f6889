// Bounded-fit speed: the Raman deconvolution of eight pseudo-Voigt bands and the robust
// thermal-lens search.
#include <benchmark/benchmark.h>

#include <random>

#include "core/fit_models.h"
#include "core/raman.h"
#include "core/thermal_lens.h"

namespace {

using kovra::Array;

// Times two bounded fits, the eight-band deconvolution and the thermal-lens search, on synthetic
// data. linspace makes the axis, a model function the curve, and with_noise adds seeded noise, all
// before the loop, so an iteration is one complete fit. linspace needs n of at least 2.
Array linspace(double a, double b, int n) {
    Array x(n);
    for (int i = 0; i < n; ++i) x[i] = a + (b - a) * i / (n - 1);
    return x;
}

Array with_noise(Array y, double sigma, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& v : y) v += noise(gen);
    return y;
}

void BM_RamanEightPseudoVoigtBands(benchmark::State& state) {
    const Array x = linspace(1000.0, 1800.0, 2000);
    Array y(x.size(), 20.0);
    for (int k = 0; k < 8; ++k) {
        const Array band =
            kovra::m_pseudo_voigt(x, 100.0 + 30.0 * k, 1050.0 + 95.0 * k, 8.0 + k, 7.0 + k, 0.4);
        // The bands overlap by simple addition on the background of 20; noise follows once, after
        // the last band.
        for (std::size_t i = 0; i < x.size(); ++i) y[i] += band[i];
    }
    y = with_noise(y, 2.0, 4);
    for (auto _ : state) benchmark::DoNotOptimize(kovra::raman_deconvolution(x, y, 8, "Pseudo-Voigt"));
}
BENCHMARK(BM_RamanEightPseudoVoigtBands)->Unit(benchmark::kMillisecond);

void BM_ThermalLensRobustEveryStart(benchmark::State& state) {
    const Array t = linspace(1e-4, 0.1, 1000);
    // Noisy enough that no start passes the early stop: all 75 run.
    const Array y = with_noise(kovra::m_thermal_lens(t, 1.0, 0.1, 0.005), 0.003, 3);
    kovra::TLSearchOptions options;
    // Time never advances on this clock, so the search does the same work on fast and slow
    // machines.
    options.clock = [] { return 0.0; };
    for (auto _ : state)
        benchmark::DoNotOptimize(kovra::fit_thermal_lens_robust(t, y, "Lente Térmica (Shen)", options));
}
BENCHMARK(BM_ThermalLensRobustEveryStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
