// Polar axes: transforms both ways, radial scaling, grid labels and a drawn cardioid.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "figure/figure.h"
#include "figure/polar_axes.h"

namespace kovra::fig {
namespace {

// Checks polar axes inside a figure: one test maps angles and radii to pixels and back, the other
// renders a curve and then reads the limits and ticks that result. Expected positions are offsets
// from the centre in units of the pixel radius, so they hold at any figure size.
TEST(PolarAxesTransform, AnglesCounterClockwiseFromTheRight) {
    Figure fig;
    auto ax = fig.add_subplot_as<PolarAxes>(1, 1, 1);
    ax->set_rlim(0, 2);
    const QPointF c = ax->center_pixel();
    const double R = ax->radius_pixels();
    struct Case {
        double theta, r, dx, dy;  // expected pixel offset from the centre (y down)
    };
    // With an upper limit of 2, r = 1 lands at R / 2. A negative radius goes to the opposite side,
    // so r = -1 at angle 0 gives -R / 2.
    for (const Case k : {Case{0, 2, R, 0}, Case{std::numbers::pi / 2, 1, 0, -R / 2}, Case{std::numbers::pi, 2, -R, 0},
                         Case{0, -1, -R / 2, 0}}) {
        const QPointF p = ax->data_to_pixel(k.theta, k.r);
        EXPECT_NEAR(p.x() - c.x(), k.dx, 1e-9);
        EXPECT_NEAR(p.y() - c.y(), k.dy, 1e-9);
    }
    // An angle above pi must come back as 4.0, not as the equivalent 4.0 - 2 pi.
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
    const QByteArray dir = qgetenv("KOVRA_FIGURE_DUMP");
    if (!dir.isEmpty()) img.save(QString::fromUtf8(dir) + "/polar_cardioid.png");
    // The curve peaks at 1 + cos(0) = 2, and the upper limit must equal that with no margin added.
    EXPECT_DOUBLE_EQ(ax->get_rlim().lo, 0.0);
    EXPECT_DOUBLE_EQ(ax->get_rlim().hi, 2.0);
    EXPECT_FALSE(ax->drawn_radial_ticks().empty());
    EXPECT_EQ(degree_label(45), "45\u00b0");
    EXPECT_EQ(degree_label(22.5), "22.5\u00b0");
    EXPECT_EQ(degree_label(-90), "\u221290\u00b0");
}

}  // namespace
}  // namespace kovra::fig
