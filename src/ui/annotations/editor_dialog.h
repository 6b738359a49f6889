#pragma once
// The frame shared by the annotation editors: a fixed-size dialog that takes all input of the
// application while open, without a nested event loop (it may be opened from inside a canvas
// handler, and the other listeners of that press still run), counting the UI busy until it ends.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "ui/busy.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kovra {

class SliderRow;

class EditorDialog : public QDialog {
    Q_OBJECT
public:
    // `above_all`: kept above every other window; otherwise above `parent` (the main window).
    EditorDialog(QWidget* parent, const QString& title, int width, int height, bool above_all);

    // Shows the dialog application-modal and returns at once; it deletes itself when closed.
    void open_modal();

    void done(int result) override;

protected:
    QVBoxLayout* body() const { return body_; }
    // Rows of the layout, each with its own space above and below and `side` pixels left and right.
    QLabel* add_heading(const QString& icon, const QString& text, int above, int below);
    QLabel* add_caption(const QString& text, int size, bool bold, int above = 5, int below = 5);
    // A slider row with its caption at the left and its value at the right ('Segoe UI' 12, value bold blue).
    SliderRow* add_slider(const QString& caption, double from, double to, int steps, double value,
                          std::function<std::string(double)> format);
    // Two buttons side by side, equal width: the green apply and the red delete button.
    std::pair<QPushButton*, QPushButton*> add_actions(const QString& apply, const QString& remove, int above,
                                                      int below, int gap);
    // Places `widget` with the dialog's side margins and the given space above and below.
    void add_row(QWidget* widget, int above = 5, int below = 5);
    void add_row_layout(QLayout* layout, int above = 5, int below = 5);

    int side_ = 20;

private:
    QVBoxLayout* body_ = nullptr;
    std::optional<BusyScope> busy_;
};

// Closes the editor still held in `slot` (one at a time), then shows `next` there.
template <class D>
D* open_in(QPointer<D>& slot, D* next) {
    if (slot) slot->close();
    slot = next;
    next->open_modal();
    return next;
}

}  // namespace kovra
