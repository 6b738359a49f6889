/*
 * Shows one text box's values in widgets and writes them back through the manager. Text, size,
 * rotation and opacities are copied to the box only by _apply, whereas a chosen colour goes into
 * the box at once. The box is held weakly and the manager through a QPointer, so each action first
 * checks that they still exist. Both action buttons close the dialog, whether or not there was
 * anything left to change.
 */
#include "ui/annotations/text_box_editor.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

#include "core/numerics/text_format.h"
#include "ui/annotations/text_manager.h"
#include "ui/dialogs.h"
#include "ui/panel/widgets/button.h"
#include "ui/panel/widgets/slider_row.h"
#include "ui/style/theme.h"

namespace kovra {

namespace {

// Cuts the fraction, so 12.9 is shown as 12, in line with the truncation of the font size in
// _apply. Adding 0.0 turns a negative zero into a plain one.
std::string whole(double v) { return fmt_f(std::trunc(v) + 0.0, 0); }

// Blanks and line ends off both ends.
std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

// The box must not be null, as its fields are read here to set up the widgets; the manager's
// open_editor checks this through holds.
TextBoxEditor::TextBoxEditor(const std::shared_ptr<TextBoxData>& box, TextBoxManager* manager, Dialogs* dialogs,
                             QWidget* parent)
    : EditorDialog(parent, QStringLiteral("Editar Caixa de Texto"), 480, 600, false),
      box_(box),
      manager_(manager),
      dialogs_(dialogs) {
    add_heading(QStringLiteral("✏️"), QStringLiteral("Editor de Caixa de Texto"), 20, 10);
    add_caption(QStringLiteral("Conteúdo:"), 13, true);
    content_box = new QPlainTextEdit(QString::fromStdString(box->content), this);
    content_box->setFont(mono_font(13));
    content_box->setFixedHeight(80);
    add_row(content_box);

    font_size_slider = add_slider(QStringLiteral("Tamanho da Fonte:"), 6, 40, 34, box->fontsize, whole);
    rotation_slider = add_slider(QStringLiteral("Rotação (°):"), 0, 360, 360, box->rotation, whole);
    const auto two_decimals = [](double v) { return fmt_f(v, 2); };
    bg_alpha_slider = add_slider(QStringLiteral("Opacidade do Fundo (0 = transparente):"), 0.0, 1.0, 20, box->bg_alpha,
                                 two_decimals);
    border_alpha_slider = add_slider(QStringLiteral("Opacidade da Borda (0 = sem borda):"), 0.0, 1.0, 20,
                                     box->border_alpha, two_decimals);

    const ButtonLook chooser{QStringLiteral("#34495e"), {}, 34, 6, 11};
    text_color_btn = make_button(QStringLiteral("🎨  Cor do Texto"), chooser, this);
    border_color_btn = make_button(QStringLiteral("🖊️  Cor da Borda"), chooser, this);
    text_color_btn->setFixedWidth(200);
    border_color_btn->setFixedWidth(200);
    auto* colours = new QHBoxLayout;
    colours->setContentsMargins(0, 0, 0, 0);
    colours->addStretch(1);
    colours->addWidget(text_color_btn);
    colours->addSpacing(10);
    colours->addWidget(border_color_btn);
    colours->addStretch(1);
    add_row_layout(colours, 10, 10);

    std::tie(apply_btn, delete_btn) = add_actions(QStringLiteral("✅  Aplicar"), QStringLiteral("🗑️  Excluir Caixa"),
                                                  20, 20, 10);

    connect(text_color_btn, &QPushButton::clicked, this, &TextBoxEditor::_choose_text_color);
    connect(border_color_btn, &QPushButton::clicked, this, &TextBoxEditor::_choose_border_color);
    connect(apply_btn, &QPushButton::clicked, this, &TextBoxEditor::_apply);
    connect(delete_btn, &QPushButton::clicked, this, &TextBoxEditor::_delete);
}

void TextBoxEditor::_choose_text_color() {
    const auto box = box_.lock();
    if (!box || !dialogs_) return;
    // The new colour is stored in the box right away, but its drawing changes only when the
    // manager next applies or draws the box.
    if (const auto c = dialogs_->choose_color("Cor do Texto", box->text_color)) box->text_color = *c;
}

void TextBoxEditor::_choose_border_color() {
    const auto box = box_.lock();
    if (!box || !dialogs_) return;
    if (const auto c = dialogs_->choose_color("Cor da Borda", box->border_color)) box->border_color = *c;
}

void TextBoxEditor::_apply() {
    const auto box = box_.lock();
    // A box may outlive its place in the list while another owner keeps it, so being alive is not
    // enough; holds is asked before any field is written.
    if (box && manager_ && manager_->holds(box.get())) {
        box->content = trimmed(content_box->toPlainText());
        // The size is stored as a whole number, while the rotation and the opacities keep the
        // slider's value as it is.
        box->fontsize = static_cast<int>(std::trunc(font_size_slider->value()));
        box->rotation = rotation_slider->value();
        box->bg_alpha = bg_alpha_slider->value();
        box->border_alpha = border_alpha_slider->value();
        manager_->apply(*box);
    }
    accept();
}

void TextBoxEditor::_delete() {
    // The locked pointer keeps the box alive during the call, even after the manager has erased
    // its own entry.
    if (const auto box = box_.lock(); box && manager_) manager_->delete_box(*box);
    accept();
}

}  // namespace kovra
