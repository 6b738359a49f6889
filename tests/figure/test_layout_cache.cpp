// The cached axes boxes and text layouts follow every change, and contour lines drawn through the
// simplified, batched path stay on the curve with no gaps.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>

#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/image.h"

namespace kovra::fig {
namespace {

// Two panels, the second with a colour bar: boxes of all axes (after a change) must equal those of
// a figure built from scratch with the change made before any box was asked for.
struct Scene {
    Figure fig;
    std::shared_ptr<Axes> a, b;
    std::shared_ptr<AxesImage> img;
    Scene() {
        a = fig.add_subplot(1, 2, 1);
        b = fig.add_subplot(1, 2, 2);
        img = b->imshow({2, 2, {0.0, 1.0, 2.0, 3.0}});
    }
    std::vector<QRectF> boxes() const {
        std::vector<QRectF> out;
        for (const auto& ax : fig.axes()) out.push_back(ax->bbox());
        return out;
    }
};

void expect_same(const std::vector<QRectF>& got, const std::vector<QRectF>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].left(), want[i].left(), 1e-9) << "axes " << i;
        EXPECT_NEAR(got[i].top(), want[i].top(), 1e-9) << "axes " << i;
        EXPECT_NEAR(got[i].width(), want[i].width(), 1e-9) << "axes " << i;
        EXPECT_NEAR(got[i].height(), want[i].height(), 1e-9) << "axes " << i;
    }
}

TEST(LayoutCache, BoxesFollowEveryLayoutChange) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
    };
    const Case cases[] = {
        {"figure size", [](Scene& s) { s.fig.set_size_inches(6.0, 4.5); }},
        {"dpi", [](Scene& s) { s.fig.set_dpi(150.0); }},
        {"subplot parameters", [](Scene& s) { s.fig.subplots_adjust(0.2, 0.2, 0.8, 0.8, 0.5, 0.5); }},
        {"subplot parameters (struct)",
         [](Scene& s) {
             SubplotParams p = s.fig.subplot_params();
             p.left = 0.3;
             s.fig.subplots_adjust(p);
         }},
        {"colour bar added", [](Scene& s) { s.fig.colorbar(s.img, s.b); }},
        {"explicit position", [](Scene& s) { s.b->set_position({0.5, 0.5, 0.3, 0.3}); }},
        {"box aspect", [](Scene& s) { s.a->set_box_aspect(1.0); }},
        {"axes added", [](Scene& s) { s.fig.add_subplot(2, 2, 4); }},
        {"axes removed", [](Scene& s) { s.fig.remove_axes(*s.a); }},
        {"twin", [](Scene& s) { s.fig.twinx(s.a); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene cached;
        (void)cached.boxes();  // fills the caches
        (void)cached.fig.render();
        c.change(cached);
        Scene fresh;
        c.change(fresh);
        expect_same(cached.boxes(), fresh.boxes());
        // And the conversions agree with the new box.
        const auto& ax = cached.fig.axes().front();
        const QRectF box = ax->bbox();
        const Range xl = ax->get_xlim(), yl = ax->get_ylim();
        const QPointF p = ax->data_to_pixel(xl.lo, yl.lo);
        EXPECT_NEAR(p.x(), box.left(), 1e-9);
        EXPECT_NEAR(p.y(), box.bottom(), 1e-9);
    }
}

TEST(LayoutCache, ColourBarRemovedGivesTheRoomBack) {
    Scene s;
    const QRectF before = s.b->bbox();
    auto cb = s.fig.colorbar(s.img, s.b);
    EXPECT_LT(s.b->bbox().width(), before.width());
    s.fig.remove_axes(*cb);
    EXPECT_EQ(s.b->bbox(), before);
}

// Pixels of `img` darker than the background (the line), as distances from `centre`.
std::vector<double> ink_radii(const QImage& img, QPointF centre, const QRectF& within) {
    std::vector<double> out;
    for (int y = static_cast<int>(within.top()); y < static_cast<int>(within.bottom()); ++y)
        for (int x = static_cast<int>(within.left()); x < static_cast<int>(within.right()); ++x)
            if (qGray(img.pixel(x, y)) < 200) out.push_back(std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()));
    return out;
}

TEST(ContourLineDrawing, CircleStaysOnItsRadiusWithoutGaps) {
    for (const double alpha : {1.0, 0.6}) {  // opaque: batched segments; translucent: polylines
        SCOPED_TRACE(alpha);
        Figure fig(6.0, 6.0, 100.0);
        auto ax = fig.add_subplot();
        ax->set_box_aspect(1.0);
        ContourData d;
        const int n = 300;
        for (int k = 0; k < n; ++k) d.x.push_back(-1.0 + 2.0 * k / (n - 1));
        d.y = d.x;
        for (double y : d.y)
            for (double x : d.x) d.z.push_back(x * x + y * y);
        ContourOptions o;
        o.level_values = std::vector<double>{0.25};  // radius 0.5
        o.cmap = "viridis";
        o.vmin = 0.0, o.vmax = 10.0;                 // a dark line
        o.alpha = alpha;
        ax->add_artist(std::make_shared<ContourSet>(d, o));
        ax->set_xlim(-1, 1);
        ax->set_ylim(-1, 1);
        ax->set_axis_on(false);
        const QImage img = fig.render();
        const QPointF c = ax->data_to_pixel(0, 0);
        const double r = ax->data_to_pixel(0.5, 0).x() - c.x();
        const QRectF inner(c.x() - r - 5, c.y() - r - 5, 2 * r + 10, 2 * r + 10);
        const auto radii = ink_radii(img, c, inner);
        ASSERT_FALSE(radii.empty());
        for (const double rr : radii) EXPECT_NEAR(rr, r, 2.0);
        // No gap: every degree of the circle has ink under it.
        for (int deg = 0; deg < 360; ++deg) {
            const double t = deg * M_PI / 180.0;
            bool hit = false;
            for (double dr = -1.0; dr <= 1.0 && !hit; dr += 0.5) {
                const int x = static_cast<int>(c.x() + (r + dr) * std::cos(t));
                const int y = static_cast<int>(c.y() - (r + dr) * std::sin(t));
                hit = qGray(img.pixel(x, y)) < 200;
            }
            EXPECT_TRUE(hit) << "gap at " << deg << " degrees";
        }
    }
}

}  // namespace
}  // namespace kovra::fig

namespace kovra::fig {
namespace {

// Text layouts are kept between redraws: every measure must still follow the text, its size,
// weight and the resolution, and equal what the font's metrics give afresh.
TEST(TextLayoutCache, MeasuresFollowEveryChange) {
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    auto context = [&](double dpi) {
        RenderContext ctx;
        ctx.painter = &painter;
        ctx.dpi = dpi;
        ctx.font_scale = dpi / image.logicalDpiY();
        return ctx;
    };
    const RenderContext ctx = context(100.0), fine = context(200.0);
    const QSizeF base = Text::measure(ctx, "1.25", 10.0);
    const QFontMetricsF fm(ctx.font(10.0), &image);
    EXPECT_DOUBLE_EQ(base.width(), fm.horizontalAdvance(QStringLiteral("1.25")));
    EXPECT_EQ(Text::measure(ctx, "1.25", 10.0), base);
    EXPECT_GT(Text::measure(ctx, "1.255", 10.0).width(), base.width());
    EXPECT_NEAR(Text::measure(ctx, "1.25", 20.0).width() / base.width(), 2.0, 0.1);
    EXPECT_GT(Text::measure(ctx, "1.25", 10.0, QFont::Bold).width(), base.width());
    EXPECT_NEAR(Text::measure(fine, "1.25", 10.0).width() / base.width(), 2.0, 0.1);
    EXPECT_GT(Text::measure(ctx, "1.25\n2.5", 10.0).height(), 1.5 * base.height());
    // Many different texts (more than are kept) still measure right afterwards.
    for (int i = 0; i < 3000; ++i) Text::measure(ctx, std::to_string(i), 10.0);
    EXPECT_EQ(Text::measure(ctx, "1.25", 10.0), base);
}

}  // namespace
}  // namespace kovra::fig
