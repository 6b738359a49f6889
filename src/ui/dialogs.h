#pragma once
// Every dialog of the program goes through this seam, so actions run headless in tests.
// All dialogs are modal. While one is open the UI counts as busy (BusyScope): a rebuild asked
// for meanwhile waits, and code resuming after a dialog still finds its workspace alive.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kovra {

// One entry of a file dialog's type menu, e.g. {"Projeto KOVRA", "*.kvr"}.
struct FileType {
    std::string description;
    std::string patterns;  // blank-separated globs
};

// A modal progress dialog; the window repaints but takes no other input while it is shown.
class ProgressDialog {
public:
    virtual ~ProgressDialog() = default;
    virtual void set_value(int value) = 0;
    virtual void set_label(const std::string& text) = 0;
    // True once the user has pressed Cancel (never for a dialog without one).
    virtual bool was_cancelled() const = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual std::optional<std::string> open_file(const std::string& title, const std::vector<FileType>& types) = 0;
    // Empty when cancelled.
    virtual std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>& types) = 0;
    // `default_extension` (e.g. ".kvr") is appended when the chosen name has none.
    virtual std::optional<std::string> save_file(const std::string& title, const std::vector<FileType>& types,
                                                 const std::string& default_extension,
                                                 const std::string& initial_name = {}) = 0;
    // "#rrggbb", or nothing when cancelled.
    virtual std::optional<std::string> choose_color(const std::string& title, const std::string& initial) = 0;

    virtual void info(const std::string& title, const std::string& text) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;

    // `cancel_text` empty: no Cancel button.
    virtual std::unique_ptr<ProgressDialog> progress(const std::string& title, const std::string& label,
                                                     int maximum, const std::string& cancel_text = {}) = 0;
};

// The dialogs users see, kept above `parent` (the main window; may change on rebuild).
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }

    std::optional<std::string> open_file(const std::string& title, const std::vector<FileType>& types) override;
    std::vector<std::string> open_files(const std::string& title, const std::vector<FileType>& types) override;
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileType>& types,
                                         const std::string& default_extension,
                                         const std::string& initial_name) override;
    std::optional<std::string> choose_color(const std::string& title, const std::string& initial) override;
    void info(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    std::unique_ptr<ProgressDialog> progress(const std::string& title, const std::string& label,
                                             int maximum, const std::string& cancel_text = {}) override;

private:
    QWidget* parent_;
};

// The type menu as a Qt filter string: "Projeto KOVRA (*.kvr);;Todos (*.*)".
std::string file_filter(const std::vector<FileType>& types);

// Appends `default_extension` when `path`'s file name has no extension.
std::string with_default_extension(const std::string& path, const std::string& default_extension);

}  // namespace kovra
