// Colouring a 400 x 400 field through a normalisation and a colour map, as images and surfaces do.
#include "figure/scales/colormaps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_ApplyColormap400x400(benchmark::State& state) {
    constexpr int N = 400;
    std::vector<double> values(static_cast<std::size_t>(N) * N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            values[static_cast<std::size_t>(i) * N + j] = std::sin(0.05 * i) * std::cos(0.03 * j);
    // The NaN sits at row 30, column 345, so the timed work includes one value with no place on
    // the scale.
    values[12345] = std::nan("");
    std::vector<QRgb> out(values.size());
    const kovra::fig::Colormap map = kovra::fig::Colormap::named("viridis");
    // A sine times a cosine never leaves -1 to 1, so these fixed limits hold every finite value.
    const kovra::fig::Normalize norm(-1.0, 1.0);
    for (auto _ : state) {
        kovra::fig::apply_colormap(map, norm, values, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Each iteration counts 160,000 items, which turns the report into values per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_ApplyColormap400x400);

}  // namespace

BENCHMARK_MAIN();
