// Data files, smoothing, baselines and thermal-lens averaging at the sizes users meet.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "core/analysis/baseline.h"
#include "core/analysis/experimental_engine.h"
#include "core/numerics/text_format.h"

using namespace kovra;

namespace {

// A two-column text file of n lines, written once per process: tab-separated with decimal
// points, or semicolon-separated with decimal commas.
std::string text_file(std::size_t n, bool decimal_commas = false) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kovra_bench_" + std::to_string(::getpid()) + "_" + std::to_string(n) +
                       (decimal_commas ? "_virgula" : "") + ".txt");
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path);
        out << "# tempo\tsinal\n";
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 0.01);
        std::string line;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) * 1e-5;
            line = fmt_e(t, 6) + (decimal_commas ? ';' : '\t') + fmt_f(1.5 + std::sin(t * 200.0) + noise(rng), 6) + '\n';
            if (decimal_commas) std::replace(line.begin(), line.end(), '.', ',');
            out << line;
        }
    }
    return path.string();
}

Array noisy_spectrum(std::size_t n, Array* x_out = nullptr) {
    Array x(n), y(n);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i);
        const double t = static_cast<double>(i) / static_cast<double>(n);
        y[i] = 200.0 + 300.0 * t + 800.0 * std::exp(-std::pow((t - 0.4) / 0.01, 2)) + noise(rng);
    }
    if (x_out) *x_out = x;
    return y;
}

void BM_LoadTextFile(benchmark::State& state) {
    const std::string path = text_file(static_cast<std::size_t>(state.range(0)));
    ExperimentalEngine engine;
    for (auto _ : state) {
        engine.load_file(path);
        benchmark::DoNotOptimize(engine.df->row_count());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTextFile)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadTextFileDecimalCommas(benchmark::State& state) {
    const std::string path = text_file(static_cast<std::size_t>(state.range(0)), true);
    ExperimentalEngine engine;
    for (auto _ : state) {
        engine.load_file(path);
        benchmark::DoNotOptimize(engine.df->row_count());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTextFileDecimalCommas)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SavitzkyGolay(benchmark::State& state) {
    const Array y = noisy_spectrum(static_cast<std::size_t>(state.range(0)));
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.smooth_data(y, 11));
}
BENCHMARK(BM_SavitzkyGolay)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_Als(benchmark::State& state) {
    Array x;
    const Array y = noisy_spectrum(static_cast<std::size_t>(state.range(0)), &x);
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine._als_baseline(x, y, 1e5));
}
BENCHMARK(BM_Als)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_LocalMinimumSpline(benchmark::State& state) {
    Array x;
    const Array y = noisy_spectrum(static_cast<std::size_t>(state.range(0)), &x);
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.correct_baseline(x, y, "Mínimo Local"));
}
BENCHMARK(BM_LocalMinimumSpline)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_AverageCycles(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    Array x(n), y(n);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.005);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i) * 5e-5;
        const double phase = std::fmod(x[i], 0.05) / 0.05;
        y[i] = (phase < 0.5 ? 1.8 - 0.4 * (1 - std::exp(-phase * 20)) : 1.4 + 0.4 * (1 - std::exp(-(phase - 0.5) * 20))) +
               noise(rng);
    }
    ExperimentalEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.average_tl_intra(x, y));
}
BENCHMARK(BM_AverageCycles)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
