#pragma once
// Dragging a drawn curve up and down: a left double click grabs it, the curve follows the
// pointer's height without a button held, and the next single left click lets it go.
#include <QObject>
#include <QPointer>
#include <vector>

#include "canvas/canvas_events.h"
#include "figure/handles.h"
#include "figure/lines.h"
#include "ui/annotations/canvas_listener.h"

namespace kovra {

class CurveDragManager : public QObject {
    Q_OBJECT
public:
    explicit CurveDragManager(fig::FigureCanvas* canvas, QObject* parent = nullptr);

    QPointer<fig::FigureCanvas> canvas;
    fig::Handle<fig::Line2D> _line;
    std::vector<double> _y_orig;
    double _drag_start = 0.0;
    bool _active = false;

    void _on_pick(const fig::PickEvent& event);
    void _on_motion(const fig::MouseEvent& event);
    void _on_release(const fig::MouseEvent& event);
    void _on_press(const fig::MouseEvent& event);

    // Lets go of the curve, wherever it is now.
    void clear();

private:
    // The pointer's height in the grabbed curve's own axes, when it has one.
    std::optional<double> pointer_y(const fig::Line2D& line, const fig::MouseEvent& event) const;

    CanvasListener listener_;
};

}  // namespace kovra
