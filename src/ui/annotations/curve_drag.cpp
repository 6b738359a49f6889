/*
 * Shifts all y values of one line by the distance the pointer has moved vertically. A pick stores
 * a copy of the values and the starting height, each motion writes that copy plus the whole
 * offset, and a release folds the offset into the copy without ending the drag. The line is held
 * through a handle, so a motion after it has died ends the drag.
 */
#include "ui/annotations/curve_drag.h"

#include <cmath>

#include "canvas/figure_canvas.h"
#include "figure/axes.h"
#include "ui/annotations/pointer_geometry.h"

namespace kovra {

CurveDragManager::CurveDragManager(fig::FigureCanvas* canvas_, QObject* parent)
    : QObject(parent), canvas(canvas_), listener_(canvas_) {
    listener_.on_pick([this](const fig::PickEvent& e) { _on_pick(e); });
    listener_.on(fig::EventType::MotionNotify, [this](const fig::MouseEvent& e) { _on_motion(e); });
    listener_.on(fig::EventType::ButtonRelease, [this](const fig::MouseEvent& e) { _on_release(e); });
    listener_.on(fig::EventType::ButtonPress, [this](const fig::MouseEvent& e) { _on_press(e); });
}

// Uses the line's own axes instead of event.ydata, which may belong to other axes at the same
// pixel with a different y scale.
std::optional<double> CurveDragManager::pointer_y(const fig::Line2D& line, const fig::MouseEvent& event) const {
    const fig::Axes* ax = line.axes();
    if (!ax) return std::nullopt;
    const auto p = pointer_data(*ax, event.pixel());
    if (!p) return std::nullopt;
    return p->y();
}

void CurveDragManager::_on_pick(const fig::PickEvent& event) {
    const fig::MouseEvent& m = event.mouseevent;
    if (m.button != 1 || !m.dblclick) return;
    const auto line = std::dynamic_pointer_cast<fig::Line2D>(event.artist);
    // The cast would also accept types derived from Line2D; this lets only plain lines through.
    if (!line || line->kind() != fig::ArtistKind::Line) return;
    const auto y = pointer_y(*line, m);
    if (!y) return;
    _line = line;
    _y_orig = line->ydata();
    _drag_start = *y;
    _active = true;
    listener_.claim_press();
    listener_.set_cursor(Qt::SizeAllCursor);
}

void CurveDragManager::_on_motion(const fig::MouseEvent& event) {
    if (!_active) return;
    const auto line = _line.lock();
    if (!line) {
        clear();  // the figure was drawn again under the drag
        return;
    }
    if (!event.inaxes || !event.ydata) return;
    const auto y = pointer_y(*line, event);
    if (!y) return;
    // Starting from the stored copy keeps offsets from piling up: value 2, start 5, pointer at 6
    // and then 7 gives 3 and then 4, not 5.
    std::vector<double> moved = _y_orig;
    const double dy = *y - _drag_start;
    for (double& v : moved) v += dy;
    line->set_ydata(std::move(moved));
    listener_.redraw();
}

void CurveDragManager::_on_release(const fig::MouseEvent& event) {
    if (!_active || event.button != 1 || !event.ydata) return;
    const auto line = _line.lock();
    if (!line) return;
    const auto y = pointer_y(*line, event);
    if (!y) return;
    const double dy = *y - _drag_start;
    // Values and start move together, so the curve does not jump: value 2, start 5, release at 7
    // gives 4 and 7, and a pointer at 8 then gives 5, just as before.
    for (double& v : _y_orig) v += dy;
    _drag_start = *y;
}

void CurveDragManager::_on_press(const fig::MouseEvent& event) {
    // The double click that grabs the curve is a press as well; without the dblclick test it could
    // let go at once.
    if (!_active || event.button != 1 || event.dblclick) return;
    listener_.claim_press();
    clear();
}

void CurveDragManager::clear() {
    const bool was = _active;
    _active = false;
    _line.reset();
    _y_orig.clear();
    _drag_start = 0.0;
    // The cursor is restored only if a drag was on, so clearing an idle manager does not disturb
    // it.
    if (was) listener_.set_cursor(Qt::ArrowCursor);
}

}  // namespace kovra
