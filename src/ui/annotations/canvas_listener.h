#pragma once
// The canvas connections of one annotation listener: made at construction, undone when the
// listener goes (if the canvas is still there), plus the two things every change asks of the
// canvas: a deferred redraw, and claiming the current press.
#include <QPointer>
#include <vector>

#include "canvas/figure_canvas.h"

namespace kovra {

class CanvasListener {
public:
    explicit CanvasListener(fig::FigureCanvas* canvas) : canvas_(canvas) {}
    ~CanvasListener() {
        if (canvas_)
            for (const int id : ids_) canvas_->mpl_disconnect(id);
    }
    CanvasListener(const CanvasListener&) = delete;
    CanvasListener& operator=(const CanvasListener&) = delete;

    void on(fig::EventType type, fig::FigureCanvas::MouseHandler handler) {
        if (canvas_) ids_.push_back(canvas_->mpl_connect(type, std::move(handler)));
    }
    void on_pick(fig::FigureCanvas::PickHandler handler) {
        if (canvas_) ids_.push_back(canvas_->mpl_connect_pick(std::move(handler)));
    }
    void on_plain(fig::EventType type, fig::FigureCanvas::PlainHandler handler) {
        if (canvas_) ids_.push_back(canvas_->mpl_connect_plain(type, std::move(handler)));
    }

    fig::FigureCanvas* canvas() const { return canvas_.data(); }
    void redraw() const {
        if (canvas_) canvas_->draw_idle();
    }
    // The press belongs to this listener: the canvas's own gestures (3D rotation) leave it alone.
    void claim_press() const {
        if (canvas_) canvas_->grab_mouse();
    }
    void set_cursor(Qt::CursorShape shape) const {
        if (canvas_) canvas_->set_cursor(shape);
    }

private:
    QPointer<fig::FigureCanvas> canvas_;
    std::vector<int> ids_;
};

}  // namespace kovra
