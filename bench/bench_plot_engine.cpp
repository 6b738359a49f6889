// Cost of the plot routines on top of the expression evaluation: sampling, scaling and building
// the artists (the figure is not rendered).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/three_d/axes3d.h"
#include "figure/fields/contour_set.h"
#include "figure/figure.h"

#include "gui_benchmark_main.h"

namespace {

using kovra::ParameterSet;
using kovra::PlotEngine;

void BM_PlotMultiple2D(benchmark::State& state) {
    PlotEngine engine;
    const ParameterSet params = engine.parser.parse_parameters("");
    const int res = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration gets its own figure and axes. On shared axes the curves of earlier
        // iterations would pile up, and later iterations would measure a different state.
        kovra::fig::Figure figure;
        auto ax = figure.add_subplot();
        engine.plot_multiple_2d(*ax, {"sin(x)", "cos(x)*x"}, -10.0, 10.0, res, params);
        benchmark::DoNotOptimize(ax->lines().size());
    }
}
// The two resolutions lie a factor of 100 apart, which separates the fixed cost of a call from the
// cost per point.
BENCHMARK(BM_PlotMultiple2D)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The evaluation alone, to tell the routine's own share from the parser's.
void BM_Evaluate2D(benchmark::State& state) {
    PlotEngine engine;
    const ParameterSet params = engine.parser.parse_parameters("");
    // Sampling the grid and building the function stay outside the loop. Expression, ranges and
    // resolution equal those of the larger map benchmark below, so subtracting this time from that
    // one leaves roughly the routine's own work.
    const auto g = kovra::plot_support::sample_grid(-10.0, 10.0, -10.0, 10.0, static_cast<int>(state.range(0)));
    const auto f = engine.parser.build_2d_function("sin(sqrt(x**2+y**2))", params);
    for (auto _ : state) benchmark::DoNotOptimize(engine.parser.safe_evaluate_2d(f, g.X, g.Y));
}
BENCHMARK(BM_Evaluate2D)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_PlotMap2D(benchmark::State& state) {
    PlotEngine engine;
    const ParameterSet params = engine.parser.parse_parameters("");
    const int res = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kovra::fig::Figure figure;
        auto ax = figure.add_subplot();
        benchmark::DoNotOptimize(
            engine.plot_map_2d(*ax, "sin(sqrt(x**2+y**2))", -10.0, 10.0, -10.0, 10.0, res, params, "viridis"));
    }
}
BENCHMARK(BM_PlotMap2D)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_PlotContourf(benchmark::State& state) {
    PlotEngine engine;
    const ParameterSet params = engine.parser.parse_parameters("");
    for (auto _ : state) {
        kovra::fig::Figure figure;
        auto ax = figure.add_subplot();
        // The expression goes in as text in each iteration, so whatever the routine does to turn
        // it into values is part of the time.
        benchmark::DoNotOptimize(
            engine.plot_contourf(*ax, "sin(x)*cos(y)", -10.0, 10.0, -10.0, 10.0, 400, params, "viridis"));
    }
}
BENCHMARK(BM_PlotContourf)->Unit(benchmark::kMillisecond);

// The surface with floor map and three cuts at resolution 400; Arg(1) also renders the figure once.
void BM_PlotSurface(benchmark::State& state) {
    PlotEngine engine;
    const ParameterSet params = engine.parser.parse_parameters("");
    // The cuts sit where their labels say on the range -10 to 10: 20% is -10 + 0.2 * 20 = -6, 50%
    // is 0 and 80% is 6. Changing the plotted range means changing these positions too.
    const std::vector<kovra::CrossSection> cuts{{-6.0, 2.0, "Corte 20%"}, {0.0, 2.0, "Corte 50%"}, {6.0, 2.0, "Corte 80%"}};
    for (auto _ : state) {
        kovra::fig::Figure figure;
        auto ax = figure.add_subplot_as<kovra::fig::Axes3D>(1, 1, 1);
        engine.plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -10.0, 10.0, -10.0, 10.0, 400, params, "viridis",
                                        0.9, 0.85, true, cuts);
        // The view is turned after the surface is in place and before the optional render, so that
        // picture already shows the new angles. The call is timed for both arguments.
        engine.rotate_3d(*ax, 30.0, 250.0);
        // Only argument 1 gets here, so the difference between the two results is the cost of one
        // first render.
        if (state.range(0) == 1) benchmark::DoNotOptimize(figure.render());
    }
}
BENCHMARK(BM_PlotSurface)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

KOVRA_GUI_BENCHMARK_MAIN()
