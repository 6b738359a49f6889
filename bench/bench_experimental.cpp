// The experimental environment's generate action through the real window: a 100,000-point data
// file read again and drawn with smoothing and a polynomial baseline, until the canvas has
// painted the picture.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>

#include "figure/figure.h"
#include "window_bench.h"

namespace {

using namespace kovra;
using bench::Window;

// A noisy spectrum of two Lorentzian bands on a sloping background, as text columns.
std::string write_spectrum(const QTemporaryDir& dir, int n) {
    const QString path = dir.filePath(QStringLiteral("espectro_100k.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    std::string out;
    out.reserve(std::size_t(n) * 24);
    unsigned seed = 12345u;
    char line[64];
    for (int i = 0; i < n; ++i) {
        const double x = 1000.0 + 2000.0 * i / (n - 1);
        seed = seed * 1103515245u + 12345u;
        const double noise = (double((seed >> 8) & 0xffff) / 65535.0 - 0.5) * 20.0;
        const double y = 0.05 * x + 800.0 / (1.0 + std::pow((x - 1580.0) / 12.0, 2)) +
                         500.0 / (1.0 + std::pow((x - 2680.0) / 20.0, 2)) + noise;
        std::snprintf(line, sizeof line, "%.6f\t%.6f\n", x, y);
        out += line;
    }
    f.write(out.data(), qint64(out.size()));
    return path.toStdString();
}

void load_and_draw(benchmark::State& state, const char* fit_type) {
    QTemporaryDir dir;
    const std::string path = write_spectrum(dir, 100000);
    Window w("experimental");
    w.side().apply_smooth->setChecked(true);
    w.side().apply_baseline->setChecked(true);
    w.side().baseline_method->setCurrentText(QStringLiteral("Polinomial Grau 3"));
    w.side().fit_type->setCurrentText(QString::fromUtf8(fit_type));
    bench::draw_and_paint(state, w, [&] { w.ws()._open_data_file(path); });
    const auto& axes = w.ws().figure->axes();
    if (axes.empty() || axes[0]->lines().empty() || axes[0]->lines()[0]->xdata().size() != 100000)
        state.SkipWithError("the data curve was not drawn");
}

// Goal: 60 ms.
void BM_LoadAndDraw100kSmoothPolynomialBaseline(benchmark::State& state) { load_and_draw(state, "Nenhum"); }
BENCHMARK(BM_LoadAndDraw100kSmoothPolynomialBaseline)->Unit(benchmark::kMillisecond);

// The automatic choice draws no fit in this drawing: the same work as without a fit.
void BM_LoadAndDraw100kAutomaticChoice(benchmark::State& state) {
    load_and_draw(state, "Automático (Melhor Ajuste)");
}
BENCHMARK(BM_LoadAndDraw100kAutomaticChoice)->Unit(benchmark::kMillisecond);

// One model fitted over the 100,000 points, with its 2000-point curve and result box.
void BM_LoadAndDraw100kLorentzianFit(benchmark::State& state) { load_and_draw(state, "Lorentziano"); }
BENCHMARK(BM_LoadAndDraw100kLorentzianFit)->Unit(benchmark::kMillisecond);

}  // namespace

KOVRA_WINDOW_BENCHMARK_MAIN()
