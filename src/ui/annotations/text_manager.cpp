/*
 * Keeps a list of text boxes and a drawn artist for each, and moves or edits them from canvas
 * events. The list is the lasting record: artists are held by handles that die when the figure is
 * cleared, and render_all makes them again from the stored data. A press picks a box, motion moves
 * both its data and its artist, and release ends the drag. The editor works through apply and
 * delete_box, which first check that the box is still listed.
 */
#include "ui/annotations/text_manager.h"

#include <algorithm>

#include "canvas/figure_canvas.h"
#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/scales/colors.h"
#include "ui/annotations/text_box_editor.h"

namespace kovra {

namespace {

constexpr double BOX_ZORDER = 200.0;
constexpr double EDGE_WIDTH = 1.5;
constexpr double EDGE_THRESHOLD = 0.05;

// The fallback is dereferenced unchecked, so it must be a colour name that fig::to_color knows.
QColor colour_or(const std::string& text, const char* fallback) {
    if (const auto c = fig::to_color(text)) return *c;
    return *fig::to_color(fallback);
}

// The frame of a box: round with half a font size of padding, a white face.
fig::TextBox frame_of(const TextBoxData& box) {
    fig::TextBox frame = fig::TextBox::parse("round,pad=0.5");
    frame.facecolor = Qt::white;
    frame.edgecolor = colour_or(box.border_color, "gray");
    // The border opacity only switches the edge on or off: 0.05 gives width 0 and 0.06 gives 1.5.
    // The alpha of the whole frame comes from bg_alpha.
    frame.linewidth = box.border_alpha > EDGE_THRESHOLD ? EDGE_WIDTH : 0.0;
    frame.alpha = box.bg_alpha;
    return frame;
}

}  // namespace

TextBoxManager::TextBoxManager(fig::FigureCanvas* canvas_, std::shared_ptr<fig::Figure> figure_, Dialogs* dialogs,
                               QObject* parent)
    : QObject(parent), canvas(canvas_), figure(std::move(figure_)), dialogs_(dialogs), listener_(canvas_) {
    listener_.on(fig::EventType::ButtonPress, [this](const fig::MouseEvent& e) { _on_press(e); });
    listener_.on(fig::EventType::MotionNotify, [this](const fig::MouseEvent& e) { _on_motion(e); });
    listener_.on(fig::EventType::ButtonRelease, [this](const fig::MouseEvent& e) { _on_release(e); });
}

// The editor's parent is the canvas's window, not this manager, so it would stay open after the
// manager is gone. The QPointer is null if the editor was already destroyed, and deleting null
// does nothing.
TextBoxManager::~TextBoxManager() { delete editor_.data(); }

fig::TextOptions TextBoxManager::text_options(const TextBoxData& box) {
    fig::TextOptions o;
    o.coords = fig::Coords::AxesFraction;
    o.fontsize = box.fontsize;
    o.rotation = box.rotation;
    o.color = fig::to_color(box.text_color) ? box.text_color : std::string("black");
    o.ha = "center";
    o.va = "center";
    o.zorder = BOX_ZORDER;
    o.bbox = frame_of(box);
    return o;
}

// Overwrites the artist handle without removing what it pointed to, so a box already drawn must
// have its old artist removed first, as render_all does.
void TextBoxManager::draw_box(TextBoxData& box, fig::Axes& ax) {
    box.artist = ax.text(box.x, box.y, box.content, text_options(box));
}

// Without an axes the box is only listed, and appears once render_all is given one.
std::shared_ptr<TextBoxData> TextBoxManager::add_box(const std::shared_ptr<fig::Axes>& ax) {
    auto box = std::make_shared<TextBoxData>();
    boxes.push_back(box);
    if (ax) {
        draw_box(*box, *ax);
        listener_.redraw();
    }
    return box;
}

// A null axes just takes the boxes off. No redraw is requested here, unlike in add_box.
void TextBoxManager::render_all(const std::shared_ptr<fig::Axes>& ax) {
    for (const auto& box : boxes) {
        if (const auto a = box->artist.lock()) a->remove();
        box->artist.reset();
        if (ax) draw_box(*box, *ax);
    }
}

void TextBoxManager::clear() {
    for (const auto& box : boxes)
        if (const auto a = box->artist.lock()) a->remove();
    boxes.clear();
    _drag.reset();
}

std::shared_ptr<TextBoxData> TextBoxManager::box_at(QPointF pixel) const {
    // Later boxes are drawn after earlier ones, so searching backwards finds the newest where
    // several overlap.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if (const auto a = (*it)->artist.lock(); a && a->contains(pixel)) return *it;
    return nullptr;
}

bool TextBoxManager::holds(const TextBoxData* box) const {
    return box && std::any_of(boxes.begin(), boxes.end(), [&](const auto& b) { return b.get() == box; });
}

void TextBoxManager::_on_press(const fig::MouseEvent& event) {
    if (event.button != 1) return;
    const auto hit = box_at(event.pixel());
    if (!hit) return;
    // The press is claimed only after a box was hit; a press beside the boxes is left unclaimed.
    listener_.claim_press();
    if (event.dblclick) {
        // Ends the drag before the editor opens, so that pointer motion does not move the box
        // being edited.
        _drag.reset();
        open_editor(hit);
    } else {
        _drag = hit;
    }
}

void TextBoxManager::_on_motion(const fig::MouseEvent& event) {
    if (!_drag || !event.inaxes) return;
    const auto a = _drag->artist.lock();
    fig::Axes* own = a ? a->axes() : nullptr;
    if (!own) {
        _drag.reset();  // its figure was cleared under the drag
        return;
    }
    // Fractions of the box's own axes, wherever the pointer is.
    const QPointF f = own->pixel_to_axes(event.pixel());
    // Values below 0 or above 1 are kept, so a box can be dragged beyond the edge of its axes;
    // only non-finite ones are dropped.
    if (!std::isfinite(f.x()) || !std::isfinite(f.y())) return;
    _drag->x = f.x();
    _drag->y = f.y();
    a->set_position(f.x(), f.y());
    listener_.redraw();
}

void TextBoxManager::_on_release(const fig::MouseEvent&) { _drag.reset(); }

void TextBoxManager::apply(TextBoxData& box) {
    if (!holds(&box)) return;
    // A box that isn't drawn keeps its new values in its fields, and the next drawing uses them. A
    // drawn one is changed in place.
    if (const auto a = box.artist.lock()) {
        a->set_text(box.content);
        a->set_fontsize(box.fontsize);
        a->set_rotation(box.rotation);
        a->set_color(colour_or(box.text_color, "black"));
        a->set_bbox(frame_of(box));
        listener_.redraw();
    }
}

void TextBoxManager::delete_box(const TextBoxData& box) {
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.get() == &box; });
    if (it == boxes.end()) return;
    if (const auto a = (*it)->artist.lock()) a->remove();
    // The drag is released before the entry is erased: the reference may point into an object that
    // only the list keeps alive, so it isn't used after the erase.
    if (_drag.get() == &box) _drag.reset();
    boxes.erase(it);
    listener_.redraw();
}

void TextBoxManager::open_editor(const std::shared_ptr<TextBoxData>& box) {
    if (!holds(box.get())) return;
    open_in(editor_, new TextBoxEditor(box, this, dialogs_, canvas ? canvas->window() : nullptr));
}

TextBoxEditor* TextBoxManager::editor() const { return editor_.data(); }

}  // namespace kovra
