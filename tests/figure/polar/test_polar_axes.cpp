// Polar axes: transforms both ways, radial scaling, grid labels, a drawn cardioid, the title over
// the angle labels and the legend's 'best' place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "figure/figure.h"
#include "figure/polar/polar_axes.h"

namespace kovra::fig {
namespace {

// Checks polar axes through a real Figure: the transform tests compare pixel positions with
// offsets worked out by hand, while the drawing and legend tests render first and then read back
// the boxes and ticks the axes kept from that drawing. The cardioid helper supplies the same curve
// to the title and legend tests. Two distance helpers reduce the question of whether a box touches
// the circle to comparing its nearest or farthest point with the radius.
TEST(PolarAxesTransform, AnglesCounterClockwiseFromTheRight) {
    Figure fig;
    auto ax = fig.add_subplot_as<PolarAxes>(1, 1, 1);
    ax->set_rlim(0, 2);
    const QPointF c = ax->center_pixel();
    const double R = ax->radius_pixels();
    struct Case {
        double theta, r, dx, dy;  // expected pixel offset from the centre (y down)
    };
    // With the limit at 2, r = 1 lands at R / 2. A quarter turn goes up the screen, so dy is
    // negative, and r = -1 at angle 0 comes out on the opposite side at -R / 2.
    for (const Case k : {Case{0, 2, R, 0}, Case{std::numbers::pi / 2, 1, 0, -R / 2}, Case{std::numbers::pi, 2, -R, 0},
                         Case{0, -1, -R / 2, 0}}) {
        const QPointF p = ax->data_to_pixel(k.theta, k.r);
        EXPECT_NEAR(p.x() - c.x(), k.dx, 1e-9);
        EXPECT_NEAR(p.y() - c.y(), k.dy, 1e-9);
    }
    // 4.0 lies between pi and 2 pi, so the inverse has to return it as it is and not as the
    // equivalent negative angle, about -2.28.
    const auto back = ax->pixel_to_data(ax->data_to_pixel(4.0, 1.5));
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x(), 4.0, 1e-9);
    EXPECT_NEAR(back->y(), 1.5, 1e-9);
    EXPECT_TRUE(ax->contains_pixel(c));
    EXPECT_FALSE(ax->contains_pixel(c + QPointF(R + 2, 0)));
}

TEST(PolarAxesDrawing, CardioidScalesTheRadiusAndLabelsDegrees) {
    Figure fig;
    auto ax = fig.add_subplot_as<PolarAxes>(1, 1, 1);
    std::vector<double> th, r;
    for (int k = 0; k < 200; ++k) {
        // Dividing by 199 puts the last of the 200 samples on 2 pi, which closes the curve.
        const double t = 2 * std::numbers::pi * k / 199;
        th.push_back(t), r.push_back(1 + std::cos(t));
    }
    LineOptions o;
    o.color = "#2980b9";
    o.linewidth = 1.95;
    o.label = "r = 1 + cos(θ)";
    ax->plot(th, r, o);
    GridStyle g;
    g.linestyle = ":", g.alpha = 0.4, g.color = "black";
    ax->grid(true, g);
    ax->set_title("Cardioide");
    ax->legend();
    const QImage img = fig.render();
    // An unset or empty variable gives an empty array, and no picture is written.
    const QByteArray dir = qgetenv("KOVRA_FIGURE_DUMP");
    if (!dir.isEmpty()) img.save(QString::fromUtf8(dir) + "/polar_cardioid.png");
    // No sample falls exactly on pi, so the smallest r is about 0.00012; an exact 0 therefore
    // shows the lower limit is not simply the data's minimum.
    EXPECT_DOUBLE_EQ(ax->get_rlim().lo, 0.0);
    EXPECT_DOUBLE_EQ(ax->get_rlim().hi, 2.0);
    EXPECT_FALSE(ax->drawn_radial_ticks().empty());
    EXPECT_EQ(degree_label(45), "45\u00b0");
    EXPECT_EQ(degree_label(22.5), "22.5\u00b0");
    // The expected sign is U+2212, not the ASCII hyphen.
    EXPECT_EQ(degree_label(-90), "\u221290\u00b0");
}

double distance_to_box(QPointF p, const QRectF& b) {
    // Clamping gives the box's nearest point, so the result is 0 when p is inside. From (0, 0) to
    // a box spanning x 3 to 5 and y 4 to 6 it is 5.
    return std::hypot(std::clamp(p.x(), b.left(), b.right()) - p.x(), std::clamp(p.y(), b.top(), b.bottom()) - p.y());
}
double farthest_in_box(QPointF p, const QRectF& b) {
    // The larger offset on each axis picks the farthest corner; if that is within R, the whole box
    // is.
    return std::hypot(std::max(std::abs(b.left() - p.x()), std::abs(b.right() - p.x())),
                      std::max(std::abs(b.top() - p.y()), std::abs(b.bottom() - p.y())));
}

std::shared_ptr<PolarAxes> cardioid(Figure& fig, int rows = 1, int cols = 1, int index = 1) {
    auto ax = fig.add_subplot_as<PolarAxes>(rows, cols, index);
    std::vector<double> th, r;
    for (int k = 0; k < 200; ++k) {
        th.push_back(2 * std::numbers::pi * k / 199);
        r.push_back(1 + std::cos(th.back()));
    }
    ax->plot(th, r, {.label = "1+cos(θ)"});
    return ax;
}

// In a mosaic slot, at any title size, pad and label size: angle labels stay outside the circle
// and the title stays above every one of them.
TEST(PolarAxesDrawing, AngleLabelsClearOfCircleAndTitle) {
    struct Case {
        double title_size, pad, label_size;
    };
    for (const Case k : {Case{11, 5, 8}, Case{11, 0, 8}, Case{18, 5, 10}, Case{30, 2, 14}, Case{8, 0, 20}}) {
        SCOPED_TRACE(k.title_size);
        Figure fig;
        fig.subplots_adjust(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.35, 0.45);
        auto ax = cardioid(fig, 2, 2, 1);
        ax->set_title("Polar", {.fontsize = k.title_size, .pad = k.pad, .weight = QFont::Bold});
        ax->tick_params("both", {.labelsize = k.label_size});
        fig.render();
        const QPointF c = ax->center_pixel();
        const double R = ax->radius_pixels();
        const auto& labels = ax->drawn_angle_label_boxes();
        // Stops here on a wrong count, since the loop below would pass without checking anything
        // on an empty list.
        ASSERT_EQ(labels.size(), 8u);
        const QRectF title = ax->drawn_title_box();
        ASSERT_FALSE(title.isNull());
        for (const QRectF& b : labels) {
            EXPECT_GT(distance_to_box(c, b), R + 1.0) << "an angle label touches the circle";
            EXPECT_FALSE(b.intersects(title)) << "the title touches an angle label";
            // The pad is in points: 5 at 72 dpi is 5 pixels, and the factor 0.99 allows one
            // percent of slack. Since y grows downwards, above means a smaller value.
            EXPECT_LE(title.bottom(), b.top() - 0.99 * k.pad * fig.dpi() / 72.0);
        }
        EXPECT_LT(title.bottom(), c.y() - R);
    }
}

// 'best' on polar axes keeps the legend off the circle, its angle and radius labels and the data,
// in a small mosaic panel too.
TEST(PolarAxesLegend, BestAvoidsCircleLabelsAndData) {
    for (const bool mosaic : {false, true}) {
        SCOPED_TRACE(mosaic);
        Figure fig;
        auto ax = mosaic ? cardioid(fig, 2, 3, 2) : cardioid(fig);
        auto legend = ax->legend({.loc = "best", .fontsize = mosaic ? 8.0 : 10.0});
        ASSERT_TRUE(legend);
        fig.render();
        const QRectF box = legend->window_extent();
        ASSERT_FALSE(box.isNull());
        const QPointF c = ax->center_pixel();
        const double R = ax->radius_pixels();
        // A box that is neither wholly within nor wholly beyond R must meet the circle.
        const bool inside = farthest_in_box(c, box) < R, outside = distance_to_box(c, box) > R;
        EXPECT_TRUE(inside || outside) << "the legend lies on the outer circle";
        for (const QRectF& b : ax->drawn_angle_label_boxes()) EXPECT_FALSE(b.intersects(box));
        for (const QRectF& b : ax->drawn_radial_label_boxes()) EXPECT_FALSE(b.intersects(box));
        // Two extra pixels on each side make a curve that passes very close count as a hit.
        const QRectF near = box.adjusted(-2, -2, 2, 2);
        // Nine points along each segment are tested, because a segment can cross the box with both
        // ends outside it.
        for (const auto& run : ax->lines().front()->drawn_runs())
            for (std::size_t i = 0; i + 1 < run.size(); ++i)
                for (int s = 0; s <= 8; ++s) EXPECT_FALSE(near.contains(run[i] + (run[i + 1] - run[i]) * (s / 8.0)));
        EXPECT_TRUE(QRectF(0, 0, fig.width_px(), fig.height_px()).contains(box));
        // Beside the circle, not off in a corner of the wider panel.
        if (!mosaic) EXPECT_TRUE(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R).contains(box));
    }
}

}  // namespace
}  // namespace kovra::fig
