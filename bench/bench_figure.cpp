// Figure drawing speed on a 1000 x 700 px figure: a full redraw, a redraw while one curve follows
// the pointer, and a cropped 300 dpi PNG.
#include <QBuffer>
#include <QImage>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

#include "figure/figure.h"
#include "figure/output/png_writer.h"
#include "figure/polar/polar_axes.h"

#include "gui_benchmark_main.h"

using namespace kovra::fig;

namespace {

std::shared_ptr<Figure> four_curves() {
    auto fig = std::make_shared<Figure>();
    auto ax = fig->add_subplot();
    constexpr int N = 2000;
    std::vector<double> x(N);
    for (int i = 0; i < N; ++i) x[i] = -10.0 + 20.0 * i / (N - 1);
    const char* names[] = {"sin", "cos", "sin 2x", "cos 3x"};
    for (int k = 0; k < 4; ++k) {
        std::vector<double> y(N);
        for (int i = 0; i < N; ++i) y[i] = k % 2 ? std::cos((k + 1) * x[i]) : std::sin((k + 1) * x[i]);
        ax->plot(x, y, {.linewidth = 1.95, .label = names[k], .picker = 8.0});
    }
    ax->grid(true, {.linestyle = "--", .alpha = 0.5, .color = "black"});
    ax->set_title("Quatro curvas", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    ax->legend({.loc = "best"});
    return fig;
}

void BM_FullRedraw(benchmark::State& state) {
    auto fig = four_curves();
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        fig->draw(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_DragRedraw(benchmark::State& state) {
    auto fig = four_curves();
    auto line = fig->first_axes()->lines().front();
    const std::vector<double> base = line->ydata();
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    double shift = 0.0;
    for (auto _ : state) {
        // What a motion event does: move the curve, then the deferred redraw renders.
        shift = shift > 0.5 ? 0.0 : shift + 0.01;
        std::vector<double> y(base);
        for (double& v : y) v += shift;
        line->set_ydata(std::move(y));
        QPainter p(&image);
        fig->draw(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DragRedraw)->Unit(benchmark::kMillisecond);

void BM_Png300Cropped(benchmark::State& state) {
    auto fig = four_curves();
    for (auto _ : state) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        fig->savefig(buf, ExportFormat::Png, {.dpi = 300});
        benchmark::DoNotOptimize(buf.data().size());
    }
}
BENCHMARK(BM_Png300Cropped)->Unit(benchmark::kMillisecond);

// The same picture as an image at 300 dpi, for the encoder alone and for Qt's own PNG writer at its
// default level (the size to compare against); `bytes` is the file size.
const QImage& four_curves_300dpi() {
    static const QImage image = [] {
        auto fig = four_curves();
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        fig->savefig(buf, ExportFormat::Png, {.dpi = 300});
        QImage img;
        img.loadFromData(buf.data(), "PNG");
        return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return image;
}

void BM_Png300EncodeOnly(benchmark::State& state) {
    const QImage& img = four_curves_300dpi();
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = encode_png(img, 300.0, false).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Png300EncodeOnly)->Unit(benchmark::kMillisecond);

void BM_Png300QtWriter(benchmark::State& state) {
    const QImage img = four_curves_300dpi().convertToFormat(QImage::Format_RGB32);
    qsizetype bytes = 0;
    for (auto _ : state) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        bytes = buf.data().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Png300QtWriter)->Unit(benchmark::kMillisecond);

// Per-point conversions as annotations and polar curves make them (the layout is cached between
// changes): 10 000 points on a figure with a colour bar, on plain and polar axes.
void BM_DataToPixel10k(benchmark::State& state) {
    Figure fig;
    auto ax = fig.add_subplot(1, 2, 1);
    auto polar = fig.add_subplot_as<PolarAxes>(1, 2, 2);
    ax->plot({0, 1}, {0, 1});
    polar->plot({0, 1}, {1, 2});
    fig.subplots_adjust(0.1, 0.1, 0.9, 0.9, 0.3, 0.3);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < 5000; ++i) {
            const double t = i * 1e-4;
            sum += ax->data_to_pixel(t, t).x() + polar->data_to_pixel(t, 1.0 + t).y();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DataToPixel10k)->Unit(benchmark::kMicrosecond);

}  // namespace

KOVRA_GUI_BENCHMARK_MAIN()
