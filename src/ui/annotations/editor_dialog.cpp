/*
 * Sets up the editor window, stacks its rows in one vertical layout and holds the busy scope from
 * open_modal() until done(). The constructor leaves the layout empty; a derived class fills it
 * from top to bottom, so the order of the add calls is the order on screen. Rows pass through
 * add_row_layout, which gives them their margins. add_actions belongs last, because it puts a
 * stretch in front of its buttons.
 */
#include "ui/annotations/editor_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/panel/widgets/button.h"
#include "ui/panel/widgets/slider_row.h"
#include "ui/style/theme.h"

namespace kovra {

EditorDialog::EditorDialog(QWidget* parent, const QString& title, int width, int height, bool above_all)
    : QDialog(parent) {
    setWindowTitle(title);
    setFixedSize(width, height);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    // The dialog must therefore be created with new and be watched through a QPointer, as open_in
    // does.
    setAttribute(Qt::WA_DeleteOnClose);
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (above_all) flags |= Qt::WindowStaysOnTopHint;
    // Replaces the whole set of flags, so title bar buttons not named above are left out. It comes
    // before show() because changing flags hides a visible window.
    setWindowFlags(flags);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
}

void EditorDialog::open_modal() {
    // Calling this again on an open dialog keeps the one scope it already has.
    if (!busy_) busy_.emplace();
    show();
    raise();
    activateWindow();
}

void EditorDialog::done(int result) {
    // Deletion on close is left to the event loop, so the members can still be used after this
    // call.
    QDialog::done(result);
    busy_.reset();  // after closing: a rebuild waiting for it may now run
}

// The body has no margins or spacing of its own, so the gap between two rows is the space below
// one plus the space above the next: 5 + 5 = 10 with the defaults.
void EditorDialog::add_row_layout(QLayout* layout, int above, int below) {
    auto* holder = new QVBoxLayout;
    holder->setContentsMargins(side_, above, side_, below);
    holder->addLayout(layout);
    body_->addLayout(holder);
}

void EditorDialog::add_row(QWidget* widget, int above, int below) {
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(widget);
    // In a dialog 420 wide, margins of 20 leave 380 pixels; a field fixed at 340 leaves 40 to the
    // stretch. Widgets with no maximum width fill the row.
    if (widget->maximumWidth() < QWIDGETSIZE_MAX) holder->addStretch(1);  // fixed widths sit at the left
    add_row_layout(holder, above, below);
}

QLabel* EditorDialog::add_heading(const QString& icon, const QString& text, int above, int below) {
    auto* label = new QLabel(emoji_caption(icon, text), this);
    label->setTextFormat(Qt::RichText);
    label->setFont(ui_font(18, true));
    label->setAlignment(Qt::AlignCenter);
    add_row(label, above, below);
    return label;
}

QLabel* EditorDialog::add_caption(const QString& text, int size, bool bold, int above, int below) {
    auto* label = new QLabel(text, this);
    label->setFont(ui_font(size, bold));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    add_row(label, above, below);
    return label;
}

SliderRow* EditorDialog::add_slider(const QString& caption, double from, double to, int steps, double value,
                                    std::function<std::string(double)> format) {
    auto* row = new SliderRow(caption, from, to, steps, value, {}, std::move(format), this);
    row->caption_label()->setFont(ui_font(12));
    row->value_label()->setFont(ui_font(12, true));
    // A fixed width keeps the slider from changing length as the number gains or loses digits.
    row->value_label()->setFixedWidth(70);
    row->layout()->setContentsMargins(0, 0, 0, 0);  // flush with the captions above and below
    add_row(row, 5, 5);
    return row;
}

std::pair<QPushButton*, QPushButton*> EditorDialog::add_actions(const QString& apply, const QString& remove, int above,
                                                                int below, int gap) {
    auto* ok = make_button(apply, ButtonLook{QStringLiteral("#27ae60"), QStringLiteral("#2ecc71"), 38, 8, 12}, this);
    auto* del = make_button(remove, ButtonLook{QStringLiteral("#e74c3c"), QStringLiteral("#c0392b"), 38, 8, 12}, this);
    // The actions sit at the foot of the fixed-size dialog.
    body_->addStretch(1);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(gap);
    // Equal stretch factors share what the margins and gap leave: with a width of 420 and a gap of
    // 5, that is 420 - 40 - 5 = 375 pixels for the two.
    line->addWidget(ok, 1);
    line->addWidget(del, 1);
    add_row_layout(line, above, below);
    return {ok, del};
}

}  // namespace kovra
