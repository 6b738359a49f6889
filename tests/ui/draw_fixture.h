#pragma once
// A workspace shown on the offscreen platform (theoretical unless a fixture names the other
// environment), with helpers to set controls the way a user would and to look at what was drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "canvas/figure_canvas.h"
#include "figure/figure.h"
#include "ui/scripted_dialogs.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra::test {

struct DrawWorkspace : testing::Test {
    // Declared before the window, which is given a reference to it. Members are destroyed in
    // reverse order, so the window goes first and can still reach its dialogs while closing.
    ScriptedDialogs dialogs;
    std::unique_ptr<MainMenu> window;

    // The environment the window opens.
    virtual const char* environment() const { return "theoretical"; }
    void SetUp() override {
        window = std::make_unique<MainMenu>(environment(), dialogs);
        window->resize(1400, 850);
        window->show();
        QApplication::processEvents();
    }
    PlotUI& ws() { return *window->current_frame; }
    SidebarUI& side() { return *window->sidebar; }
    fig::Figure& figure() { return *ws().figure; }
    const std::vector<std::shared_ptr<fig::Axes>>& axes() { return figure().axes(); }

    static void set(QLineEdit* entry, const std::string& t) { entry->setText(QString::fromStdString(t)); }
    static void set(TextBox* box, const std::string& t) { box->setPlainText(QString::fromStdString(t)); }
    void graph(const std::string& type) {
        const int i = side().graph_type->findText(QString::fromStdString(type));
        // findText returns -1 for an unknown type. The assertion leaves this helper only, so the
        // test continues with the old type selected.
        ASSERT_GE(i, 0) << type;
        side().graph_type->setCurrentIndex(i);
    }
    void ranges(const std::string& x0, const std::string& x1, const std::string& y0, const std::string& y1) {
        set(side().xmin, x0);
        set(side().xmax, x1);
        set(side().ymin, y0);
        set(side().ymax, y1);
    }
    // Presses Generate as a user would.
    void generate() { QTest::mouseClick(side().plot_button, Qt::LeftButton); }

    // Counts since the start of the test, not since the last draw, so a second failure with the
    // same title gives 2.
    int errors_titled(const std::string& title) const {
        int n = 0;
        for (const auto& d : dialogs.shown) n += d.kind == "error" && d.title == title;
        return n;
    }
    std::string last_text() const { return dialogs.shown.empty() ? std::string() : dialogs.shown.back().text; }
};

// Texts drawn inside an axes (titles and labels excluded).
inline std::vector<std::string> texts_of(const fig::Axes& ax) {
    std::vector<std::string> out;
    for (const auto& t : ax.texts()) out.push_back(t->text());
    return out;
}

}  // namespace kovra::test
