// The analysis actions through the real window, measured until the canvas has painted: the mean
// of 10 thermal-lens files of 10,000 points drawn with its robust fit (goal ≤ 300 ms), and the
// fit report of a batch of 50 fitted samples, overlay and table (goal ≤ 100 ms after the fits).
// θ = 0.2 gives a clear transient whose first start already fits (R² above 0.9985); at θ = 0.08
// the noise keeps every start below that, and the search runs to its 2 s budget.
#include <benchmark/benchmark.h>

#include <QComboBox>

#include <filesystem>
#include <fstream>
#include <random>

#include "window_bench.h"

#include "canvas/figure_canvas.h"
#include "core/analysis/fit_models.h"
#include "core/plot/plot_engine.h"
#include "ui/dialogs.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"

namespace {

using namespace kovra;

using bench::Window;

// Ten noisy recordings of one transient, each on a slightly shifted time grid.
std::vector<std::string> write_transients(int files, int points, double theta) {
    const auto dir = std::filesystem::temp_directory_path() / "kovra_bench_tl";
    std::filesystem::create_directories(dir);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 0.004);
    std::vector<std::string> paths;
    for (int f = 0; f < files; ++f) {
        const Array t = plot_support::linspace(1e-4 * (1 + 0.01 * f), 0.1, points);
        const Array y = m_thermal_lens_offset(t, 1.0, theta, 0.003, 0.02);
        const auto path = dir / ("rep_" + std::to_string(f) + ".dat");
        std::ofstream out(path);
        for (std::size_t i = 0; i < t.size(); ++i) out << t[i] << ' ' << y[i] + noise(gen) << '\n';
        paths.push_back(path.string());
    }
    return paths;
}

void BM_AverageTenFilesAndDrawRobustFit(benchmark::State& state) {
    Window w("experimental");
    w.ws()._tl_files = write_transients(10, 10000, state.range(0) / 100.0);
    for (auto _ : state) {
        w.ws().tl_plot_average();
        w.ws().canvas->repaint();
    }
    if (w.dialogs.messages) state.SkipWithError("a message box was shown");
}
BENCHMARK(BM_AverageTenFilesAndDrawRobustFit)->Arg(8)->Arg(20)->ArgName("theta_percent")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchReport50Fitted(benchmark::State& state) {
    Window w("experimental");
    const Array t = plot_support::linspace(1e-4, 0.1, 1000);
    std::mt19937 gen(9);
    std::normal_distribution<double> noise(0.0, 0.004);
    for (int k = 0; k < 50; ++k) {
        Array y = m_thermal_lens_offset(t, 1.0, 0.05 + 0.002 * k, 0.003 + 2e-5 * k, 0.02);
        for (double& v : y) v += noise(gen);
        w.ws().batch_engine.add_sample("amostra_" + std::to_string(k + 1), t, y);
    }
    w.window.sidebar->fit_type->setCurrentText(QStringLiteral("Lente Térmica + Offset"));
    w.ws()._batch_fit();
    for (auto _ : state) {
        w.ws()._draw_batch_report();
        w.ws().canvas->repaint();
    }
    if (w.dialogs.messages) state.SkipWithError("a message box was shown");
}
BENCHMARK(BM_BatchReport50Fitted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KOVRA_WINDOW_BENCHMARK_MAIN()
