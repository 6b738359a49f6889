// Batch speed: a fit run over 20 noisy thermal-lens samples (goal ≤ 1.5 s) and the parameter
// table of 200 samples built and put on an axes (goal ≤ 50 ms).
#include <benchmark/benchmark.h>

#include "gui_benchmark_main.h"

#include <random>

#include "core/analysis/experimental_engine.h"
#include "core/analysis/fit_models.h"
#include "core/analysis/thermal_lens.h"
#include "core/batch/batch_engine.h"
#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/figure.h"

namespace {

using kovra::Array;
using kovra::plot_support::linspace;

// Sample k: θ and tc vary across the batch; the noise keeps every start below the early stop.
void add_thermal_lens_samples(kovra::BatchEngine& batch, int count, int points) {
    const Array t = linspace(1e-4, 0.1, points);
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 0.004);
    for (int k = 0; k < count; ++k) {
        Array y = kovra::m_thermal_lens_offset(t, 1.0, 0.05 + 0.01 * k, 0.003 + 1e-4 * k, 0.02);
        for (double& v : y) v += noise(gen);
        batch.add_sample("amostra_" + std::to_string(k + 1), t, y);
    }
}

void BM_FitAllThermalLensOffset20x1000(benchmark::State& state) {
    kovra::ExperimentalEngine exp;
    kovra::BatchEngine batch(exp);
    add_thermal_lens_samples(batch, 20, 1000);
    // How many starts a sample runs (75: none stops early).
    std::vector<kovra::TLStart> log;
    kovra::TLSearchOptions options;
    options.clock = [] { return 0.0; };
    options.log = &log;
    kovra::fit_thermal_lens_robust(batch.samples[0].x, batch.samples[0].y, "Lente Térmica + Offset", options);
    kovra::BatchProgress run;
    run.threads = static_cast<unsigned>(state.range(0));  // 0: the fitting engine's threads
    for (auto _ : state)
        benchmark::DoNotOptimize(
            batch.fit_all("Lente Térmica + Offset", std::nullopt, false, std::nullopt, std::nullopt, run).size());
    state.counters["starts_sample_1"] = static_cast<double>(log.size());
}
BENCHMARK(BM_FitAllThermalLensOffset20x1000)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 fitted samples of the offset model with derived quantities.
void fill_fitted(kovra::BatchEngine& batch) {
    for (int k = 0; k < 200; ++k) {
        kovra::SampleResult& s = batch.add_sample("amostra_" + std::to_string(k + 1), {1e-4, 1e-3}, {1.0, 0.9});
        s.model = "Lente Térmica + Offset";
        s.popt = {1.0 + 1e-3 * k, 0.1 + 1e-4 * k, 0.003 + 1e-6 * k, -0.02};
        s.plabels = {"I_p", "θ", "tc", "C"};
        s.r2 = 0.99;
        s.derived.set("Irel", 0.8);
        s.derived.set("D", 1.8e-7);
    }
}

void BM_ParamTableAndPlotTable200(benchmark::State& state) {
    kovra::ExperimentalEngine exp;
    kovra::BatchEngine batch(exp);
    fill_fitted(batch);
    kovra::PlotEngine engine;
    const bool render = state.range(0) != 0;
    for (auto _ : state) {
        kovra::fig::Figure figure(10, 40);
        auto ax = figure.add_subplot();
        const auto t = batch.build_param_table(std::nullopt, true, {"Irel", "D"}, {{"tc", 1000.0}});
        engine.plot_table(*ax, t.headers, t.rows, "Parâmetros de Ajuste por Amostra");
        if (render) benchmark::DoNotOptimize(figure.render());
    }
}
BENCHMARK(BM_ParamTableAndPlotTable200)->Arg(0)->Arg(1)->ArgName("render")->Unit(benchmark::kMillisecond);

}  // namespace

KOVRA_GUI_BENCHMARK_MAIN();
