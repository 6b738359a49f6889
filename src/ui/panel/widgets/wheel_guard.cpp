#include "ui/panel/widgets/wheel_guard.h"

#include <QEvent>
#include <QWidget>

namespace kovra {

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const auto* w = static_cast<QWidget*>(watched);
        if (w->hasFocus()) return false;
        // Filtered and ignored: the application hands the turn on to the parent widgets.
        event->ignore();
        return true;
    }
};

}  // namespace

void guard_wheel(QWidget* w) {
    if (!w) return;
    w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(new WheelGuard(w));
}

}  // namespace kovra
