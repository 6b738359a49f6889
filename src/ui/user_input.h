#pragma once
// Kinds of user input, for filters that hold input off while work runs.
#include <QEvent>

namespace kovra {

inline bool is_key_event(QEvent::Type t) {
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride ||
           t == QEvent::Shortcut;
}

// Presses, clicks, wheel, context menus, touch and tablet (pointer motion is not among them).
inline bool is_pointer_input(QEvent::Type t) {
    switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace kovra
