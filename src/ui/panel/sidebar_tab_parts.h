#pragma once
// Small layout pieces shared by the Style, Advanced and mosaic builders.
#include <QComboBox>
#include <QHBoxLayout>
#include <QStyledItemDelegate>
#include <QString>
#include <QVBoxLayout>
#include <string_view>

#include "ui/panel/widgets/wheel_guard.h"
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
               "QComboBox QAbstractItemView { border: 1px solid palette(mid); background: palette(base);"
               " color: palette(text); outline: none; }"
               "QComboBox QAbstractItemView::item { min-height: 22px; padding-left: 6px; background: palette(base);"
               " color: palette(text); }"
               "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover"
               " { background: %1; color: #ffffff; padding-left: 6px; }")
        .arg(QLatin1String(_ACCENT));
}

// The panel's look and wheel rule of a combo box. Its popup rows are drawn as item-view rows,
// which take the highlight from the style sheet; the menu-like rows of the default delegate
// ignore it and show the row under the pointer as a bare bar.
inline void style_combo(QComboBox* box) {
    box->setStyleSheet(combo_style());
    box->setItemDelegate(new QStyledItemDelegate(box));
    guard_wheel(box);
}

inline QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A combo box with the given options and the initial entry selected.
template <class Options>
QComboBox* make_combo(const Options& options, const QString& initial, int font_size = 11, bool editable = false) {
    auto* box = new QComboBox;
    box->setFont(ui_font(font_size));
    box->setEditable(editable);
    style_combo(box);
    for (std::string_view o : options) box->addItem(qstr(o));
    box->setMaxVisibleItems(int(options.size()));
    // An editable box would only show a listed initial entry in its line without selecting it,
    // so that the next step (arrow key, wheel) would land on the same entry again.
    if (const int i = box->findText(initial); i >= 0) box->setCurrentIndex(i);
    else box->setCurrentText(initial);
    return box;
}

}  // namespace kovra::panel
