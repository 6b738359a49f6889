#pragma once
// Section header and separator line of the panel tabs.
#include <QString>

class QFrame;
class QVBoxLayout;

namespace kovra {

// Appends a dark rounded header with one bold line (icon, two blanks, text) and returns its frame.
QFrame* make_section_header(QVBoxLayout* parent, const QString& text, const QString& color,
                            const QString& icon = {});

// Appends a 1 px separator line.
QFrame* make_separator(QVBoxLayout* parent);

}  // namespace kovra
