#pragma once
// The dialog that edits the legend of one axes: entry texts, font size and colour, background,
// position and visibility; Apply builds the legend anew, Remove takes it away. Also the rules it
// reads the current legend by, and the pick handler that opens it.
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_events.h"
#include "figure/handles.h"
#include "ui/annotations/editor_dialog.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kovra {

namespace fig {
class Axes;
class FigureCanvas;
class Figure;
}  // namespace fig

class Dialogs;
class SliderRow;

// Pick tolerance of legends built by the editor (points).
inline constexpr double LEGEND_EDITOR_PICK_TOLERANCE = 5.0;

// What the dialog starts from.
struct LegendState {
    std::vector<std::string> texts;
    int font_size = 11;
    std::string font_color = "black";
    std::string bg_color = "white";
    std::string position = "best";
    bool visible = false;
};
LegendState read_legend_state(const fig::Axes& ax);

// A colour as '#rrggbb' with each component scaled to 0..255 and cut to a whole number (not rounded).
std::string hex_cut(const QColor& color);

// The text area's lines (trimmed; an empty area gives none), padded with empty texts or cut to `count`.
std::vector<std::string> fit_entry_texts(const std::string& content, std::size_t count);

// `name` when it is one of the eleven positions, else 'best'.
std::string legend_position_or_best(const std::string& name);

class LegendEditor : public EditorDialog {
    Q_OBJECT
public:
    static constexpr std::array<const char*, 11> _POSITIONS = {
        "best", "upper right", "upper left", "lower left", "lower right", "right", "center left", "center right",
        "lower center", "upper center", "center"};

    LegendEditor(const std::shared_ptr<fig::Axes>& ax, fig::FigureCanvas* canvas, Dialogs* dialogs = nullptr,
                 QWidget* parent = nullptr);

    fig::Handle<fig::Axes> ax;
    QPointer<fig::FigureCanvas> canvas;
    std::string _font_color;
    std::string _bg_color;

    QPlainTextEdit* texts_box = nullptr;
    SliderRow* font_size_slider = nullptr;
    QLabel* font_color_sample = nullptr;
    QLabel* bg_color_sample = nullptr;
    QPushButton* font_color_btn = nullptr;
    QPushButton* bg_color_btn = nullptr;
    QComboBox* position_selector = nullptr;
    QCheckBox* show_legend_cb = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* remove_btn = nullptr;

    void _apply();
    void _remove();
    void _choose_font_color();
    void _choose_bg_color();

private:
    QHBoxLayout* colour_row(const QString& caption, QLabel*& sample, QPushButton*& button);
    void paint_samples();
    void redraw() const;

    Dialogs* dialogs_;
};

// Where a pick on a legend leads: the legend's own axes, else the first axes showing it, else the
// figure's first axes; null when the pick is not a left double click or a right press on a legend.
std::shared_ptr<fig::Axes> legend_pick_target(const fig::PickEvent& event, const fig::Figure& figure);

}  // namespace kovra
