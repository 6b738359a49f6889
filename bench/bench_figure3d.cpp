// Redraw times of the heavier scenes of the plotting library at 1000 x 700 px.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>

#include "figure/three_d/axes3d.h"
#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/fields/streamplot.h"

#include "gui_benchmark_main.h"
#include "surface_scenes.h"

namespace {

using namespace kovra::fig;

using bench::floor_scene;
using bench::grid_of;
using bench::waves;

// The loop over state starts the timer, so the scene is built untimed and each iteration covers
// one render of an unchanged figure. The library may call the whole function several times with
// growing iteration counts, and each call then sets up its own figure.
void BM_SurfaceWithFloorRedraw(benchmark::State& state) {
    Figure fig;
    floor_scene(fig);
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_SurfaceWithFloorRedraw)->Unit(benchmark::kMillisecond);

void BM_SurfaceRotation(benchmark::State& state) {
    Figure fig;
    const auto ax = floor_scene(fig);
    double azim = 0;
    for (auto _ : state) {
        // The azimuth is raised before it is used, so the first frame shows 3 degrees and the
        // 120th completes a turn. Without the change of view, this would measure the same as the
        // plain redraw. The sum is never wrapped and goes past 360 in longer runs.
        ax->view_init(30, azim += 3);
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_SurfaceRotation)->Unit(benchmark::kMillisecond);

ContourData contour_data() {
    // 400 x 400 samples give 160,000 heights of sin(x)*cos(y), all within -1 to 1. The tracing
    // benchmarks below choose their levels to span exactly that range.
    const SurfaceData d = grid_of(400, waves);
    return {d.x, d.y, d.z};
}

// Building the artist (tracing) and drawing it, as a new plot does.
void BM_FilledContours51Levels(benchmark::State& state) {
    const ContourData data = contour_data();
    for (auto _ : state) {
        // A new figure in each iteration makes tracing, the colour bar, the render and the
        // teardown all count. The grid stays outside the loop, so sampling it does not.
        Figure fig;
        auto ax = fig.add_subplot();
        ContourOptions o;
        o.levels = 50;
        auto cf = ax->add_artist(std::make_shared<FilledContourSet>(data, o));
        fig.colorbar(cf, ax);
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_FilledContours51Levels)->Unit(benchmark::kMillisecond);

// Drawing again an existing figure (a resize or an exposed window).
void BM_FilledContours51LevelsRedraw(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot();
    ContourOptions o;
    o.levels = 50;
    // The artist and its colour bar are made once, before the timer starts. Setting this time
    // against the benchmark above tells what building adds to a plain redraw.
    auto cf = ax->add_artist(std::make_shared<FilledContourSet>(contour_data(), o));
    fig.colorbar(cf, ax);
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_FilledContours51LevelsRedraw)->Unit(benchmark::kMillisecond);

void BM_LabelledContourLines21Levels(benchmark::State& state) {
    const ContourData data = contour_data();
    for (auto _ : state) {
        Figure fig;
        auto ax = fig.add_subplot();
        ContourOptions o;
        o.levels = 20;
        auto cs = ax->add_artist(std::make_shared<ContourSet>(data, o));
        // The labels are asked for through the pointer that add_artist returns, before the render,
        // so placing and drawing them belongs to the measured time.
        cs->clabel({9.0});
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_LabelledContourLines21Levels)->Unit(benchmark::kMillisecond);

void BM_LabelledContourLines21LevelsRedraw(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot();
    ContourOptions o;
    o.levels = 20;
    auto cs = ax->add_artist(std::make_shared<ContourSet>(contour_data(), o));
    // One request is enough for all frames: it is made before the loop, and the set stays on the
    // axes between renders.
    cs->clabel({9.0});
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_LabelledContourLines21LevelsRedraw)->Unit(benchmark::kMillisecond);

// Panning: every redraw shows another view, so the lines are mapped, simplified and labelled anew.
void BM_LabelledContourLines21LevelsPan(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot();
    ContourOptions o;
    o.levels = 20;
    auto cs = ax->add_artist(std::make_shared<ContourSet>(contour_data(), o));
    cs->clabel({9.0});
    double shift = 0.0;
    for (auto _ : state) {
        // The shift runs 0.05, 0.10 and so on until it has passed 1.0, then falls back to 0, so no
        // two successive frames share their limits. The fallback keeps the view near the data
        // however many iterations are run.
        shift = shift > 1.0 ? 0.0 : shift + 0.05;
        // Both limits move together, so the view stays 20 wide and the scale does not change. The
        // samples end at x = 10: with a shift of 1, the view is -9 to 11 and its last twentieth
        // holds no lines.
        ax->set_xlim(-10.0 + shift, 10.0 + shift);
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_LabelledContourLines21LevelsPan)->Unit(benchmark::kMillisecond);

// The same lines without labels: what stroking alone costs.
void BM_ContourLines21LevelsRedrawNoLabels(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot();
    ContourOptions o;
    o.levels = 20;
    // Grid and level setting match the labelled redraw, so the difference between the two times is
    // the price of the labels. The returned pointer is dropped because only clabel would need it.
    ax->add_artist(std::make_shared<ContourSet>(contour_data(), o));
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_ContourLines21LevelsRedrawNoLabels)->Unit(benchmark::kMillisecond);

// Tracing alone: the bands of 51 levels and the lines of 21 levels of the same grid.
void BM_FilledContourTracing51Levels(benchmark::State& state) {
    const ContourData data = contour_data();
    std::vector<double> levels;
    // Including k = 50 gives 51 boundaries 0.04 apart: k = 0 is -1, k = 25 is 0 and k = 50 is 1.
    // They enclose 50 bands.
    for (int k = 0; k <= 50; ++k) levels.push_back(-1.0 + 2.0 * k / 50);
    for (auto _ : state) benchmark::DoNotOptimize(contour_bands({data.x, data.y, data.z}, levels));
}
BENCHMARK(BM_FilledContourTracing51Levels)->Unit(benchmark::kMillisecond);

void BM_ContourLineTracing21Levels(benchmark::State& state) {
    const ContourData data = contour_data();
    std::vector<double> levels;
    // 21 levels 0.1 apart, from -1 at k = 0 to 1 at k = 20. No figure is involved, so the time
    // holds neither artists nor rendering.
    for (int k = 0; k <= 20; ++k) levels.push_back(-1.0 + 2.0 * k / 20);
    for (auto _ : state) benchmark::DoNotOptimize(contour_lines({data.x, data.y, data.z}, levels));
}
BENCHMARK(BM_ContourLineTracing21Levels)->Unit(benchmark::kMillisecond);

void BM_Streamplot80(benchmark::State& state) {
    std::vector<double> x, u, v;
    for (int k = 0; k < 80; ++k) x.push_back(-10 + 20.0 * k / 79);
    // The field is (y, -x), a clockwise rotation about the origin whose speed grows with the
    // distance from it. y is the outer loop, so row i, column j lands at index i * 80 + j;
    // swapping the loops would transpose the field. The first entry, at (-10, -10), is u = -10, v
    // = 10.
    for (double yv : x)
        for (double xv : x) u.push_back(yv), v.push_back(-xv);
    for (auto _ : state) {
        Figure fig;
        auto ax = fig.add_subplot();
        StreamplotOptions o;
        o.density = 1.2;
        // x serves for both axes because the grid is square. Since the set is made inside the
        // loop, building it is timed along with the drawing.
        ax->add_artist(std::make_shared<StreamplotSet>(x, x, u, v, o));
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_Streamplot80)->Unit(benchmark::kMillisecond);

void BM_Streamplot80Redraw(benchmark::State& state) {
    std::vector<double> x, u, v;
    for (int k = 0; k < 80; ++k) x.push_back(-10 + 20.0 * k / 79);
    for (double yv : x)
        for (double xv : x) u.push_back(yv), v.push_back(-xv);
    Figure fig;
    auto ax = fig.add_subplot();
    StreamplotOptions o;
    o.density = 1.2;
    // The same field as above, but the set is made before the loop, so only the repeated drawing
    // is timed.
    ax->add_artist(std::make_shared<StreamplotSet>(x, x, u, v, o));
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_Streamplot80Redraw)->Unit(benchmark::kMillisecond);

}  // namespace

// This stands outside the unnamed namespace because it defines main(), which must be a global
// function to be the program's entry point.
KOVRA_GUI_BENCHMARK_MAIN()
