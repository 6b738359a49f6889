/*
 * Keeps the list of arrows and takes each one from mouse presses to drawn elements. After
 * start_drawing() one left press places the tail and the next fixes the head; while idle, a press
 * on an arrow drags it or opens its editor. The handlers change the ArrowData first, then bring
 * the artist and label in line with it and ask for a deferred redraw. Artists and axes are held
 * through handles that can die with the figure's contents, so they are locked at each use.
 */
#include "ui/annotations/arrow_manager.h"

#include <algorithm>
#include <cmath>

#include "canvas/figure_canvas.h"
#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/scales/colors.h"
#include "figure/three_d/axes3d.h"
#include "ui/annotations/arrow_editor.h"
#include "ui/annotations/pointer_geometry.h"

namespace kovra {

namespace {

constexpr double ARROW_ZORDER = 300.0;
// One above the arrow, so the label is painted over the line it sits on.
constexpr double LABEL_ZORDER = 301.0;

// Null for axes that are not 3D, so callers also use it as the test for 3D.
const fig::Axes3D* as_3d(const fig::Axes& ax) {
    return ax.kind() == fig::AxesKind::ThreeD ? dynamic_cast<const fig::Axes3D*>(&ax) : nullptr;
}

// The two ends in the coordinates the drawing uses on `ax`.
std::pair<QPointF, QPointF> drawn_ends(const ArrowData& a, const fig::Axes& ax) {
    // Each end passes its own flag, since one may have been placed on the floor and the other
    // where the ray missed it.
    if (const auto* ax3 = as_3d(ax))
        return {floor_fraction(*ax3, a.x1, a.y1, a.tail_linear), floor_fraction(*ax3, a.x2, a.y2, a.head_linear)};
    return {QPointF(a.x1, a.y1), QPointF(a.x2, a.y2)};
}

// The coordinates and the flag must change together, because drawn_ends reads the first in the
// light of the second.
void set_head(ArrowData& a, const PointerPoint& p) {
    a.x2 = p.data.x();
    a.y2 = p.data.y();
    a.head_linear = p.linear;
}

}  // namespace

std::shared_ptr<fig::Axes> ArrowManager::host_axes(const fig::MouseEvent& event) const {
    // Under a twin or an overlay the first axes at the pointer is the one every drawing of the
    // figure draws the arrows on again, so the arrow stays where it was put.
    if (figure)
        for (const auto& a : figure->axes())
            if (a->contains_pixel(event.pixel())) return a;
    // Reached when there is no figure or none of its axes contains the pixel; null if the event
    // has no axes either.
    return event.inaxes;
}

std::string drawable_arrow_style(const std::string& code) {
    for (const char* s : ARROW_STYLES)
        if (code == s) return code;
    return DEFAULT_ARROW_STYLE;
}

ArrowManager::ArrowManager(fig::FigureCanvas* canvas_, std::shared_ptr<fig::Figure> figure_, Dialogs* dialogs,
                           QObject* parent)
    : QObject(parent), canvas(canvas_), figure(std::move(figure_)), dialogs_(dialogs), listener_(canvas_) {
    // The handlers capture this. listener_ is a member and disconnects them when it is destroyed,
    // so none can run after the manager is gone.
    listener_.on(fig::EventType::ButtonPress, [this](const fig::MouseEvent& e) { _on_press(e); });
    listener_.on(fig::EventType::MotionNotify, [this](const fig::MouseEvent& e) { _on_motion(e); });
    listener_.on(fig::EventType::ButtonRelease, [this](const fig::MouseEvent& e) { _on_release(e); });
    listener_.on_plain(fig::EventType::BeforeDraw, [this] { refresh_3d(); });
}

// The dialog's parent is the canvas window, so it could outlive the manager; an open one is
// deleted here, and deleting null does nothing.
ArrowManager::~ArrowManager() { delete editor_.data(); }

// Does not take off an earlier drawing: callers run remove_drawing first, or the old elements
// would stay on the axes with no handle left to reach them.
void ArrowManager::draw_arrow(ArrowData& arrow, const std::shared_ptr<fig::Axes>& ax) {
    // Recorded before the null test, so an arrow given no axes stays in the list undrawn until
    // render_all gives it some.
    arrow.ax = ax;
    if (!ax) return;
    const bool three_d = as_3d(*ax) != nullptr;
    const auto [tail, head] = drawn_ends(arrow, *ax);
    const fig::Coords coords = three_d ? fig::Coords::AxesFraction : fig::Coords::Data;
    // A colour that cannot be read is drawn dark red, while the arrow keeps its own text.
    const std::string color = fig::to_color(arrow.color) ? arrow.color : std::string("darkred");

    fig::ArrowOptions o;
    o.arrowstyle = drawable_arrow_style(arrow.arrowstyle);
    o.mutation_scale = arrow.mutation;
    o.linewidth = arrow.linewidth;
    o.color = color;
    o.coords = coords;
    o.zorder = ARROW_ZORDER;
    arrow.artist = ax->annotate_arrow(tail, head, o);

    // Reset first, so an arrow whose label is now empty keeps no handle to an earlier text.
    arrow.text_artist.reset();
    if (!arrow.label.empty()) {
        fig::TextOptions t;
        t.coords = coords;
        t.color = color;
        t.fontsize = arrow.label_size;
        t.ha = "left";
        t.va = "bottom";
        t.zorder = LABEL_ZORDER;
        // Halfway in the drawn coordinates: ends at (0, 0) and (4, 2) put the text's lower left
        // corner at (2, 1).
        const QPointF mid = (tail + head) / 2.0;
        arrow.text_artist = ax->text(mid.x(), mid.y(), arrow.label, t);
    }
}

void ArrowManager::remove_drawing(ArrowData& arrow) {
    if (const auto a = arrow.artist.lock()) a->remove();
    if (const auto t = arrow.text_artist.lock()) t->remove();
    arrow.artist.reset();
    arrow.text_artist.reset();
}

void ArrowManager::update_drawing(ArrowData& arrow) {
    const auto ax = arrow.ax.lock();
    const auto a = arrow.artist.lock();
    if (!ax || !a) return;  // drawn on a figure that has been cleared since
    if (as_3d(*ax)) {
        remove_drawing(arrow);
        draw_arrow(arrow, ax);
        return;
    }
    // On 2D axes only positions change. A new colour, style, width or label needs draw_arrow,
    // which is why apply() does not come through here.
    a->set_positions({arrow.x1, arrow.y1}, {arrow.x2, arrow.y2});
    if (const auto t = arrow.text_artist.lock()) t->set_position((arrow.x1 + arrow.x2) / 2, (arrow.y1 + arrow.y2) / 2);
}

// Arrows whose artist has died are passed over, not revived. No redraw is asked for, since this
// runs just before one.
void ArrowManager::refresh_3d() {
    for (const auto& arrow : arrows)
        if (const auto ax = arrow->ax.lock(); ax && as_3d(*ax) && arrow->drawn()) update_drawing(*arrow);
}

// The stored coordinates are kept and read in the new axes. The caller has to ask for the redraw.
void ArrowManager::render_all(const std::shared_ptr<fig::Axes>& ax) {
    for (const auto& arrow : arrows) {
        remove_drawing(*arrow);
        draw_arrow(*arrow, ax);
    }
}

void ArrowManager::clear() {
    for (const auto& arrow : arrows) remove_drawing(*arrow);
    arrows.clear();
    state = Idle;
    // current_arrow and _drag_arr share ownership, so both are let go too; otherwise an arrow
    // could live on outside the list.
    current_arrow.reset();
    end_drag();
}

std::shared_ptr<ArrowData> ArrowManager::arrow_at(QPointF pixel) const {
    for (auto it = arrows.rbegin(); it != arrows.rend(); ++it) {
        const auto a = (*it)->artist.lock();
        if (!a) continue;
        try {
            if (a->contains(pixel)) return *it;
        } catch (const std::exception&) {
            // A shape that cannot be tested counts as a miss.
        }
    }
    return nullptr;
}

// Compares addresses without reading the arrow; null gives false.
bool ArrowManager::holds(const ArrowData* arrow) const {
    return arrow && std::any_of(arrows.begin(), arrows.end(), [&](const auto& a) { return a.get() == arrow; });
}

void ArrowManager::_on_press(const fig::MouseEvent& event) {
    if (!event.inaxes) return;
    if (state == WaitingOrigin && event.button == 1) {
        // Cannot be null here: host_axes falls back to event.inaxes, which was checked above.
        const auto host = host_axes(event);
        const auto p = pointer_point(*host, event.pixel());
        // The state stays WaitingOrigin, so the user can simply press again.
        if (!p) return;
        listener_.claim_press();
        auto arrow = std::make_shared<ArrowData>();
        // Both ends start on the same point; the motion handler then pulls the head away.
        arrow->x1 = arrow->x2 = p->data.x();
        arrow->y1 = arrow->y2 = p->data.y();
        arrow->tail_linear = arrow->head_linear = p->linear;
        arrows.push_back(arrow);
        current_arrow = arrow;
        draw_arrow(*arrow, host);
        listener_.redraw();
        state = WaitingDestination;
        return;
    }
    if (state == WaitingDestination && event.button == 1) {
        listener_.claim_press();
        if (current_arrow) {
            const auto ax = current_arrow->ax.lock();
            // Read in the arrow's own axes, even if the pointer is over others. Without a point
            // the head stays where the last motion left it, and the drawing ends all the same.
            if (const auto p = pointer_point(ax ? *ax : *event.inaxes, event.pixel())) {
                set_head(*current_arrow, *p);
                update_drawing(*current_arrow);
                listener_.redraw();
            }
        }
        current_arrow.reset();
        state = Idle;
        return;
    }
    // While an arrow is being placed, other buttons end up here: they neither cancel it nor open
    // an editor.
    if (state != Idle) return;
    const auto hit = arrow_at(event.pixel());
    if (!hit) return;
    if (event.dblclick || event.button == 3) {
        listener_.claim_press();
        // Drops any drag still held, so the arrow does not follow the pointer once the editor is
        // open.
        end_drag();
        open_editor(hit);
        return;
    }
    if (event.button != 1) return;
    const auto ax = hit->ax.lock();
    const auto p = ax ? pointer_point(*ax, event.pixel()) : std::nullopt;
    if (!p || p->linear) return;  // a drag moves by floor distances: it needs the floor under the pointer
    listener_.claim_press();
    _drag_arr = hit;
    // The offset from pointer to tail keeps the arrow from jumping to the pointer: tail (1, 1)
    // pressed at (3, 2) gives (-2, -1).
    _drag_dx = hit->x1 - p->data.x();
    _drag_dy = hit->y1 - p->data.y();
    listener_.set_cursor(Qt::SizeAllCursor);
}

void ArrowManager::_on_motion(const fig::MouseEvent& event) {
    // The pointer is read in the arrow's own axes (on 3D axes also where its ray misses the floor).
    if (!event.inaxes) return;
    if (state == WaitingDestination && current_arrow) {
        const auto ax = current_arrow->ax.lock();
        if (!ax) return;
        const auto p = pointer_point(*ax, event.pixel());
        if (!p) return;
        set_head(*current_arrow, *p);
        update_drawing(*current_arrow);
        listener_.redraw();
        return;
    }
    if (!_drag_arr) return;
    const auto ax = _drag_arr->ax.lock();
    if (!ax) {
        end_drag();
        return;
    }
    const auto p = pointer_point(*ax, event.pixel());
    if (!p || p->linear) return;
    ArrowData& a = *_drag_arr;
    const double nx = p->data.x() + _drag_dx, ny = p->data.y() + _drag_dy;
    // Continuing that example, a pointer at (5, 2) puts the tail at (3, 1), a shift of (2, 0). The
    // head gets the same shift, from (6, 1) to (8, 1), so length and direction hold.
    const double dx = nx - a.x1, dy = ny - a.y1;
    a.x1 = nx;
    a.y1 = ny;
    a.x2 += dx;
    a.y2 += dy;
    update_drawing(a);
    listener_.redraw();
}

void ArrowManager::_on_release(const fig::MouseEvent&) {
    if (_drag_arr) end_drag();
}

void ArrowManager::end_drag() {
    // Without a drag the cursor is left alone, as it may have been set by someone else.
    if (!_drag_arr) return;
    _drag_arr.reset();
    listener_.set_cursor(Qt::ArrowCursor);
}

void ArrowManager::apply(ArrowData& arrow) {
    if (!holds(&arrow)) return;
    const auto ax = arrow.ax.lock();
    if (!ax) return;
    // Done only once the axes are known to exist, so an arrow is not taken off without being drawn
    // again.
    remove_drawing(arrow);
    draw_arrow(arrow, ax);
    listener_.redraw();
}

void ArrowManager::delete_arrow(const ArrowData& arrow) {
    const auto it = std::find_if(arrows.begin(), arrows.end(), [&](const auto& a) { return a.get() == &arrow; });
    if (it == arrows.end()) return;
    // Keeps the arrow alive while the drag, current_arrow and the list give up their shares.
    const auto keep = *it;
    remove_drawing(*keep);
    if (_drag_arr == keep) end_drag();
    if (current_arrow == keep) {
        current_arrow.reset();
        // Without this the next left press would be spent on ending an arrow that no longer
        // exists.
        state = Idle;
    }
    arrows.erase(it);
    listener_.redraw();
}

void ArrowManager::open_editor(const std::shared_ptr<ArrowData>& arrow) {
    if (!holds(arrow.get())) return;
    // The new editor is built before open_in closes an earlier one. The slot turns null by itself
    // when the dialog is deleted.
    open_in(editor_, new ArrowEditor(arrow, this, dialogs_, canvas ? canvas->window() : nullptr));
}

ArrowEditor* ArrowManager::editor() const { return editor_.data(); }

}  // namespace kovra
