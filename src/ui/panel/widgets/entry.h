#pragma once
// Text controls of the panel: one-line entries and the multi-line text box.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>

namespace kovra {

// One-line entry. The placeholder is grey and shows only while the entry is empty,
// so an entry created with an initial text shows it only after being emptied.
class Entry : public QLineEdit {
    Q_OBJECT
public:
    Entry(const QString& initial, const QString& placeholder, bool monospace, int font_size,
          QWidget* parent = nullptr);
};

// Multi-line text box. Its text, as readers see it, always ends with a line break.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    TextBox(const QString& initial, int height, bool monospace, int font_size, QWidget* parent = nullptr);
    std::string text() const;
};

}  // namespace kovra
