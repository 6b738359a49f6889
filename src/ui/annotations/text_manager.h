#pragma once
// Free text boxes on the figure: kept in the manager's list in fractions of their axes, drawn
// again after each drawing, dragged with the left button and edited on a double click.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_events.h"
#include "figure/handles.h"
#include "figure/text.h"
#include "ui/annotations/canvas_listener.h"

namespace kovra {

namespace fig {
class Figure;
class FigureCanvas;
}  // namespace fig

class Dialogs;
class TextBoxEditor;

struct TextBoxData {
    std::string content = "Anotação";
    double x = 0.5, y = 0.5;           // centre, in fractions of its axes
    int fontsize = 12;
    double rotation = 0.0;             // degrees counter-clockwise
    std::string text_color = "black";
    std::string border_color = "gray";
    double bg_alpha = 0.7;
    double border_alpha = 0.9;         // above 0.05 the edge is drawn
    fig::Handle<fig::Text> artist;     // as drawn now; dead after a figure clear

    bool drawn() const { return artist.alive(); }
};

class TextBoxManager : public QObject {
    Q_OBJECT
public:
    // `dialogs` serves the editor's colour choosers; editors open above the canvas's window.
    TextBoxManager(fig::FigureCanvas* canvas, std::shared_ptr<fig::Figure> figure, Dialogs* dialogs = nullptr,
                   QObject* parent = nullptr);
    ~TextBoxManager() override;

    QPointer<fig::FigureCanvas> canvas;
    std::shared_ptr<fig::Figure> figure;
    std::vector<std::shared_ptr<TextBoxData>> boxes;
    std::shared_ptr<TextBoxData> _drag;

    // A box with the default values; drawn on `ax` (and a redraw requested) when one is given.
    std::shared_ptr<TextBoxData> add_box(const std::shared_ptr<fig::Axes>& ax = nullptr);
    // Every box, in order, taken off wherever it was drawn and drawn on `ax`.
    void render_all(const std::shared_ptr<fig::Axes>& ax);
    // Forgets every box (their drawn elements go too) and any drag.
    void clear();

    void _on_press(const fig::MouseEvent& event);
    void _on_motion(const fig::MouseEvent& event);
    void _on_release(const fig::MouseEvent& event);

    // The box hit at `pixel` (the latest added first), or null.
    std::shared_ptr<TextBoxData> box_at(QPointF pixel) const;
    bool holds(const TextBoxData* box) const;
    // The editor's two actions; both do nothing for a box no longer in the list.
    void apply(TextBoxData& box);
    void delete_box(const TextBoxData& box);
    // Opens the editor for a box of the list (closing one still open).
    void open_editor(const std::shared_ptr<TextBoxData>& box);
    TextBoxEditor* editor() const;

    // The drawing options of a box.
    static fig::TextOptions text_options(const TextBoxData& box);

private:
    void draw_box(TextBoxData& box, fig::Axes& ax);

    Dialogs* dialogs_;
    CanvasListener listener_;
    QPointer<TextBoxEditor> editor_;
};

}  // namespace kovra
