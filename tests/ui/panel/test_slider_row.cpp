// Slider rows: fixed steps, nearest position, held ends, and a label that shows the held value.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <clocale>
#include <cmath>
#include <string>

#include "core/numerics/text_format.h"
#include "ui/panel/sidebar_ui.h"

using namespace kovra;

TEST(SliderRow, HoldsNearestPositionAndEnds) {
    struct Case {
        double from, to;
        int steps;
        double initial, held;
    };
    const Case cases[] = {
        {0, 10, 10, 3.4, 3.0},      // nearer to 3
        {0, 10, 10, 3.6, 4.0},      // nearer to 4
        {0, 10, 10, 15.0, 10.0},    // beyond the upper end
        {0, 10, 10, -2.0, 0.0},     // beyond the lower end
        {6, 40, 34, 14.0, 14.0},    // a whole-number row
        {0.1, 1.0, 18, 0.9, 0.9},   // steps of 0.05
        {0, 1, 20, 0.26, 0.25},
        {-180, 180, 72, 250, 180},
        {10, 0, 10, 3.4, 3.0},      // a row running downwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " / " << c.steps << " <- " << c.initial);
        SliderRow row("Valor:", c.from, c.to, c.steps, c.initial);
        EXPECT_NEAR(row.value(), c.held, 1e-12);
        EXPECT_EQ(row.value_label()->text().toStdString(), fmt_f(row.value(), 1));
        EXPECT_EQ(row.slider()->maximum() - row.slider()->minimum(), c.steps);
    }
}

TEST(SliderRow, EndsAreExact) {
    SliderRow row("Opacidade:", 0.1, 0.7, 3, 0.7);
    EXPECT_EQ(row.value(), 0.7);
    row.set_value(-1);
    EXPECT_EQ(row.value(), 0.1);
}

TEST(SliderRow, LabelFollowsEveryChange) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto [slider, label] = SidebarUI::_slider_row(layout, "Tamanho:", 6, 40, 34, 14, " pt",
                                                  [](double v) { return fmt_f(v, 0) + " pt"; });
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(label, slider->value_label());
    EXPECT_EQ(label->text(), "14 pt");  // formatted right after construction, never "--"

    slider->slider()->setValue(slider->slider()->maximum());  // a move by the user
    EXPECT_EQ(slider->value(), 40);
    EXPECT_EQ(label->text(), "40 pt");

    slider->set_value(22.4);  // a value set by code, e.g. from a project
    EXPECT_EQ(label->text(), "22 pt");
    slider->set_value(1000);
    EXPECT_EQ(label->text(), "40 pt");
    slider->set_value(NAN);  // not a value: the slider keeps what it holds
    EXPECT_EQ(slider->value(), 40);
}

TEST(SliderRow, DefaultLabelHasOneDecimalAndUnit) {
    SliderRow row("Espessura:", 0.5, 5, 9, 2.0, "px");
    EXPECT_EQ(row.value(), 2.0);
    EXPECT_EQ(row.value_label()->text(), "2.0px");
}

TEST(SliderRow, LabelIgnoresProcessLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) GTEST_SKIP() << "pt_BR.UTF-8 not installed";
    SliderRow row("Alpha:", 0, 1, 20, 0.85, {}, [](double v) { return fmt_f(v, 2); });
    SliderRow plain("Largura:", 0, 10, 20, 2.5);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(row.value_label()->text(), "0.85");
    EXPECT_EQ(plain.value_label()->text(), "2.5");
}
