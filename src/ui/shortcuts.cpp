#include "ui/shortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace kovra {

ShortcutFilter::ShortcutFilter(std::vector<ShortcutBinding> bindings, QObject* parent)
    : QObject(parent), bindings_(std::move(bindings)) {
    QCoreApplication::instance()->installEventFilter(this);
}

const ShortcutBinding* ShortcutFilter::match(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) return nullptr;

    const int key = event.key();
    if (key == Qt::Key_Escape) {
        if (ctrl) return nullptr;
        for (const auto& b : bindings_)
            if (b.key == Qt::Key_Escape) return &b;
        return nullptr;
    }
    if (!ctrl) return nullptr;
    const ShortcutBinding* plain = nullptr;
    for (const auto& b : bindings_) {
        if (b.key != key) continue;
        if (b.shift && shift) return &b;
        if (!b.shift && !plain) plain = &b;
    }
    return plain;
}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    if (!watched->isWidgetType()) return false;  // the same key also passes through its QWindow
    auto* key_event = static_cast<QKeyEvent*>(event);
    const ShortcutBinding* binding = match(*key_event);
    if (!binding) return false;

    if (binding->key == Qt::Key_Escape) {
        // Escape also reaches the widget, so an open dialog closes as usual; the rebuild
        // itself is queued until that dialog has ended.
        // A key event ignored by a child is offered to its parents: act on it once.
        const bool seen = event == last_escape_ && key_event->timestamp() == last_escape_time_;
        if (type == QEvent::KeyPress && !key_event->isAutoRepeat() && !seen) {
            last_escape_ = event;
            last_escape_time_ = key_event->timestamp();
            binding->action();
        }
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so no widget shortcut (select all, toolbar actions) takes it first.
        event->accept();
        return true;
    }
    const auto action = binding->action;  // the action may rebind and destroy this filter
    action();
    return true;
}

}  // namespace kovra
