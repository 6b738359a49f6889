#pragma once
// The dialog that edits one arrow: its label, line width, head size, style and colour; Apply
// draws it again, Delete takes it away.
#include <QPointer>
#include <memory>

#include "ui/annotations/editor_dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kovra {

class ArrowManager;
class Dialogs;
class SliderRow;
struct ArrowData;

class ArrowEditor : public EditorDialog {
    Q_OBJECT
public:
    ArrowEditor(const std::shared_ptr<ArrowData>& arrow, ArrowManager* manager, Dialogs* dialogs,
                QWidget* parent = nullptr);

    QLineEdit* label_entry = nullptr;
    SliderRow* width_slider = nullptr;
    SliderRow* head_slider = nullptr;
    QComboBox* style_selector = nullptr;
    QPushButton* color_btn = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* delete_btn = nullptr;

    void _apply();
    void _delete();
    void _choose_color();

private:
    std::weak_ptr<ArrowData> arrow_;
    QPointer<ArrowManager> manager_;
    Dialogs* dialogs_;
};

}  // namespace kovra
