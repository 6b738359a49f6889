#pragma once
// Application-wide keyboard shortcuts. An application event filter sees every key before the
// focused widget, in every window and inside modal dialogs too; a QShortcut would be shadowed
// by a modal dialog.
#include <QObject>
#include <functional>
#include <vector>

class QKeyEvent;

namespace kovra {

struct ShortcutBinding {
    int key;                    // Qt::Key_G ...; Qt::Key_Escape for the rebuild key
    bool shift = false;         // Ctrl+Shift+<key>; rows without shift match either case
    std::function<void()> action;
};

class ShortcutFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed again when destroyed.
    explicit ShortcutFilter(std::vector<ShortcutBinding> bindings, QObject* parent = nullptr);

    // The binding that a key event selects, or nullptr. Ctrl is required for letters (Alt and
    // Meta must be up); Shift selects a Shift row when there is one, otherwise it is ignored,
    // so upper- and lower-case letters and Caps Lock make no difference.
    const ShortcutBinding* match(const QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<ShortcutBinding> bindings_;
    const QEvent* last_escape_ = nullptr;
    unsigned long long last_escape_time_ = 0;
};

}  // namespace kovra
