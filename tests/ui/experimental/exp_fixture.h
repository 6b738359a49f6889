#pragma once
// The experimental window with a data file opened through its button, and helpers to click on
// the canvas the way a user would.
#include <QComboBox>

#include <string>

#include "figure/legend.h"
#include "figure/lines.h"
#include "ui/draw_fixture.h"

namespace kovra::test {

struct ExpTools : DrawWorkspace {
    const char* environment() const override { return "experimental"; }
    fig::FigureCanvas& canvas() { return *ws().canvas; }

    // Opens a file of tests/data through "Abrir Arquivo de Dados".
    void load(const std::string& name) {
        dialogs.file_answers.push_back(std::string(KOVRA_TEST_DATA) + "/" + name);
        press(side().load_data_btn);
        ASSERT_FALSE(ws()._exp_file.empty()) << (dialogs.shown.empty() ? "" : dialogs.shown.back().text);
    }
    // Generate with the panel's settings; the drawing's axes.
    std::shared_ptr<fig::Axes> generate_view() {
        generate();
        return figure().axes().empty() ? nullptr : figure().axes().front();
    }
    void click_canvas(QPointF pixel, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&canvas(), button, {}, pixel.toPoint());
        QApplication::processEvents();
    }
    static void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void set_dark(bool on) { side().dark_mode->setChecked(on); }

    static std::vector<std::string> legend_texts(const fig::Axes& ax) {
        auto legend = ax.get_legend();
        return legend ? legend->texts() : std::vector<std::string>{};
    }
    const ShownDialog& last() const { return dialogs.shown.back(); }
};

}  // namespace kovra::test
