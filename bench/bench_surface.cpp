// Redraw and rotation times of the 3D surface scenes at 1000 x 700 px, and of their parts.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>

#include "figure/three_d/axes3d.h"
#include "figure/figure.h"

#include "gui_benchmark_main.h"
#include "surface_scenes.h"

namespace {

using namespace kovra::fig;

using bench::floor_scene;
using bench::ripple;

SurfaceData grid_of(int n) { return bench::grid_of(n, ripple); }

void BM_FloorSceneRedraw(benchmark::State& state) {
    Figure fig;
    floor_scene(fig, state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_FloorSceneRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FloorSceneRotation(benchmark::State& state) {
    Figure fig;
    auto ax = floor_scene(fig, state.range(0) != 0);
    double azim = 0;
    for (auto _ : state) {
        ax->view_init(30, azim += 3);
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_FloorSceneRotation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The surface alone, every cell of a 100 x 100 grid, while turning.
void BM_DenseSurfaceRotation(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    SurfaceOptions so;
    so.alpha = 0.9, so.max_samples = 100;
    ax->plot_surface(grid_of(400), so);
    ax->set_axis_on(false);
    double azim = 0;
    for (auto _ : state) {
        ax->view_init(30, azim += 3);
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_DenseSurfaceRotation)->Unit(benchmark::kMillisecond);

// The parts of the floor scene alone (no box, no bar).
void BM_FloorSceneParts(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = grid_of(400);
    if (state.range(0) == 0) {
        SurfaceOptions so;
        so.vmin = -1, so.vmax = 1, so.alpha = 0.9, so.max_samples = 50;
        ax->plot_surface(d, so);
    } else {
        PlaneContourOptions po;
        po.offset = -1.4, po.levels = 8, po.vmin = -1, po.vmax = 1, po.alpha = 0.85;
        ax->contourf_on_plane(d, po);
    }
    ax->set_zlim(-1.4, 1.0);
    ax->view_init(30, 180);
    ax->set_axis_on(false);
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_FloorSceneParts)->ArgName("floor")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The bare presentation of a 200 x 200 grid: a floor plane, a floor map of 15 levels, the surface
// every second row and column (99 x 99 smoothed cells) and the hand-drawn floor axes, while turning.
void BM_BareSceneRotation(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = grid_of(200);
    SurfaceData floor;
    for (int k = 0; k < 20; ++k) floor.x.push_back(-10 + 20.0 * k / 19);
    floor.y = floor.x;
    floor.z.assign(400, -1.0);
    ax->plot_surface(floor, {.color = "whitesmoke", .alpha = 0.85, .zorder = 0.0});
    ax->contourf_on_plane(d, {.offset = -1.0, .levels = 15, .vmin = -1.0, .vmax = 1.0, .alpha = 0.85, .zorder = 1.0});
    ax->plot_surface(d, {.vmin = -1.0, .vmax = 1.0, .alpha = 0.9, .rstride = 2, .cstride = 2, .antialiased = true});
    ax->plot3D({-10, 12.5}, {0, 0}, {-1, -1}, {.color = "black", .linewidth = 1.5, .marker = ">", .markersize = 8});
    ax->plot3D({0, 0}, {-10, 12.5}, {-1, -1}, {.color = "black", .linewidth = 1.5, .marker = ">", .markersize = 8});
    ax->set_xlim(-10, 13.75);
    ax->set_ylim(-10, 13.75);
    ax->set_zlim(-1.0, 1.0);
    ax->set_axis_on(false);
    double azim = 0;
    for (auto _ : state) {
        ax->view_init(25, azim += 3);
        benchmark::DoNotOptimize(fig.render());
    }
}
BENCHMARK(BM_BareSceneRotation)->Unit(benchmark::kMillisecond);

// An empty figure: the cost of the image itself.
void BM_EmptyFigure(benchmark::State& state) {
    Figure fig;
    for (auto _ : state) benchmark::DoNotOptimize(fig.render());
}
BENCHMARK(BM_EmptyFigure)->Unit(benchmark::kMillisecond);

}  // namespace

KOVRA_GUI_BENCHMARK_MAIN()
