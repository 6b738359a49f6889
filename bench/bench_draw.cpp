// The generate action of the theoretical environment, through the real window, measured until the
// canvas has painted the new picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <memory>

#include "canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"

namespace {

using namespace kovra;

// Dialogs that answer nothing and only count the messages (a benchmark run shows none).
class SilentDialogs : public Dialogs {
public:
    int messages = 0;
    std::optional<std::string> open_file(const std::string&, const std::vector<FileType>&) override { return {}; }
    std::vector<std::string> open_files(const std::string&, const std::vector<FileType>&) override { return {}; }
    std::optional<std::string> save_file(const std::string&, const std::vector<FileType>&, const std::string&,
                                         const std::string&) override {
        return {};
    }
    std::optional<std::string> choose_color(const std::string&, const std::string&) override { return {}; }
    void info(const std::string&, const std::string&) override { ++messages; }
    void warning(const std::string&, const std::string&) override { ++messages; }
    void error(const std::string&, const std::string&) override { ++messages; }
    std::unique_ptr<ProgressDialog> progress(const std::string&, const std::string&, int) override { return {}; }
};

struct Window {
    SilentDialogs dialogs;
    MainMenu window{"theoretical", dialogs};
    Window() {
        window.show();
        QApplication::processEvents();
    }
    SidebarUI& side() { return *window.sidebar; }
    PlotUI& ws() { return *window.current_frame; }
};

void draw_and_paint(benchmark::State& state, Window& w) {
    for (auto _ : state) {
        w.ws().draw();
        w.ws().canvas->repaint();  // the first painted frame of the new picture
    }
    if (w.dialogs.messages) state.SkipWithError("a message box was shown");
}

void BM_Draw2DInitial(benchmark::State& state) {
    Window w;  // initial settings: sin(x), resolution 200
    draw_and_paint(state, w);
}
BENCHMARK(BM_Draw2DInitial)->Unit(benchmark::kMillisecond);

void BM_DrawSurface400FloorColorbar(benchmark::State& state) {
    Window w;
    w.side().graph_type->setCurrentText(QStringLiteral("3D Superfície"));
    w.side().resolution_slider->set_value(400);
    w.side().show_floor_map->setChecked(true);
    w.side().show_colorbar->setChecked(true);
    draw_and_paint(state, w);
}
BENCHMARK(BM_DrawSurface400FloorColorbar)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
