#include "ui/batch/batch_fit_progress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <string>

#include "ui/dialogs.h"
#include "ui/user_input.h"

namespace kovra {

BatchFitProgress::BatchFitProgress(Dialogs& dialogs, int samples, std::function<void()> on_escape)
    : on_escape_(std::move(on_escape)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
    dialog_ = dialogs.progress("Ajuste em lote", label(samples > 0 ? 1 : 0, samples), samples, "Cancelar");
}

BatchFitProgress::~BatchFitProgress() {
    dialog_.reset();
    QCoreApplication::instance()->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

std::string BatchFitProgress::label(int sample, int total) {
    return "amostra " + std::to_string(sample) + " de " + std::to_string(total);
}

BatchProgress BatchFitProgress::callbacks() {
    BatchProgress p;
    p.on_progress = [this](int done, int total) { step(done, total); };
    p.stop_requested = [this] { return dialog_ && dialog_->was_cancelled(); };
    return p;
}

void BatchFitProgress::step(int done, int total) {
    if (dialog_) {
        dialog_->set_label(label(std::min(done + 1, total), total));
        dialog_->set_value(done);
    }
    // Repaints and the dialog's own buttons; every other input is held off by the filter.
    QCoreApplication::processEvents();
}

bool BatchFitProgress::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool key = is_key_event(type);
    if (!key && !is_pointer_input(type)) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;  // the same input reaches its widget next
    if (key) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress && k->key() == Qt::Key_Escape && !k->isAutoRepeat() && on_escape_) on_escape_();
        // Accepted, so that no shortcut takes the key either.
        event->accept();
        return true;
    }
    // Pointer input reaches only the progress dialog itself (the modal window on top).
    const QWidget* modal = QApplication::activeModalWidget();
    return !(modal && widget->window() == modal);
}

}  // namespace kovra
