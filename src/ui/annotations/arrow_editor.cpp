/*
 * Fills a form from one arrow's current values and turns its buttons into calls on the manager.
 * The arrow is held weakly, so each handler locks it first and leaves the data alone when it is
 * gone. Label, sliders and style are read back on apply, whereas a chosen colour goes into the
 * arrow at once. Both actions end in accept(), which closes the dialog even if nothing could be
 * changed.
 */
#include "ui/annotations/arrow_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "core/numerics/text_format.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/dialogs.h"
#include "ui/panel/widgets/button.h"
#include "ui/panel/widgets/slider_row.h"
#include "ui/style/theme.h"

namespace kovra {

ArrowEditor::ArrowEditor(const std::shared_ptr<ArrowData>& arrow, ArrowManager* manager, Dialogs* dialogs,
                         QWidget* parent)
    : EditorDialog(parent, QStringLiteral("Editor de Seta — KOVRA"), 420, 580, true),
      arrow_(arrow),
      manager_(manager),
      dialogs_(dialogs) {
    add_heading({}, QStringLiteral("↗  Personalizar Seta"), 15, 15);
    add_caption(QStringLiteral("Texto Adicional:"), 12, true);
    label_entry = new QLineEdit(QString::fromStdString(arrow->label), this);
    label_entry->setFont(ui_font(12));
    label_entry->setFixedWidth(340);
    label_entry->setMinimumHeight(30);
    add_row(label_entry);

    width_slider = add_slider(QStringLiteral("Espessura:"), 0.5, 8.0, 30, arrow->linewidth,
                              [](double v) { return fmt_f(v, 1); });
    // The number shown is cut, not rounded: 20.7 reads as 20.
    head_slider = add_slider(QStringLiteral("Tamanho da Ponta:"), 5, 60, 55, arrow->mutation,
                             [](double v) { return fmt_f(std::trunc(v) + 0.0, 0); });
    add_caption(QStringLiteral("Estilo da Seta:"), 12, false);
    style_selector = new QComboBox(this);
    style_selector->setEditable(true);
    style_selector->setFont(ui_font(12));
    style_selector->setMinimumHeight(30);
    for (const char* s : ARROW_STYLES) style_selector->addItem(QString::fromUtf8(s));
    // On an editable box this sets the text even when no item matches, so the arrow's own code is
    // shown as stored.
    style_selector->setCurrentText(QString::fromStdString(arrow->arrowstyle));
    add_row(style_selector);

    color_btn = make_button(QStringLiteral("🎨  Mudar Cor"), ButtonLook{QStringLiteral("#34495e"), {}, 34, 6, 11}, this);
    add_row(color_btn, 12, 12);
    std::tie(apply_btn, delete_btn) = add_actions(QStringLiteral("✅  Aplicar"), QStringLiteral("🗑️  Excluir"), 10, 10, 5);

    connect(color_btn, &QPushButton::clicked, this, &ArrowEditor::_choose_color);
    connect(apply_btn, &QPushButton::clicked, this, &ArrowEditor::_apply);
    connect(delete_btn, &QPushButton::clicked, this, &ArrowEditor::_delete);
}

void ArrowEditor::_choose_color() {
    const auto arrow = arrow_.lock();
    if (!arrow || !dialogs_) return;
    // Without a chosen colour the old one stays. Only the data changes here; the canvas shows it
    // once draw_arrow runs for this arrow, for instance through _apply.
    if (const auto c = dialogs_->choose_color("Cor da Seta", arrow->color)) arrow->color = *c;
}

void ArrowEditor::_apply() {
    const auto arrow = arrow_.lock();
    // A successful lock is not enough: another owner may keep an arrow alive after it has left the
    // manager's list, and then its fields stay untouched.
    if (arrow && manager_ && manager_->holds(arrow.get())) {
        arrow->label = label_entry->text().trimmed().toStdString();
        arrow->linewidth = width_slider->value();
        arrow->mutation = head_slider->value();
        // Only the ten codes can be drawn: any other text becomes the default style.
        arrow->arrowstyle = drawable_arrow_style(style_selector->currentText().trimmed().toStdString());
        manager_->apply(*arrow);
    }
    accept();
}

void ArrowEditor::_delete() {
    if (const auto arrow = arrow_.lock(); arrow && manager_) manager_->delete_arrow(*arrow);
    accept();
}

}  // namespace kovra
