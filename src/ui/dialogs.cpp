/*
 * Implements the program's dialogs with Qt's own file, colour, message and progress windows,
 * converting between std::string and QString at the border. Each call holds a BusyScope while its
 * window is open, so work that waits for an idle UI starts only after the window is gone. The file
 * and colour pickers turn a cancelled choice into an empty result, and a save path also passes
 * through the default-extension rule. The progress dialog outlives the call that makes it: its
 * owner updates it, polls it for Cancel and closes it by destroying it.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include "ui/busy.h"

namespace kovra {

std::string file_filter(const std::vector<FileType>& types) {
    std::string out;
    for (const auto& t : types) {
        // The separator goes before every entry but the first, so the string neither starts nor
        // ends with it.
        if (!out.empty()) out += ";;";
        out += t.description + " (" + t.patterns + ")";
    }
    return out;
}

std::string with_default_extension(const std::string& path, const std::string& default_extension) {
    if (path.empty() || default_extension.empty()) return path;
    const QFileInfo info(QString::fromStdString(path));
    // Any suffix counts, not just the default one: "dados.txt" stays as it is with ".kvr", while
    // "dados" becomes "dados.kvr".
    if (!info.suffix().isEmpty()) return path;
    // Accepts the extension with or without its dot; "kvr" and ".kvr" give the same name.
    const std::string ext = default_extension.front() == '.' ? default_extension : "." + default_extension;
    return path + ext;
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

void message(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text) {
    // Declared before the box, so it is destroyed after it and the UI turns idle only once the box
    // is gone.
    BusyScope busy;
    QMessageBox box(icon, q(title), q(text), QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Holds the busy mark and one wait cursor from construction to destruction.
class QtProgress : public ProgressDialog {
public:
    QtProgress(QWidget* parent, const std::string& title, const std::string& label, int maximum,
               const std::string& cancel_text)
        : dialog_(new QProgressDialog(q(label), q(cancel_text), 0, std::max(0, maximum), parent)) {
        dialog_->setWindowTitle(q(title));
        dialog_->setWindowModality(Qt::ApplicationModal);
        // Reaching the maximum does not hide the dialog; it stays until its owner destroys it.
        dialog_->setAutoClose(false);
        if (maximum <= 0 && !cancel_text.empty()) {
            // A busy indicator for work of unknown length: its caller decided when to show it.
            dialog_->setAutoReset(false);
            dialog_->setMinimumWidth(320);
            dialog_->setMinimumDuration(0);
            dialog_->show();
        } else {
            // Short work finishes within 400 ms without a dialog flashing up. Setting the value 0
            // starts that clock.
            dialog_->setMinimumDuration(400);
            dialog_->setValue(0);
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~QtProgress() override {
        // Override cursors form a stack, so this removes just the one pushed by the constructor
        // and a caller's own wait cursor stays.
        QApplication::restoreOverrideCursor();
        delete dialog_.data();
    }
    void set_value(int value) override {
        if (dialog_) dialog_->setValue(value);
    }
    void set_label(const std::string& text) override {
        if (dialog_) dialog_->setLabelText(q(text));
    }
    bool was_cancelled() const override { return dialog_ && dialog_->wasCanceled(); }

private:
    // Declared first and so destroyed last: the UI becomes idle only after the destructor body has
    // deleted the dialog.
    BusyScope busy_;
    // Becomes null if Qt deletes the dialog together with its parent; the methods then do nothing,
    // and the destructor deletes a null pointer, which is harmless.
    QPointer<QProgressDialog> dialog_;
};

}  // namespace

std::optional<std::string> QtDialogs::open_file(const std::string& title, const std::vector<FileType>& types) {
    BusyScope busy;
    const QString path = QFileDialog::getOpenFileName(parent_, q(title), QString(), q(file_filter(types)));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::vector<std::string> QtDialogs::open_files(const std::string& title, const std::vector<FileType>& types) {
    BusyScope busy;
    std::vector<std::string> out;
    for (const QString& p : QFileDialog::getOpenFileNames(parent_, q(title), QString(), q(file_filter(types))))
        out.push_back(p.toStdString());
    return out;
}

std::optional<std::string> QtDialogs::save_file(const std::string& title, const std::vector<FileType>& types,
                                                const std::string& default_extension,
                                                const std::string& initial_name) {
    BusyScope busy;
    const QString path =
        QFileDialog::getSaveFileName(parent_, q(title), q(initial_name), q(file_filter(types)));
    if (path.isEmpty()) return std::nullopt;
    return with_default_extension(path.toStdString(), default_extension);
}

std::optional<std::string> QtDialogs::choose_color(const std::string& title, const std::string& initial) {
    BusyScope busy;
    const QColor start(q(initial));
    // A start text that is not a colour opens the picker on white.
    const QColor c = QColorDialog::getColor(start.isValid() ? start : QColor(Qt::white), parent_, q(title));
    if (!c.isValid()) return std::nullopt;
    return c.name(QColor::HexRgb).toStdString();
}

void QtDialogs::info(const std::string& title, const std::string& text) {
    message(parent_, QMessageBox::Information, title, text);
}
void QtDialogs::warning(const std::string& title, const std::string& text) {
    message(parent_, QMessageBox::Warning, title, text);
}
void QtDialogs::error(const std::string& title, const std::string& text) {
    message(parent_, QMessageBox::Critical, title, text);
}

std::unique_ptr<ProgressDialog> QtDialogs::progress(const std::string& title, const std::string& label, int maximum,
                                                    const std::string& cancel_text) {
    return std::make_unique<QtProgress>(parent_, title, label, maximum, cancel_text);
}

}  // namespace kovra
