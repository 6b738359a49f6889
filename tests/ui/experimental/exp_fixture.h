#pragma once
// An experimental workspace shown on the offscreen platform, with a data file loaded into it and
// helpers to click on the canvas the way a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "canvas/figure_canvas.h"
#include "figure/figure.h"
#include "figure/lines.h"
#include "ui/menu_ui.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/plot_ui.h"
#include "ui/scripted_dialogs.h"

namespace kovra::test {

inline std::string data_file(const std::string& name) { return std::string(KOVRA_TEST_DATA) + "/" + name; }

struct ExpWorkspace : testing::Test {
    ScriptedDialogs dialogs;
    std::unique_ptr<MainMenu> window;

    void SetUp() override {
        window = std::make_unique<MainMenu>("experimental", dialogs);
        window->resize(1400, 850);
        window->show();
        QApplication::processEvents();
    }
    PlotUI& ws() { return *window->current_frame; }
    SidebarUI& side() { return *window->sidebar; }
    fig::Figure& figure() { return *ws().figure; }
    fig::FigureCanvas& canvas() { return *ws().canvas; }

    // The file read into the workspace as a successful open does: table, path and column choice.
    void load(const std::string& name) {
        const auto names = ws().exp_engine.load_file(data_file(name));
        ws()._exp_file = data_file(name);
        for (QComboBox* box : {side().col_x_selector, side().col_y_selector}) {
            box->clear();
            for (const auto& n : names) box->addItem(QString::fromStdString(n));
        }
        side().col_x_selector->setCurrentIndex(0);
        side().col_y_selector->setCurrentIndex(names.size() > 1 ? 1 : 0);
    }
    // The raw columns drawn as one curve, standing in for a drawing of the loaded data.
    std::shared_ptr<fig::Axes> plot_loaded() {
        const auto [x, y] = ws().exp_engine.get_data_xy(side().col_x_selector->currentText().toStdString(),
                                                        side().col_y_selector->currentText().toStdString());
        figure().clear();
        auto ax = figure().add_subplot(1, 1, 1);
        ax->plot(x, y);
        ax->set_title("Espectro");
        canvas().draw();
        return ax;
    }
    void click_canvas(QPointF pixel, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&canvas(), button, {}, pixel.toPoint());
        QApplication::processEvents();
    }
    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void set_dark(bool on) { side().dark_mode->setChecked(on); }

    std::vector<std::string> legend_texts(const fig::Axes& ax) {
        std::vector<std::string> out;
        if (auto legend = ax.get_legend())
            for (const auto& t : legend->texts()) out.push_back(t);
        return out;
    }
    const ShownDialog& last() const { return dialogs.shown.back(); }
};

}  // namespace kovra::test
