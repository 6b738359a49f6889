#pragma once
// An experimental workspace on the offscreen platform for the analysis actions, with helpers to
// press their buttons and to look at what was drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/draw_fixture.h"
#include "ui/scripted_dialogs.h"

namespace kovra::test {

inline std::string data_path(const std::string& name) { return std::string(KOVRA_TEST_DATA) + "/" + name; }

struct AnalysisWorkspace : ::testing::Test {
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

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void choose(QComboBox* box, const std::string& t) { box->setCurrentText(QString::fromStdString(t)); }
    static void set(QLineEdit* entry, const std::string& t) { entry->setText(QString::fromStdString(t)); }
    static std::string label_text(const QLabel* l) { return l->text().toStdString(); }

    // The loaded data file, as opening it in the Graph tab leaves it.
    void load_data(const std::string& name) {
        const auto names = ws().exp_engine.load_file(data_path(name));
        ws()._exp_file = data_path(name);
        for (QComboBox* box : {side().col_x_selector, side().col_y_selector}) {
            box->clear();
            for (const auto& n : names) box->addItem(QString::fromStdString(n));
        }
        side().col_y_selector->setCurrentIndex(names.size() > 1 ? 1 : 0);
    }

    std::vector<ShownDialog> of_kind(const std::string& kind) const {
        std::vector<ShownDialog> out;
        for (const auto& d : dialogs.shown)
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    std::shared_ptr<fig::Line2D> line_labelled(const fig::Axes& ax, const std::string& prefix) {
        for (const auto& l : ax.lines())
            if (l->label().rfind(prefix, 0) == 0) return l;
        return nullptr;
    }
    static std::vector<std::shared_ptr<fig::Artist>> of_kind(const fig::Axes& ax, fig::ArtistKind kind) {
        std::vector<std::shared_ptr<fig::Artist>> out;
        for (const auto& a : ax.artists())
            if (a->kind() == kind) out.push_back(a);
        return out;
    }
    static std::vector<std::string> legend_texts(const fig::Axes& ax) {
        return ax.get_legend() ? ax.get_legend()->texts() : std::vector<std::string>{};
    }
};

}  // namespace kovra::test
