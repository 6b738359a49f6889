/*
 * Runs the real main window without a user and times one drawing action up to the painted canvas.
 * Window joins the main window to dialogs that return at once, and draw_and_paint repeats the
 * action on its current frame, then checks whether a message was raised. The macro supplies a
 * main() that creates the QApplication first; a Window needs that application, so it must be
 * created inside a benchmark body and not as a global.
 */
#pragma once
// The real main window for benchmarks of the generate action: dialogs that answer nothing and
// count the messages (a benchmark run shows none), and the loop that draws until the canvas has
// painted the new picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra::bench {

// The file and colour questions return empty results, and progress returns a null pointer. Nothing
// here waits for input, so a run cannot hang on a dialog.
class SilentDialogs : public Dialogs {
public:
    // Counts from construction and is not reset here, so a message raised while the window opens
    // also marks the run as failed.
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
    std::unique_ptr<ProgressDialog> progress(const std::string&, const std::string&, int,
                                             const std::string& = {}) override {
        return {};
    }
};

struct Window {
    // Must stay declared before window: members are constructed in this order and destroyed in
    // reverse, so the dialogs exist for as long as the window that was given them.
    SilentDialogs dialogs;
    MainMenu window;
    explicit Window(const char* mode = "theoretical") : window(mode, dialogs) {
        window.show();
        // Handles the events queued by showing the window now, so that they do not fall into the
        // first timed iteration.
        QApplication::processEvents();
    }
    SidebarUI& side() { return *window.sidebar; }
    PlotUI& ws() { return *window.current_frame; }
};

// Times `before`, the generate action and the first painted frame of its picture.
template <class Before>
void draw_and_paint(benchmark::State& state, Window& w, Before before) {
    for (auto _ : state) {
        before();
        w.ws().draw();
        // repaint() paints before it returns, whereas update() would only queue the painting and
        // leave it out of the time. It has no effect on a hidden widget, which is why the window
        // is shown first.
        w.ws().canvas->repaint();
    }
    // A draw that ended in a message may have skipped the work being measured, so its time is
    // reported as an error.
    if (w.dialogs.messages) state.SkipWithError("a message box was shown");
}
inline void draw_and_paint(benchmark::State& state, Window& w) {
    draw_and_paint(state, w, [] {});
}

}  // namespace kovra::bench

// Widgets need a QApplication, not just a QGuiApplication. The platform variable is set before it
// is constructed, because Qt reads it there; a value already present is kept.
#define KOVRA_WINDOW_BENCHMARK_MAIN()                                                               \
    int main(int argc, char** argv) {                                                               \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv);                                                               \
        benchmark::Initialize(&argc, argv);                                                         \
        benchmark::RunSpecifiedBenchmarks();                                                        \
        benchmark::Shutdown();                                                                      \
        return 0;                                                                                   \
    }
