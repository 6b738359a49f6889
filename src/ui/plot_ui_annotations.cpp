// The workspace's annotations: the text box, arrow and curve-drag managers on its canvas, the
// legend editor opened from a pick, and the actions that add, draw again and clear them.
#include <QWidget>

#include "canvas/figure_canvas.h"
#include "figure/figure.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/curve_drag.h"
#include "ui/annotations/legend_editor.h"
#include "ui/annotations/text_manager.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"

namespace kovra {

void PlotUI::_build_annotations() {
    canvas->mpl_connect_pick([this](const fig::PickEvent& e) { _on_legend_pick(e); });
    text_manager = new TextBoxManager(canvas, figure, &dialogs(), this);
    arrow_manager = new ArrowManager(canvas, figure, &dialogs(), this);
    curve_drag = new CurveDragManager(canvas, this);
}

void PlotUI::_render_annotations(const std::shared_ptr<fig::Axes>& ax) {
    text_manager->render_all(ax);
    arrow_manager->render_all(ax);
}

void PlotUI::_clear_annotations() {
    text_manager->clear();
    arrow_manager->clear();
    curve_drag->clear();
}

void PlotUI::_on_legend_pick(const fig::PickEvent& event) {
    const auto ax = legend_pick_target(event, *figure);
    if (!ax) return;
    open_in(legend_editor, new LegendEditor(ax, canvas, &dialogs(), window()));
}

void PlotUI::_add_textbox() {
    if (!figure_has_axes()) {
        dialogs().warning("Aviso", "Gere um gráfico primeiro.");
        return;
    }
    text_manager->add_box(figure->last_axes());
}

void PlotUI::_start_arrow() {
    if (!figure_has_axes()) {
        dialogs().warning("Aviso", "Gere um gráfico primeiro.");
        return;
    }
    arrow_manager->start_drawing();
}

}  // namespace kovra
