#pragma once
// Events the canvas delivers: mouse, key and pick events carrying the pixel and data position and
// the axes under the pointer, so handlers never redo the hit test.
#include <QPointF>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/axes.h"

namespace kovra::fig {

// Draw follows each completed drawing; BeforeDraw comes just before one starts, while handlers may
// still move artists (annotations that follow a 3D view).
enum class EventType { ButtonPress, ButtonRelease, MotionNotify, Scroll, KeyPress, KeyRelease, Pick, Resize, Draw, BeforeDraw };

enum class MouseButton { None = 0, Left = 1, Middle = 2, Right = 3 };

struct MouseEvent {
    EventType type = EventType::MotionNotify;
    int button = 0;               // 1 left, 2 middle, 3 right, 0 none (motion)
    bool dblclick = false;        // the second press of a double click
    double x = 0.0, y = 0.0;      // figure pixels (top-left origin, y down)
    std::shared_ptr<Axes> inaxes; // topmost (last created) axes containing the pointer, or null
    std::optional<double> xdata, ydata;  // data coordinates in inaxes
    double step = 0.0;            // wheel steps (Scroll), positive away from the user
    int modifiers = 0;            // Qt::KeyboardModifiers
    QPointF pixel() const { return {x, y}; }
};

struct KeyEvent {
    EventType type = EventType::KeyPress;
    std::string key;              // text of the key ("a", "A", "escape", "ctrl+t", ...)
    int qt_key = 0;
    int modifiers = 0;
    double x = 0.0, y = 0.0;
    std::shared_ptr<Axes> inaxes;
    std::optional<double> xdata, ydata;
};

struct PickEvent {
    std::shared_ptr<Artist> artist;   // the picked artist (a Line2D, a Legend, ...)
    MouseEvent mouseevent;            // the press that caused it
    std::vector<std::size_t> ind;     // indices of the data points hit (lines)
    bool is_legend() const { return artist && artist->kind() == ArtistKind::Legend; }
};

}  // namespace kovra::fig
