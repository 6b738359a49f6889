// The "Avançado" tab of the control panel: 3D controls, cross sections and their count label.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTextDocumentFragment>

#include <memory>

#include "ui/panel/sidebar_ui.h"

using namespace kovra;

namespace {

// Builds the control panel without a parent window, once per environment, and reads its advanced
// tab through the panel's public pointers. The 3D controls must exist in both environments, with
// fixed ranges and starting values. The cross-section controls belong to the theoretical one, and
// their pointers are null in the other. The last test moves the cut slider by hand and by program
// and expects the count label to follow.
std::unique_ptr<SidebarUI> make_panel(const char* mode) { return std::make_unique<SidebarUI>(nullptr, mode); }

std::vector<QString> headers(const QWidget* page) {
    std::vector<QString> out;
    // Section headers are found by object name. Their text is HTML, so it goes through a document
    // fragment to leave the plain words for comparison.
    for (auto* label : page->findChildren<QLabel*>(QStringLiteral("sectionHeaderText")))
        out.push_back(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    return out;
}

}  // namespace

TEST(AdvancedTab, ThreeDControlsInBothEnvironments) {
    for (const char* mode : {"theoretical", "experimental"}) {
        SCOPED_TRACE(mode);
        auto s = make_panel(mode);
        ASSERT_NE(s->axis_3d_style, nullptr);
        ASSERT_EQ(s->axis_3d_style->count(), 3);
        EXPECT_EQ(s->axis_3d_style->itemText(0), "Cubo Completo");
        EXPECT_EQ(s->axis_3d_style->itemText(1), "Estética Wigner");
        EXPECT_EQ(s->axis_3d_style->itemText(2), "Invisível");
        EXPECT_EQ(text(s->axis_3d_style), "Cubo Completo");

        // Each row gives range, number of steps, start value and shown label. The step follows
        // from range and count: (400 - 50) / 70 = 5 points, 1 / 20 = 0.05 and 360 / 360 = 1
        // degree.
        const struct {
            SliderRow* row;
            double from, to;
            int steps;
            double value;
            const char* label;
        } rows[] = {{s->resolution_slider, 50, 400, 70, 200, "200 pts"},
                    {s->alpha_slider, 0, 1, 20, 0.9, "0.90"},
                    {s->alpha_floor_slider, 0, 1, 20, 0.85, "0.85"},
                    {s->azim_slider, -180, 180, 360, 180, "180°"},  // 250 is held at the upper end
                    {s->elev_slider, -90, 90, 180, 30, "30°"}};
        for (const auto& r : rows) {
            ASSERT_NE(r.row, nullptr);
            // Being created is not enough: the slider must also sit somewhere inside the advanced
            // tab.
            EXPECT_TRUE(s->_tab_advanced->isAncestorOf(r.row));
            EXPECT_DOUBLE_EQ(r.row->from(), r.from);
            EXPECT_DOUBLE_EQ(r.row->to(), r.to);
            EXPECT_EQ(r.row->steps(), r.steps);
            // A small tolerance, because multiples of 0.05 such as 0.85 have no exact binary form
            // and the slider may reach them by arithmetic.
            EXPECT_NEAR(r.row->value(), r.value, 1e-12);
            EXPECT_EQ(r.row->value_label()->text(), r.label);
        }
    }
}

TEST(AdvancedTab, CrossSectionsOnlyInTheTheoreticalEnvironment) {
    auto exp = make_panel("experimental");
    EXPECT_EQ(headers(exp->_tab_advanced), std::vector<QString>{"🔷  Controles 3D"});
    // Controls left out of an environment are null pointers, not hidden widgets, so code shared by
    // both environments must test them before use.
    EXPECT_EQ(exp->show_cross_sections, nullptr);
    EXPECT_EQ(exp->cross_section_count, nullptr);
    EXPECT_EQ(exp->_cross_lbl, nullptr);
    EXPECT_EQ(exp->cross_positions, nullptr);
    EXPECT_EQ(exp->show_floor_map, nullptr);
    EXPECT_EQ(exp->quick_2d_btn, nullptr);

    auto s = make_panel("theoretical");
    EXPECT_EQ(headers(s->_tab_advanced), (std::vector<QString>{"🔷  Controles 3D", "✂  Cortes Transversais (3D)"}));
    ASSERT_NE(s->show_cross_sections, nullptr);
    EXPECT_EQ(s->show_cross_sections->text(), "Ativar Cortes Transversais");
    EXPECT_FALSE(s->show_cross_sections->isChecked());
    ASSERT_NE(s->cross_positions, nullptr);
    EXPECT_EQ(text(s->cross_positions), "20, 50, 80");
    EXPECT_EQ(s->cross_positions->placeholderText(), "Ex: 20, 50, 80");
    ASSERT_NE(s->show_floor_map, nullptr);
    EXPECT_EQ(s->show_floor_map->text(), "Projetar distribuição no piso");
    EXPECT_TRUE(s->show_floor_map->isChecked());
    ASSERT_NE(s->quick_2d_btn, nullptr);
    EXPECT_EQ(s->quick_2d_btn->text(), "🗺  Converter 3D → Mapa 2D");
    EXPECT_EQ(s->quick_2d_btn->height(), 34);
}

TEST(AdvancedTab, CutCountLabelFollowsTheSlider) {
    auto s = make_panel("theoretical");
    ASSERT_NE(s->cross_section_count, nullptr);
    ASSERT_NE(s->_cross_lbl, nullptr);
    EXPECT_EQ(s->cross_section_count->caption_label()->text(), "Nº de cortes:");
    EXPECT_EQ(s->_cross_lbl->text(), "3");
    EXPECT_EQ(s->_cross_lbl->width(), 30);
    EXPECT_DOUBLE_EQ(value(s->cross_section_count, 0), 3.0);

    // Moved by the user to either end.
    QSlider* knob = s->cross_section_count->slider();
    // Goes through the inner QSlider, as a drag would, and asks it for its own limits, so the test
    // need not know how positions map to cut counts.
    knob->setValue(knob->minimum());
    EXPECT_EQ(s->_cross_lbl->text(), "1");
    knob->setValue(knob->maximum());
    EXPECT_EQ(s->_cross_lbl->text(), "5");
    // Set from outside (a project file), also between positions and beyond an end.
    const struct {
        double set;
        const char* label;
    } cases[] = {{2.0, "2"}, {3.4, "3"}, {3.6, "4"}, {-7.0, "1"}, {42.0, "5"}};
    for (const auto& c : cases) {
        // The value snaps to the nearest whole count and is held within 1 to 5 before the label is
        // written: 3.4 gives 3, 3.6 gives 4, -7 gives 1 and 42 gives 5.
        s->cross_section_count->set_value(c.set);
        EXPECT_EQ(s->_cross_lbl->text(), c.label) << c.set;
    }
}
