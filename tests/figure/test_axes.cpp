// Axes: coordinate transforms, limits, ticks against the reference, layout of grids, twins and
// colour bars.
#include <QImage>
#include <QPainter>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "figure/figure.h"
#include "figure/figure_error.h"

using namespace kovra::fig;

TEST(AxesTransforms, DataPixelRoundTripAndCorners) {
    Figure fig;  // 1000 x 700 px
    auto ax = fig.add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(-1, 1);
    // The default box covers 0.125 to 0.9 of the width and 0.11 to 0.88 of the height. Fractions
    // count up from the bottom and pixels down from the top, so the top edge is 700 * 0.12 = 84
    // and the bottom edge 700 * 0.89 = 623.
    const QRectF box = ax->bbox();
    EXPECT_NEAR(box.left(), 125.0, 1e-9);
    EXPECT_NEAR(box.right(), 900.0, 1e-9);
    EXPECT_NEAR(box.top(), 700 * (1 - 0.88), 1e-9);
    EXPECT_NEAR(box.bottom(), 700 * (1 - 0.11), 1e-9);
    EXPECT_NEAR(ax->data_to_pixel(0, -1).x(), box.left(), 1e-9);
    EXPECT_NEAR(ax->data_to_pixel(0, -1).y(), box.bottom(), 1e-9);
    EXPECT_NEAR(ax->data_to_pixel(10, 1).x(), box.right(), 1e-9);
    EXPECT_NEAR(ax->data_to_pixel(10, 1).y(), box.top(), 1e-9);
    // The point (-4, 7) lies outside both limits: the transforms must extend beyond the box and
    // not clamp to it.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{2.5, 0.3}, {-4, 7}, {9.99, -0.999}}) {
        const auto back = ax->pixel_to_data(ax->data_to_pixel(x, y));
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x(), x, 1e-9);
        EXPECT_NEAR(back->y(), y, 1e-9);
    }
    const QPointF frac = ax->pixel_to_axes(ax->axes_to_pixel(0.25, 0.75));
    EXPECT_NEAR(frac.x(), 0.25, 1e-12);
    EXPECT_NEAR(frac.y(), 0.75, 1e-12);
    EXPECT_EQ(ax->to_pixel(Coords::FigureFraction, 0.5, 0.5), QPointF(500, 350));
}

TEST(AxesTransforms, InvertedAxisMapsHighToLeft) {
    Figure fig;
    auto ax = fig.add_subplot();
    // The limits are kept in the order given and not sorted, so the first one, 10, stays at the
    // left edge.
    ax->set_xlim(10, 0);
    EXPECT_NEAR(ax->data_to_pixel(10, 0).x(), ax->bbox().left(), 1e-9);
    EXPECT_NEAR(ax->pixel_to_data(ax->bbox().topRight())->x(), 0.0, 1e-9);
}

TEST(AxesLimits, AutoscaleMarginsFixedLimitsAndStickyImages) {
    Figure fig;
    auto ax = fig.add_subplot();
    EXPECT_EQ(ax->get_xlim(), (Range{0.0, 1.0}));  // empty axes
    // The margin is 5 % of the data span on each side: a span of 10 in x gives -0.5 to 10.5, and a
    // span of 4 in y gives -2.2 to 2.2.
    ax->plot({0, 10}, {-2, 2});
    EXPECT_NEAR(ax->get_xlim().lo, -0.5, 1e-12);
    EXPECT_NEAR(ax->get_xlim().hi, 10.5, 1e-12);
    EXPECT_NEAR(ax->get_ylim().lo, -2.2, 1e-12);
    ax->set_xlim(0, 5);
    // With automatic limits this line would widen x to -110 to 110. Its y values are 0, inside the
    // earlier data, so the y limits do not move either.
    ax->plot({-100, 100}, {0, 0});
    EXPECT_EQ(ax->get_xlim(), (Range{0.0, 5.0}));     // fixed limits stay
    EXPECT_NEAR(ax->get_ylim().hi, 2.2, 1e-12);       // y still automatic

    auto im_ax = fig.add_subplot(1, 2, 2);
    // The extent lists left, right, bottom and top, and becomes the limits exactly.
    im_ax->imshow({2, 2, {0, 1, 2, 3}}, {.extent = std::array<double, 4>{-10, 10, -5, 5}});
    EXPECT_EQ(im_ax->get_xlim(), (Range{-10.0, 10.0}));  // no margins around an image
    EXPECT_EQ(im_ax->get_ylim(), (Range{-5.0, 5.0}));
}

TEST(AxesLimits, NonFiniteLimitsAreRefused) {
    Figure fig;
    auto ax = fig.add_subplot();
    EXPECT_THROW(ax->set_xlim(0, std::numeric_limits<double>::quiet_NaN()), FigureError);
}

TEST(AxesTicks, MatchTheReference) {
    // The path is built by joining adjacent string literals, so KOVRA_TEST_DATA must be defined as
    // a quoted string without a trailing slash.
    std::ifstream in(KOVRA_TEST_DATA "/reference/ticks.json");
    ASSERT_TRUE(in.good());
    const auto ref = nlohmann::json::parse(in);
    for (const auto& c : ref["cases"]) {
        // The case is printed with any failure inside the loop, which is the only way to tell
        // which one failed.
        SCOPED_TRACE(c.dump());
        Figure fig(c["figsize"][0].get<double>(), c["figsize"][1].get<double>(), 100.0);
        auto ax = fig.add_subplot();
        const auto d = c["data"].get<std::vector<double>>();
        // The four numbers are the two x ends followed by the two y ends.
        ax->plot({d[0], d[1]}, {d[2], d[3]});
        fig.render();
        // The tolerance is relative, for example 5e-10 for a limit of -0.5; the tiny added term
        // keeps it above zero when the reference limit is 0.
        EXPECT_NEAR(ax->get_xlim().lo, c["xlim"][0].get<double>(), 1e-9 * std::abs(c["xlim"][0].get<double>()) + 1e-300);
        EXPECT_NEAR(ax->get_ylim().hi, c["ylim"][1].get<double>(), 1e-9 * std::abs(c["ylim"][1].get<double>()) + 1e-300);
        const auto xt = c["xticks"].get<std::vector<double>>();
        const auto yt = c["yticks"].get<std::vector<double>>();
        // The sizes must be asserted first, because the loops below index both lists with the same
        // counter.
        ASSERT_EQ(ax->xaxis().drawn_ticks.size(), xt.size());
        ASSERT_EQ(ax->yaxis().drawn_ticks.size(), yt.size());
        // The data span is part of the tolerance because a tick at 0 has no size of its own: with
        // a span of 10 it is still allowed 1e-8.
        for (std::size_t i = 0; i < xt.size(); ++i)
            EXPECT_NEAR(ax->xaxis().drawn_ticks[i], xt[i], 1e-9 * (std::abs(xt[i]) + std::abs(d[1] - d[0])));
        for (std::size_t i = 0; i < yt.size(); ++i)
            EXPECT_NEAR(ax->yaxis().drawn_ticks[i], yt[i], 1e-9 * (std::abs(yt[i]) + std::abs(d[3] - d[2])));
        EXPECT_EQ(ax->xaxis().drawn_labels.labels, c["xticklabels"].get<std::vector<std::string>>());
        EXPECT_EQ(ax->yaxis().drawn_labels.labels, c["yticklabels"].get<std::vector<std::string>>());
        EXPECT_EQ(ax->xaxis().drawn_labels.offset_text, c["xoffset"].get<std::string>());
        EXPECT_EQ(ax->yaxis().drawn_labels.offset_text, c["yoffset"].get<std::string>());
    }
}

TEST(AxesTicks, FixedCategoryTicksAndHiddenNumbers) {
    Figure fig;
    auto ax = fig.add_subplot();
    ax->plot({0, 1, 2}, {3, 1, 2});
    ax->set_xticks({0, 1, 2}, std::vector<std::string>{"A", "B", "C"});
    // Hiding the numbers must not remove the ticks themselves, which is checked after the drawing.
    ax->set_yticklabels_visible(false);
    fig.render();
    EXPECT_EQ(ax->xaxis().drawn_labels.labels, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(ax->yaxis().drawn_ticks.empty());  // the marks stay
    EXPECT_THROW(ax->set_xticks({0, 1}, std::vector<std::string>{"A"}), FigureError);
}

TEST(AxesStyle, TitleAndLabelsResetTheirStyle) {
    Figure fig;
    auto ax = fig.add_subplot();
    ax->set_title("Primeiro", {.fontsize = 16, .pad = 10, .weight = QFont::Bold, .color = "white"});
    EXPECT_EQ(ax->get_title(), "Primeiro");
    EXPECT_EQ(ax->title_style().fontsize, 16);
    // A call without options returns to the defaults, 12 and normal weight, and does not inherit
    // the 16 and bold of the first title. The axis label below follows the same rule.
    ax->set_title("Segundo");
    EXPECT_EQ(ax->get_title(), "Segundo");
    EXPECT_EQ(ax->title_style().fontsize, 12);
    EXPECT_EQ(ax->title_style().weight, QFont::Normal);
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_xlabel("t");
    EXPECT_EQ(ax->xlabel_style().fontsize, 10);
    EXPECT_THROW(ax->set_title("t", {.color = "notacolour"}), FigureError);
}

TEST(FigureLayout, GridSpacingRatiosAndSharing) {
    Figure fig;
    // Only the two spacings are given; the edges passed as nullopt keep their values, as the
    // checks on 0.125 and 0.9 confirm.
    fig.subplots_adjust(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.35, 0.45);
    auto axes = fig.subplots(2, 2, {.sharex = true});
    ASSERT_EQ(axes.size(), 4u);
    // Panels are numbered along the rows, so a is top left, b top right and c bottom left; each
    // rect holds left, bottom, width and height as figure fractions. Two widths and a gap of 0.35
    // widths fill 0.775, so a panel is about 0.330 wide and the gap about 0.115.
    const auto a = fig.axes_rect(*axes[0]), b = fig.axes_rect(*axes[1]), c = fig.axes_rect(*axes[2]);
    // wspace is a fraction of the mean panel width.
    EXPECT_NEAR(b[0] - (a[0] + a[2]), 0.35 * a[2], 1e-12);
    EXPECT_NEAR(a[1] - (c[1] + c[3]), 0.45 * a[3], 1e-12);
    EXPECT_NEAR(a[0], 0.125, 1e-12);
    EXPECT_NEAR(b[0] + b[2], 0.9, 1e-12);
    EXPECT_TRUE(axes[3]->shares_x_with(*axes[0]));
    EXPECT_FALSE(axes[3]->shares_y_with(*axes[0]));
    // Setting the limits on one panel must reach the others that share its x axis.
    axes[0]->set_xlim(3, 4);
    EXPECT_EQ(axes[2]->get_xlim(), (Range{3.0, 4.0}));

    Figure tall;
    auto panels = tall.subplots(2, 1, {.sharex = true, .height_ratios = {3, 1}});
    EXPECT_NEAR(tall.axes_rect(*panels[0])[3], 3 * tall.axes_rect(*panels[1])[3], 1e-12);
    // The number of ratios must equal the number of rows, here two.
    EXPECT_THROW(tall.subplots(2, 1, {.height_ratios = {1, 2, 3}}), FigureError);
    // Positions count from 1, so a 2 x 2 grid ends at 4.
    EXPECT_THROW(fig.add_subplot(2, 2, 5), FigureError);
}

TEST(FigureLayout, TwinsSlotsAndColourBars) {
    Figure fig;
    auto host = fig.add_subplot(1, 2, 1);
    auto other = fig.add_subplot(1, 2, 2);
    auto twin = fig.twinx(host);
    EXPECT_EQ(fig.last_axes(), twin);
    EXPECT_EQ(fig.first_axes(), host);
    EXPECT_TRUE(twin->shares_x_with(*host));
    EXPECT_FALSE(twin->shares_y_with(*host));
    // The twin lies over its host, so an opaque background would hide what the host draws.
    EXPECT_EQ(twin->facecolor().alpha(), 0);
    EXPECT_EQ(twin->yaxis().side, Side::Right);
    // The host itself is left out of the result, which therefore holds just the twin.
    const auto same = fig.axes_in_same_slot(*host);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same.front(), twin);

    // The rect is saved now because adding the colour bar shrinks its parent axes: they give up
    // 0.15 and 0.05 of their width and keep 0.8.
    const auto before = fig.axes_rect(*other);
    auto img = other->imshow({2, 2, {0, 1, 2, 3}});
    auto cb = fig.colorbar(img, other, {.shrink = 0.5});
    EXPECT_EQ(fig.last_axes(), cb);
    EXPECT_TRUE(fig.axes_in_same_slot(*other).empty());  // colour bars excluded
    const auto after = fig.axes_rect(*other);
    const auto bar = fig.axes_rect(*cb);
    EXPECT_NEAR(after[2], before[2] * (1 - 0.15 - 0.05), 1e-12);
    EXPECT_NEAR(bar[3], before[3] * 0.5, 1e-12);
    EXPECT_GT(bar[0], after[0] + after[2]);
    // The bar's scale runs over the image's values, from 0 to 3.
    EXPECT_EQ(cb->get_ylim(), (Range{0.0, 3.0}));
}

TEST(FigureLayout, TopmostAxesUnderThePointer) {
    Figure fig;
    auto host = fig.add_subplot();
    auto twin = fig.twinx(host);
    // Host and twin cover the same box, so the centre belongs to both and the twin, added later,
    // wins. The point (5, 5) lies in the figure margin, where no axes are found.
    EXPECT_EQ(fig.axes_at(host->bbox().center()), twin);
    EXPECT_EQ(fig.axes_at(QPointF(5, 5)), nullptr);
}
