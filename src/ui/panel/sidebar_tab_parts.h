#pragma once
// Small layout pieces shared by the Style, Advanced and mosaic builders.
#include <QComboBox>
#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>
#include <string_view>

#include "ui/style/theme.h"

namespace kovra::panel {

// A horizontal line of the page with the panel's side margins.
inline QHBoxLayout* indented_row(QVBoxLayout* page, int left = 8, int right = 8) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, 2, right, 2);
    row->setSpacing(6);
    page->addLayout(row);
    return row;
}

inline QString combo_style() {
    return QStringLiteral(
               "QComboBox { border: 1px solid palette(mid); border-radius: 6px; padding: 3px 8px;"
               " background: palette(base); }"
               "QComboBox:hover { border-color: %1; }"
               "QComboBox::drop-down { border: none; width: 22px; }"
               "QComboBox QAbstractItemView { selection-background-color: %1; selection-color: #ffffff; }")
        .arg(QLatin1String(_ACCENT));
}

inline QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A combo box with the given options and the initial entry selected.
template <class Options>
QComboBox* make_combo(const Options& options, const QString& initial, int font_size = 11, bool editable = false) {
    auto* box = new QComboBox;
    box->setFont(ui_font(font_size));
    box->setStyleSheet(combo_style());
    box->setEditable(editable);
    for (std::string_view o : options) box->addItem(qstr(o));
    box->setMaxVisibleItems(int(options.size()));
    box->setCurrentText(initial);
    return box;
}

}  // namespace kovra::panel
