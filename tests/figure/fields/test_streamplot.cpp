// Stream lines: spacing by the occupancy grid, accuracy on a rotation, stopping rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/fields/streamplot.h"

namespace kovra::fig {
namespace {

struct Sampled {
    std::vector<double> x, y, u, v;
    VectorField field() const { return {x, y, u, v}; }
};

Sampled sample(int n, double lo, double hi, const std::function<std::pair<double, double>(double, double)>& f) {
    Sampled s;
    for (int k = 0; k < n; ++k) s.x.push_back(lo + (hi - lo) * k / (n - 1));
    s.y = s.x;
    for (double yv : s.y)
        for (double xv : s.x) {
            const auto [u, v] = f(xv, yv);
            s.u.push_back(u);
            s.v.push_back(v);
        }
    return s;
}

int cell_of(QPointF p, double lo, double hi, int n) {
    auto idx = [&](double v) { return std::clamp(static_cast<int>(std::floor((v - lo) / (hi - lo) * n)), 0, n - 1); };
    return idx(p.y()) * n + idx(p.x());
}

TEST(StreamLines, RotationGivesCirclesThatNeverShareACell) {
    const Sampled s = sample(40, -10, 10, [](double x, double y) { return std::pair{y, -x}; });
    StreamOptions o;
    o.density_x = o.density_y = 1.2;
    const StreamResult r = stream_lines(s.field(), o);
    EXPECT_EQ(r.mask_columns, 36);
    ASSERT_GT(r.lines.size(), 10u);
    std::map<int, std::size_t> owner;
    for (std::size_t l = 0; l < r.lines.size(); ++l) {
        const auto& line = r.lines[l];
        ASSERT_EQ(line.points.size(), line.speed.size());
        // Each point's cell belongs to this line only, and the line never comes back to a cell.
        std::set<int> left_behind;
        int current = -1;
        const double r0 = std::hypot(line.points.front().x(), line.points.front().y());
        for (std::size_t k = 0; k < line.points.size(); ++k) {
            const QPointF p = line.points[k];
            const int c = cell_of(p, -10, 10, 36);
            const auto [it, fresh] = owner.emplace(c, l);
            EXPECT_EQ(it->second, l) << "cell " << c << " shared";
            if (c != current) {
                EXPECT_EQ(left_behind.count(c), 0u) << "line " << l << " re-entered cell " << c;
                if (current >= 0) left_behind.insert(current);
                current = c;
            }
            // Clockwise circles: the radius holds (away from the clipped border) and speed = r.
            const double radius = std::hypot(p.x(), p.y());
            if (r0 < 9.0 && r0 > 1.0) {
                EXPECT_NEAR(radius, r0, 0.03 * r0 + 0.05);
            }
            EXPECT_NEAR(line.speed[k], radius, 0.05 * radius + 0.3);
        }
    }
}

TEST(StreamLines, UniformFlowRunsBorderToBorderAndVanishingFieldDrawsNothing) {
    const Sampled flow = sample(20, 0, 1, [](double, double) { return std::pair{1.0, 0.0}; });
    const StreamResult r = stream_lines(flow.field());
    ASSERT_FALSE(r.lines.empty());
    for (const auto& line : r.lines) {
        EXPECT_NEAR(line.points.front().x(), 0.0, 1e-9);
        EXPECT_NEAR(line.points.back().x(), 1.0, 1e-9);
        EXPECT_NEAR(line.points.front().y(), line.points.back().y(), 1e-9);
    }
    EXPECT_EQ(r.lines.size(), 30u);  // one per row of cells

    const Sampled still = sample(10, 0, 1, [](double, double) { return std::pair{0.0, 0.0}; });
    EXPECT_TRUE(stream_lines(still.field()).lines.empty());

    // A sink at the centre: the first line runs into it and stops where the field vanishes;
    // later ones stop at the cells already taken around it.
    const Sampled sink = sample(41, -1, 1, [](double x, double y) { return std::pair{-x, -y}; });
    const auto sunk = stream_lines(sink.field()).lines;
    ASSERT_FALSE(sunk.empty());
    EXPECT_LT(std::hypot(sunk[0].points.back().x(), sunk[0].points.back().y()), 0.1);
}

TEST(StreamLines, RequiresIncreasingRangesAndMatchingSizes) {
    Sampled s = sample(5, 0, 1, [](double x, double y) { return std::pair{x, y}; });
    std::reverse(s.x.begin(), s.x.end());
    EXPECT_THROW(stream_lines(s.field()), FigureError);
    Sampled t = sample(5, 0, 1, [](double x, double y) { return std::pair{x, y}; });
    t.u.pop_back();
    EXPECT_THROW(stream_lines(t.field()), FigureError);
    Sampled flat = sample(5, 0, 1, [](double x, double y) { return std::pair{x, y}; });
    flat.y.assign(5, 0.0);
    EXPECT_THROW(stream_lines(flat.field()), FigureError);
}

// Uneven grid spacing (dense in the middle) samples the same rotation: still circles.
TEST(StreamLines, UnevenGridSpacingKeepsTheCircles) {
    Sampled s;
    for (int k = 0; k < 41; ++k) {
        const double t = -1.0 + 2.0 * k / 40;
        s.x.push_back(10.0 * (0.3 * t + 0.7 * t * t * t));
    }
    s.y = s.x;
    for (double yv : s.y)
        for (double xv : s.x) s.u.push_back(yv), s.v.push_back(-xv);
    const StreamResult r = stream_lines(s.field());
    ASSERT_GT(r.lines.size(), 5u);
    int checked = 0;
    for (const auto& line : r.lines) {
        const double r0 = std::hypot(line.points.front().x(), line.points.front().y());
        if (!(r0 > 2.0 && r0 < 8.0)) continue;
        for (const QPointF& p : line.points) EXPECT_NEAR(std::hypot(p.x(), p.y()), r0, 0.03 * r0 + 0.05);
        ++checked;
    }
    EXPECT_GT(checked, 2);
}

// Lines are inked along their points in the colour of their speed, opaque or translucent alike.
TEST(StreamplotDrawing, InksTheLinesInTheirSpeedColour) {
    const Sampled s = sample(40, -10, 10, [](double x, double y) { return std::pair{y, -x}; });
    struct Case {
        std::optional<double> alpha;
        int min_ink;  // how far the line's pixels are from white, at least (in their weakest channel's terms)
    };
    for (const Case c : {Case{std::nullopt, 150}, Case{0.4, 50}}) {
        SCOPED_TRACE(c.alpha.value_or(1.0));
        Figure fig;
        auto ax = fig.add_subplot();
        auto sp = ax->add_artist(std::make_shared<StreamplotSet>(s.x, s.y, s.u, s.v, StreamplotOptions{.alpha = c.alpha}));
        const QImage img = fig.render();
        int checked = 0;
        for (const auto& line : sp->result().lines) {
            for (std::size_t k = 1; k + 1 < line.points.size(); k += 7) {
                const QPointF px = ax->data_to_pixel(line.points[k].x(), line.points[k].y());
                // The most inked pixel next to the point (plasma's colours are all far from white in
                // some channel).
                int darkest = 255;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QRgb c = img.pixel(int(px.x()) + dx, int(px.y()) + dy);
                        darkest = std::min({darkest, qRed(c), qGreen(c), qBlue(c)});
                    }
                EXPECT_GE(255 - darkest, c.min_ink) << line.points[k].x() << " " << line.points[k].y();
                ++checked;
            }
        }
        EXPECT_GT(checked, 50);
    }
}

TEST(StreamplotDrawing, ArrowheadsAreAsWideAsTheyAreLong) {
    // Horizontal lines of a uniform flow: the tallest inked column is an arrowhead, 6.4 points
    // across at size 1 and twice that at size 2 (the lines themselves are 1.5 points wide).
    const Sampled s = sample(30, -10, 10, [](double, double) { return std::pair{1.0, 0.0}; });
    for (const double size : {1.0, 2.0}) {
        SCOPED_TRACE(size);
        Figure fig(10, 7, 100);
        auto ax = fig.add_subplot();
        ax->add_artist(std::make_shared<StreamplotSet>(s.x, s.y, s.u, s.v,
                                                       StreamplotOptions{.density = 0.5, .arrowsize = size}));
        const QImage img = fig.render();
        const QRect inside = ax->bbox().toAlignedRect().adjusted(4, 4, -4, -4);
        int tallest = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            int run = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                run = qGray(img.pixel(x, y)) < 200 ? run + 1 : 0;
                tallest = std::max(tallest, run);
            }
        }
        const double expected = 6.4 * size * 100.0 / 72.0;
        EXPECT_NEAR(tallest, expected, 1.5);
    }
}

}  // namespace
}  // namespace kovra::fig
