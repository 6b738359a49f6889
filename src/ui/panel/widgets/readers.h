#pragma once
// Typed readers of panel controls. A null control is one the environment does not offer:
// the reader then gives the caller's fallback.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <string>

#include "ui/panel/widgets/entry.h"
#include "ui/panel/widgets/slider_row.h"

namespace kovra {

inline std::string text(const QLineEdit* w, const std::string& fallback = {}) {
    return w ? w->text().toStdString() : fallback;
}
inline std::string text(const QComboBox* w, const std::string& fallback = {}) {
    return w ? w->currentText().toStdString() : fallback;
}
inline std::string text(const TextBox* w, const std::string& fallback = {}) {
    return w ? w->text() : fallback;
}
inline bool checked(const QCheckBox* w, bool fallback = false) {
    return w ? w->isChecked() : fallback;
}
inline double value(const SliderRow* w, double fallback) {
    return w ? w->value() : fallback;
}

}  // namespace kovra
