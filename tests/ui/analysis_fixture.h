/*
 * Runs the program's workspace in the experimental environment and drives it as a user would. A
 * test queues answers in the scripted dialogs and clicks a real button, then reads the outcome
 * from three places: widget text, the artists on an axes and the list of shown dialogs. The
 * lookups change nothing, so they can be repeated between clicks.
 */
#pragma once
// The experimental workspace for the analysis actions, with helpers to press their buttons and to
// look at what was drawn.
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

struct AnalysisWorkspace : DrawWorkspace {
    const char* environment() const override { return "experimental"; }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void choose(QComboBox* box, const std::string& t) { box->setCurrentText(QString::fromStdString(t)); }
    static std::string label_text(const QLabel* l) { return l->text().toStdString(); }

    // Opens a data file through the Graph tab's button.
    void load_data(const std::string& name) {
        // The answer is queued before the click, because the check right after it expects the file
        // to be open already.
        dialogs.file_answers.push_back(data_path(name));
        click(side().load_data_btn);
        // A failed ASSERT leaves only this helper; the calling test runs on unless it checks for
        // the failure itself.
        ASSERT_EQ(ws()._exp_file, data_path(name));
    }

    std::vector<ShownDialog> of_kind(const std::string& kind) const {
        std::vector<ShownDialog> out;
        for (const auto& d : dialogs.shown)
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    std::shared_ptr<fig::Line2D> line_labelled(const fig::Axes& ax, const std::string& prefix) {
        // rfind with position 0 can match only at the start of the label. The first match in the
        // axes' order wins, and an empty prefix matches the first line.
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
