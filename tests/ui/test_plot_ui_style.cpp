// Axes styling from the real control panel applied to a real figure.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include <cmath>
#include <memory>

#include "figure/axes.h"
#include "figure/three_d/axes3d.h"
#include "figure/figure.h"
#include "figure/legend.h"
#include "figure/polar/polar_axes.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"

using namespace kovra;
using fig::Side;

namespace {

// Stands in for the polar axes: only its kind matters to the styling.
class PolarLike : public fig::Axes {
public:
    using fig::Axes::Axes;
    // Only the reported kind changes: the object is still a plain fig::Axes, so a cast to
    // fig::PolarAxes fails on it and code that needs the outer circle must be tested with the real
    // class.
    fig::AxesKind kind() const override { return fig::AxesKind::Polar; }
};

// gtest builds a new fixture for each test, so panel settings and axes never carry over from one
// test to the next. Tests that want reuse style the same axes twice within one body.
class StyleFixture : public ::testing::Test {
protected:
    std::unique_ptr<SidebarUI> s = std::make_unique<SidebarUI>(nullptr, "theoretical");
    fig::Figure figure;

    // The label decides whether a legend appears: any text gives the line a legend entry, while ""
    // leaves nothing to list. The data are just three points, (0,0), (1,1) and (2,4), whatever the
    // label says.
    std::shared_ptr<fig::Axes> plain_with_line(const char* label = "sin(x)") {
        auto ax = figure.add_subplot();
        fig::LineOptions o;
        o.label = label;
        ax->plot({0, 1, 2}, {0, 1, 4}, o);
        return ax;
    }
    // Runs both halves of the styling: _apply_labels writes the title and axis texts, then
    // apply_style handles colours, spines, grid, ticks and legend. Tests that call apply_style
    // alone leave the panel's texts unwritten.
    void style(fig::Axes& ax) {
        PlotUI::_apply_labels(ax, s.get());
        PlotUI::apply_style(ax, s.get());
    }
};

// Comparing parsed colours rather than strings makes "black" and "#000000" count as equal.
QColor c(const char* name) { return QColor(QString::fromLatin1(name)); }

}  // namespace

// Pins the sizes derived from the panel's font size of 14: axis labels use it as is, the title
// adds 2 (16) and tick numbers take 2 off (12). The legend has its own slider, hence 10 here.
TEST_F(StyleFixture, LightDefaults) {
    auto ax = plain_with_line();
    s->title_entry->setText("Onda");
    s->xlabel_entry->setText("t (s)");
    style(*ax);

    EXPECT_EQ(ax->get_title(), "Onda");
    EXPECT_DOUBLE_EQ(ax->title_style().fontsize, 16);
    EXPECT_DOUBLE_EQ(ax->title_style().pad, 10);
    EXPECT_EQ(c(ax->title_style().color.c_str()), c("black"));
    EXPECT_EQ(ax->get_xlabel(), "t (s)");
    EXPECT_DOUBLE_EQ(ax->xlabel_style().fontsize, 14);
    EXPECT_EQ(ax->get_ylabel(), "");

    for (const auto* side : {&ax->xaxis(), &ax->yaxis()}) {
        EXPECT_EQ(side->tick_color, c("black"));
        EXPECT_EQ(side->tick_label_color, c("black"));
        EXPECT_DOUBLE_EQ(side->tick_label_size, 12);
        EXPECT_TRUE(side->show_tick_labels);
    }
    // Box style unticked: only left and bottom.
    EXPECT_TRUE(ax->spine(Side::Left).visible);
    EXPECT_TRUE(ax->spine(Side::Bottom).visible);
    EXPECT_FALSE(ax->spine(Side::Top).visible);
    EXPECT_FALSE(ax->spine(Side::Right).visible);
    EXPECT_EQ(ax->facecolor(), c("white"));
    EXPECT_EQ(figure.facecolor(), c("white"));
    EXPECT_FALSE(ax->grid_on());

    auto legend = ax->get_legend();
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->visible());
    EXPECT_EQ(legend->loc(), fig::LegendLoc::Best);
    EXPECT_DOUBLE_EQ(legend->fontsize(), 10);
    EXPECT_TRUE(legend->frameon());
    EXPECT_FALSE(legend->shadow());
    EXPECT_TRUE(legend->picker().has_value());
    // rgb() drops the alpha channel, so the legend colours are checked without fixing how
    // transparent the frame is.
    EXPECT_EQ(legend->facecolor().rgb(), c("white").rgb());
    EXPECT_EQ(legend->edgecolor().rgb(), c("black").rgb());
    EXPECT_EQ(legend->textcolor().rgb(), c("black").rgb());
}

TEST_F(StyleFixture, DarkModeColoursEverythingIncludingTitleAndLabels) {
    auto ax = plain_with_line();
    s->dark_mode->setChecked(true);
    // Ticking the box shows the top and right spines too, so the loop below can require all four
    // to be visible and white.
    s->box_style->setChecked(true);
    s->title_entry->setText("Escuro");
    style(*ax);

    const QColor bg = c("#1a1a2e"), white = c("white");
    EXPECT_EQ(ax->facecolor(), bg);
    EXPECT_EQ(figure.facecolor(), bg);
    EXPECT_EQ(ax->xaxis().tick_label_color, white);
    EXPECT_EQ(ax->yaxis().tick_color, white);
    for (Side side : {Side::Left, Side::Right, Side::Bottom, Side::Top}) {
        EXPECT_TRUE(ax->spine(side).visible);
        EXPECT_EQ(ax->spine(side).color, white);
    }
    // Light text on the dark background, not black.
    EXPECT_EQ(c(ax->title_style().color.c_str()), white);
    EXPECT_EQ(c(ax->xlabel_style().color.c_str()), white);
    EXPECT_EQ(c(ax->ylabel_style().color.c_str()), white);
    auto legend = ax->get_legend();
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->facecolor().rgb(), bg.rgb());
    EXPECT_EQ(legend->edgecolor().rgb(), white.rgb());
    EXPECT_EQ(legend->textcolor().rgb(), white.rgb());

    // Back to light on the same axes (overlay reuse): the text turns black again.
    s->dark_mode->setChecked(false);
    // Only apply_style runs here, so it must recolour the existing title itself and not rely on
    // _apply_labels being called again.
    PlotUI::apply_style(*ax, s.get());
    EXPECT_EQ(c(ax->title_style().color.c_str()), c("black"));
    EXPECT_EQ(ax->facecolor(), c("white"));
}

// Needs the real polar class, through which outer_spine() is reached. Styling the same axes twice
// proves that the circle follows the switch in both directions.
TEST_F(StyleFixture, DarkModeColoursThePolarCircle) {
    auto polar = figure.add_subplot_as<fig::PolarAxes>(1, 1, 1);
    s->dark_mode->setChecked(true);
    style(*polar);
    EXPECT_EQ(polar->outer_spine().color, c("white"));
    s->dark_mode->setChecked(false);
    style(*polar);
    EXPECT_EQ(polar->outer_spine().color, c("black"));
}

// The grid rule depends on the kind: polar axes get a dotted grid even with the checkbox off,
// while plain axes get a dashed one only once it is ticked.
TEST_F(StyleFixture, GridPerAxesKind) {
    auto plain = plain_with_line();
    auto polar = figure.add_subplot_as<PolarLike>(1, 2, 2);
    PlotUI::apply_style(*plain, s.get());
    PlotUI::apply_style(*polar, s.get());
    EXPECT_FALSE(plain->grid_on());
    ASSERT_TRUE(polar->grid_on());
    EXPECT_EQ(polar->grid_style().linestyle, ":");
    EXPECT_DOUBLE_EQ(polar->grid_style().alpha, 0.4);
    // Polar keeps its four spines whatever the box setting.
    EXPECT_TRUE(polar->spine(Side::Top).visible);
    EXPECT_TRUE(polar->spine(Side::Right).visible);

    s->show_grid->setChecked(true);
    PlotUI::apply_style(*plain, s.get());
    ASSERT_TRUE(plain->grid_on());
    EXPECT_EQ(plain->grid_style().linestyle, "--");
    EXPECT_DOUBLE_EQ(plain->grid_style().alpha, 0.5);
    EXPECT_EQ(c(plain->grid_style().color.c_str()), c("black"));

    // Unticking later leaves the earlier grid of a reused axes in place.
    s->show_grid->setChecked(false);
    PlotUI::apply_style(*plain, s.get());
    EXPECT_TRUE(plain->grid_on());
}

// The legend is built even when show_legend is off and is merely made invisible, so get_legend()
// is non-null and still carries the other options.
TEST_F(StyleFixture, LegendOptionsAndHiddenLegend) {
    auto ax = plain_with_line();
    s->legend_position->setCurrentText("upper left");
    s->legend_fontsize_slider->set_value(20);
    s->legend_frame_cb->setChecked(false);
    s->legend_shadow_cb->setChecked(true);
    s->show_legend->setChecked(false);
    PlotUI::apply_style(*ax, s.get());
    auto first = ax->get_legend();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->visible());
    EXPECT_EQ(first->loc(), fig::LegendLoc::UpperLeft);
    EXPECT_DOUBLE_EQ(first->fontsize(), 20);
    EXPECT_FALSE(first->frameon());
    EXPECT_TRUE(first->shadow());

    // The next styling builds a new one.
    s->show_legend->setChecked(true);
    PlotUI::apply_style(*ax, s.get());
    ASSERT_NE(ax->get_legend(), nullptr);
    // Identity is compared, so updating the old legend in place would fail. Code holding a legend
    // across two stylings is left with the replaced one.
    EXPECT_NE(ax->get_legend(), first);
    EXPECT_TRUE(ax->get_legend()->visible());
}

// With nothing labelled there is no legend object at all, not an empty or hidden one, so callers
// must test get_legend() for null before using it.
TEST_F(StyleFixture, NoLabelledElementsNoLegend) {
    auto ax = plain_with_line("");
    PlotUI::apply_style(*ax, s.get());
    EXPECT_EQ(ax->get_legend(), nullptr);
}

// The x pair is read before the y pair, and a range is fixed only when both its ends are finite
// numbers. With "0", "5", "abc", "1" the x window is set before reading stops at y; with "0",
// "inf", "-1", "1" it stops at x, so even the valid y range is left unused.
TEST_F(StyleFixture, FixedAxisWindowReadsRangesUntilTheFirstBadText) {
    const struct {
        const char *x0, *x1, *y0, *y1;
        bool x_fixed, y_fixed;
    } cases[] = {
        {"0", "5", "-1", "1", true, true},
        {"0", "5", "abc", "1", true, false},
        {"0", "inf", "-1", "1", false, false},
        {"nan", "5", "-1", "1", false, false},
        {"0", "5", "-1", "", true, false},
    };
    s->fix_axis_window->setChecked(true);
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.x0) + " " + k.x1 + " " + k.y0 + " " + k.y1);
        // A figure per case keeps a window fixed by one case from making the next one pass or
        // fail.
        fig::Figure f;
        auto ax = f.add_subplot();
        // The data reach well beyond the typed windows, so limits of 0 to 5 can only come from the
        // panel and not from autoscaling.
        ax->plot({-20, 20}, {-30, 30});
        s->xmin->setText(k.x0);
        s->xmax->setText(k.x1);
        s->ymin->setText(k.y0);
        s->ymax->setText(k.y1);
        PlotUI::apply_style(*ax, s.get());
        // Autoscaling switched off is the sign of a fixed range, hence the negation.
        EXPECT_EQ(!ax->autoscale_x(), k.x_fixed);
        EXPECT_EQ(!ax->autoscale_y(), k.y_fixed);
        if (k.x_fixed) {
            EXPECT_DOUBLE_EQ(ax->get_xlim().lo, 0);
            EXPECT_DOUBLE_EQ(ax->get_xlim().hi, 5);
        }
        // Runs for the rejected cases as well: "inf" and "nan" can be parsed as doubles, and
        // neither may end up in the limits.
        for (double v : {ax->get_xlim().lo, ax->get_xlim().hi, ax->get_ylim().lo, ax->get_ylim().hi})
            EXPECT_TRUE(std::isfinite(v));
    }
    // No effect on polar or 3D axes.
    s->xmin->setText("0");
    // A good x pair is enough to fix x on plain axes, as the last case above shows, so autoscaling
    // that stays on below is due to the axes kind and not to the "" left in ymax.
    s->xmax->setText("5");
    auto polar = figure.add_subplot_as<PolarLike>(1, 2, 1);
    auto ax3 = figure.add_subplot_as<fig::Axes3D>(1, 2, 2);
    PlotUI::apply_style(*polar, s.get());
    PlotUI::apply_style(*ax3, s.get());
    EXPECT_TRUE(polar->autoscale_x());
    EXPECT_TRUE(ax3->autoscale_x());
}

// The x checkbox hides numbers on plain and 3D axes but not on polar ones, and the z checkbox acts
// on 3D axes. The y box stays ticked as a control, so its numbers must remain.
TEST_F(StyleFixture, TickNumberVisibility) {
    s->show_x_labels->setChecked(false);
    s->show_z_labels->setChecked(false);
    auto plain = plain_with_line();
    auto polar = figure.add_subplot_as<PolarLike>(1, 3, 2);
    auto ax3 = figure.add_subplot_as<fig::Axes3D>(1, 3, 3);
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (auto* ax : {plain.get(), static_cast<fig::Axes*>(polar.get()), static_cast<fig::Axes*>(ax3.get())})
        PlotUI::apply_style(*ax, s.get());
    EXPECT_FALSE(plain->xaxis().show_tick_labels);
    EXPECT_TRUE(plain->yaxis().show_tick_labels);
    EXPECT_TRUE(polar->xaxis().show_tick_labels);
    EXPECT_FALSE(ax3->xaxis().show_tick_labels);
    EXPECT_FALSE(ax3->zaxis().show_tick_labels);
    EXPECT_TRUE(ax3->yaxis().show_tick_labels);
}

// apply_style has to write the visibility flag both ways. Only ever switching numbers off would
// leave them hidden on reused axes, unlike the grid, which does stay once drawn.
TEST_F(StyleFixture, TickNumbersComeBackOnAReusedAxes) {
    auto plain = plain_with_line();
    auto ax3 = figure.add_subplot_as<fig::Axes3D>(1, 2, 2);
    for (QCheckBox* box : {s->show_x_labels, s->show_y_labels, s->show_z_labels}) box->setChecked(false);
    PlotUI::apply_style(*plain, s.get());
    PlotUI::apply_style(*ax3, s.get());
    EXPECT_FALSE(plain->xaxis().show_tick_labels);
    EXPECT_FALSE(plain->yaxis().show_tick_labels);
    EXPECT_FALSE(ax3->zaxis().show_tick_labels);
    // Ticked again and styled again, as an overlay drawing does with the same axes.
    for (QCheckBox* box : {s->show_x_labels, s->show_y_labels, s->show_z_labels}) box->setChecked(true);
    PlotUI::apply_style(*plain, s.get());
    PlotUI::apply_style(*ax3, s.get());
    EXPECT_TRUE(plain->xaxis().show_tick_labels);
    EXPECT_TRUE(plain->yaxis().show_tick_labels);
    EXPECT_TRUE(ax3->zaxis().show_tick_labels);
}

// Polar axes take the title but no x label, while 3D axes also take the z label. With the slider
// at 20 the title is 22 and the z label 20.
TEST_F(StyleFixture, LabelsPerAxesKind) {
    s->title_entry->setText("T");
    s->xlabel_entry->setText("X");
    s->ylabel_entry->setText("Y");
    s->zlabel_entry->setText("Z");
    s->font_size_slider->set_value(20);
    auto polar = figure.add_subplot_as<PolarLike>(1, 2, 1);
    auto ax3 = figure.add_subplot_as<fig::Axes3D>(1, 2, 2);
    PlotUI::_apply_labels(*polar, s.get());
    PlotUI::_apply_labels(*ax3, s.get());
    EXPECT_EQ(polar->get_title(), "T");
    EXPECT_DOUBLE_EQ(polar->title_style().fontsize, 22);
    EXPECT_EQ(polar->get_xlabel(), "");
    EXPECT_EQ(ax3->get_xlabel(), "X");
    EXPECT_EQ(ax3->get_zlabel(), "Z");
    EXPECT_DOUBLE_EQ(ax3->zaxis().label_style.fontsize, 20);

    // An empty title entry clears a title set earlier.
    s->title_entry->clear();
    PlotUI::_apply_labels(*ax3, s.get());
    EXPECT_EQ(ax3->get_title(), "");
}

// A null panel is valid for both calls. _apply_labels then leaves the existing title alone, and
// apply_style uses its own fallbacks, which differ from the panel's defaults: all four spines
// show, and the legend size is 12 instead of 10.
TEST_F(StyleFixture, AbsentControlsTakeTheirFallbacks) {
    auto ax = plain_with_line();
    ax->set_title("kept");
    PlotUI::_apply_labels(*ax, nullptr);
    PlotUI::apply_style(*ax, nullptr);
    EXPECT_EQ(ax->get_title(), "kept");
    EXPECT_DOUBLE_EQ(ax->xaxis().tick_label_size, 12);  // F = 14
    for (Side side : {Side::Left, Side::Right, Side::Bottom, Side::Top}) EXPECT_TRUE(ax->spine(side).visible);
    EXPECT_EQ(ax->facecolor(), c("white"));
    ASSERT_NE(ax->get_legend(), nullptr);
    EXPECT_TRUE(ax->get_legend()->visible());
    EXPECT_DOUBLE_EQ(ax->get_legend()->fontsize(), 12);  // F - 2
    EXPECT_TRUE(ax->get_legend()->frameon());
    EXPECT_TRUE(ax->xaxis().show_tick_labels);
}
