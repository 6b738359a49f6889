#pragma once
// The dialog that edits one text box: its text, font size, rotation, the two opacities and the
// two colours; Apply writes them to the box and its drawing, Delete takes the box away.
#include <QPointer>
#include <memory>

#include "ui/annotations/editor_dialog.h"

class QPlainTextEdit;
class QPushButton;

namespace kovra {

class Dialogs;
class SliderRow;
class TextBoxManager;
struct TextBoxData;

class TextBoxEditor : public EditorDialog {
    Q_OBJECT
public:
    TextBoxEditor(const std::shared_ptr<TextBoxData>& box, TextBoxManager* manager, Dialogs* dialogs,
                  QWidget* parent = nullptr);

    QPlainTextEdit* content_box = nullptr;
    SliderRow* font_size_slider = nullptr;
    SliderRow* rotation_slider = nullptr;
    SliderRow* bg_alpha_slider = nullptr;
    SliderRow* border_alpha_slider = nullptr;
    QPushButton* text_color_btn = nullptr;
    QPushButton* border_color_btn = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* delete_btn = nullptr;

    void _apply();
    void _delete();
    void _choose_text_color();
    void _choose_border_color();

private:
    std::weak_ptr<TextBoxData> box_;
    QPointer<TextBoxManager> manager_;
    Dialogs* dialogs_;
};

}  // namespace kovra
