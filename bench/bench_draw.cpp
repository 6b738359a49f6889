// The generate action of the theoretical environment, through the real window, measured until the
// canvas has painted the new picture.
#include <QCheckBox>
#include <QComboBox>

#include "window_bench.h"

namespace {

using namespace kovra;
using bench::Window;
using bench::draw_and_paint;

void BM_Draw2DInitial(benchmark::State& state) {
    Window w;  // initial settings: sin(x), resolution 200
    draw_and_paint(state, w);
}
BENCHMARK(BM_Draw2DInitial)->Unit(benchmark::kMillisecond);

void BM_DrawSurface400FloorColorbar(benchmark::State& state) {
    Window w;
    // The settings go through the real widgets before the loop, so their signal handlers are not
    // timed.
    w.side().graph_type->setCurrentText(QStringLiteral("3D Superfície"));
    w.side().resolution_slider->set_value(400);
    w.side().show_floor_map->setChecked(true);
    w.side().show_colorbar->setChecked(true);
    draw_and_paint(state, w);
}
BENCHMARK(BM_DrawSurface400FloorColorbar)->Unit(benchmark::kMillisecond);

}  // namespace

KOVRA_WINDOW_BENCHMARK_MAIN()
