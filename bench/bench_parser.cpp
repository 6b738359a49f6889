// Expression evaluation speed: the 3D surface default on a 400 x 400 grid (goal: <= 2 ms on
// one thread), deferred parameters, 1D curves and building functions.
#include <benchmark/benchmark.h>

#include <string>

#include "core/expression/parser_engine.h"

using namespace kovra;

namespace {

// The grids the plot routines pass: row i holds y value i, column j holds x value j.
void make_grids(std::size_t n, Grid& x, Grid& y) {
    // Both grids are replaced, whatever size they had. n must be at least 2, since n - 1 is the
    // divisor. With n = 400 the step is 20/399, about 0.05, and the last index gives exactly 10.
    x = Grid(n, n);
    y = Grid(n, n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            x(i, j) = -10.0 + 20.0 * static_cast<double>(j) / static_cast<double>(n - 1);
            y(i, j) = -10.0 + 20.0 * static_cast<double>(i) / static_cast<double>(n - 1);
        }
}

// Parses the parameter block, builds the function and fills the grids before the loop, so the time
// is that of evaluation alone. The benchmark's argument is the number of points per side.
void run_grid(benchmark::State& state, const std::string& expression, const std::string& block) {
    ParserEngine parser;
    const ParameterSet params = parser.parse_parameters(block);
    const Function2D f = parser.build_2d_function(expression, params);
    Grid x, y;
    make_grids(static_cast<std::size_t>(state.range(0)), x, y);
    for (auto _ : state) {
        // The result is a new grid in each iteration, so creating and freeing it is part of the
        // time.
        Grid z = parser.safe_evaluate_2d(f, x, y);
        benchmark::DoNotOptimize(z.data.data());
    }
    // Counts grid points rather than calls: with 400 per side, each iteration adds 160,000 items,
    // and the reported rate is points per second.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_SurfaceDefault(benchmark::State& state) { run_grid(state, "sin(sqrt(x**2+y**2))", ""); }
BENCHMARK(BM_SurfaceDefault)->Arg(400)->Unit(benchmark::kMillisecond);

// r is evaluated once per evaluation, however often the expression uses it.
void BM_DeferredParameterUsedThrice(benchmark::State& state) { run_grid(state, "sin(r)*r + r", "r=sqrt(x**2+y**2)"); }
BENCHMARK(BM_DeferredParameterUsedThrice)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_MapDefault(benchmark::State& state) { run_grid(state, "sin(x)*cos(y)", ""); }
BENCHMARK(BM_MapDefault)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_Curve(benchmark::State& state) {
    ParserEngine parser;
    const Function1D f = parser.build_1d_function("sin(x)*exp(-x**2/10) + 0.5*cos(3*x)", {});
    Array x(static_cast<std::size_t>(state.range(0)));
    // Spreads the points evenly from -10 to 10 with both ends included; the size must be at least
    // 2 for the division.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -10.0 + 20.0 * static_cast<double>(i) / static_cast<double>(x.size() - 1);
    for (auto _ : state) {
        Array y = parser.safe_evaluate_1d(f, x);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Curve)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_BuildFunction(benchmark::State& state) {
    ParserEngine parser;
    // The block mixes kinds of values: a number, one computed from an earlier line (A = 81), one
    // that depends on the variable x, and a bare word. It is parsed once, outside the timed loop.
    const ParameterSet params = parser.parse_parameters("sigma=9\nA=sigma**2\nb=x*A\nBOX=nota");
    for (auto _ : state) {
        Function1D f = parser.build_1d_function("b*sin(x) + legendre(3, x/10) - bessel(0, x)**2", params);
        benchmark::DoNotOptimize(&f);
    }
}
BENCHMARK(BM_BuildFunction)->Unit(benchmark::kMicrosecond);

void BM_LongSum(benchmark::State& state) {
    std::string sum = "x";
    // Appends 10,000 terms, so the parser meets a very long flat chain of additions. With x = 0.5
    // the sum is 10000.5.
    for (int i = 0; i < 10000; ++i) sum += "+1";
    ParserEngine parser;
    const Array x(2000, 0.5);
    for (auto _ : state) {
        // Building is inside the loop here, unlike in the curve benchmark, so parsing the long
        // text is timed together with evaluating it at 2000 points.
        Array y = parser.safe_evaluate_1d(parser.build_1d_function(sum, {}), x);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_LongSum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
