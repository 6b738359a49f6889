// The motion -> repaint path of the annotations at 1000 x 700 px: one motion event of a drag
// (with the press that hit-tested it) and the canvas drawing it asks for, on a plot of 4 curves
// of 2000 points with 5 text boxes and 5 arrows; and a rotation frame of a 3D surface whose
// 5 arrows are drawn again on the new view. Goal: 16 ms each.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <memory>

#include "canvas/figure_canvas.h"
#include "figure/figure.h"
#include "figure/three_d/axes3d.h"
#include "surface_scenes.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/curve_drag.h"
#include "ui/annotations/text_manager.h"

namespace {

using namespace kovra;
using fig::EventType;

struct Scene {
    std::shared_ptr<fig::Figure> figure = std::make_shared<fig::Figure>();
    std::unique_ptr<fig::FigureCanvas> canvas;
    std::unique_ptr<TextBoxManager> boxes;
    std::unique_ptr<ArrowManager> arrows;
    std::unique_ptr<CurveDragManager> drag;
    std::shared_ptr<fig::Axes> ax;

    explicit Scene(bool three_d, bool with_annotations = true) {
        canvas = std::make_unique<fig::FigureCanvas>(figure);
        canvas->resize(1000, 700);
        if (three_d) {
            ax = fig::bench::floor_scene(*figure);
        } else {
            ax = figure->add_subplot();
            for (int c = 0; c < 4; ++c) {
                std::vector<double> x(2000), y(2000);
                for (int i = 0; i < 2000; ++i) {
                    x[i] = -10 + 20.0 * i / 1999;
                    y[i] = std::sin(x[i] * (c + 1)) + c;
                }
                ax->plot(std::move(x), std::move(y), {.label = "curva " + std::to_string(c), .picker = 8.0});
            }
            ax->legend(fig::LegendOptions{.picker = 5.0});
        }
        boxes = std::make_unique<TextBoxManager>(canvas.get(), figure);
        arrows = std::make_unique<ArrowManager>(canvas.get(), figure);
        drag = std::make_unique<CurveDragManager>(canvas.get());
        canvas->draw();
        if (!with_annotations) return;
        for (int i = 0; i < 5; ++i) {
            const auto box = boxes->add_box(ax);
            box->x = 0.15 + 0.17 * i;
            box->y = 0.85;
            const QPointF a = ax->axes_to_pixel(0.1 + 0.17 * i, 0.2), b = ax->axes_to_pixel(0.2 + 0.17 * i, 0.6);
            arrows->start_drawing();
            click(a);
            move(b);
            click(b);
        }
        boxes->render_all(ax);
        canvas->draw();
    }
    void send(EventType type, QPointF p, int button, bool dbl = false) {
        canvas->dispatch(canvas->make_mouse_event(type, p, button, dbl));
    }
    void click(QPointF p) {
        send(EventType::ButtonPress, p, 1);
        send(EventType::ButtonRelease, p, 1);
    }
    void move(QPointF p, int button = 0) { send(EventType::MotionNotify, p, button); }
};

// Press on an element (hit tests of every listener and the picks), one motion, the release, then the
// drawing that motion asked for.
template <class Grip>
void drag_frames(benchmark::State& state, Scene& s, Grip grip) {
    int k = 0;
    for (auto _ : state) {
        const QPointF from = grip();
        const QPointF to = from + QPointF((k++ % 2) ? -6 : 6, 3);
        s.send(EventType::ButtonPress, from, 1);
        s.move(to, 1);
        s.send(EventType::ButtonRelease, to, 1);
        s.canvas->draw();
    }
}

void BM_TextBoxDragFrame(benchmark::State& state) {
    Scene s(false);
    const auto box = s.boxes->boxes[4];
    drag_frames(state, s, [&] { return box->artist.lock()->window_extent().center(); });
}
BENCHMARK(BM_TextBoxDragFrame)->Unit(benchmark::kMillisecond);

void BM_ArrowDragFrame(benchmark::State& state) {
    Scene s(false);
    const auto arrow = s.arrows->arrows[4];
    drag_frames(state, s, [&] {
        return (s.ax->data_to_pixel(arrow->x1, arrow->y1) + s.ax->data_to_pixel(arrow->x2, arrow->y2)) / 2;
    });
}
BENCHMARK(BM_ArrowDragFrame)->Unit(benchmark::kMillisecond);

void BM_ArrowRubberBandFrame(benchmark::State& state) {
    Scene s(false);
    s.arrows->start_drawing();
    s.click(s.ax->axes_to_pixel(0.5, 0.5));
    int k = 0;
    for (auto _ : state) {
        s.move(s.ax->axes_to_pixel(0.6 + 0.01 * (k++ % 20), 0.3));
        s.canvas->draw();
    }
}
BENCHMARK(BM_ArrowRubberBandFrame)->Unit(benchmark::kMillisecond);

void BM_CurveDragFrame(benchmark::State& state) {
    Scene s(false);
    const auto line = s.ax->lines()[3];
    const QPointF on = s.ax->data_to_pixel(line->xdata()[1000], line->ydata()[1000]);
    s.click(on);
    s.send(EventType::ButtonPress, on, 1, true);
    s.send(EventType::ButtonRelease, on, 1);
    if (!s.drag->_active) state.SkipWithError("curve not grabbed");
    int k = 0;
    for (auto _ : state) {
        s.move(on + QPointF(0, (k++ % 2) ? -8 : 8));
        s.canvas->draw();
    }
}
BENCHMARK(BM_CurveDragFrame)->Unit(benchmark::kMillisecond);

// A rotation frame: the left-button drag turns the view, the 5 floor arrows are drawn again on it
// before the drawing; the same frame without arrows for comparison.
void rotation_frames(benchmark::State& state, bool with_arrows) {
    Scene s(true, with_arrows);
    const QPointF centre = s.ax->axes_to_pixel(0.5, 0.72);  // clear of the boxes and arrows
    s.send(EventType::ButtonPress, centre, 1);
    if (!s.canvas->rotating_axes()) state.SkipWithError("no rotation");
    int k = 0;
    for (auto _ : state) {
        s.move(centre + QPointF(4.0 * (++k % 50), 0), 1);
        s.canvas->draw();
    }
    s.send(EventType::ButtonRelease, centre, 1);
}

void BM_Arrow3DRotationFrame(benchmark::State& state) { rotation_frames(state, true); }
BENCHMARK(BM_Arrow3DRotationFrame)->Unit(benchmark::kMillisecond);

void BM_Rotation3DFrameWithoutArrows(benchmark::State& state) { rotation_frames(state, false); }
BENCHMARK(BM_Rotation3DFrameWithoutArrows)->Unit(benchmark::kMillisecond);

// Only the re-creation of the 5 arrows on a new view (what rotation adds to a frame).
void BM_Arrow3DRecreation(benchmark::State& state) {
    Scene s(true);
    auto* ax3 = dynamic_cast<fig::Axes3D*>(s.ax.get());
    double azim = 0;
    for (auto _ : state) {
        ax3->view_init(30, azim += 3);
        s.arrows->refresh_3d();
    }
}
BENCHMARK(BM_Arrow3DRecreation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the canvas is a widget
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
