// Contour tracing on fields whose iso-lines and bands are known in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <thread>

#include "figure/fields/contour.h"
#include "figure/figure_error.h"
#include "figure/raster/parallel_bands.h"

namespace kovra::fig {
namespace {

struct Field {
    std::vector<double> x, y, z;
    ContourGrid grid() const { return {x, y, z}; }
};

Field sample(int n, double lo, double hi, const std::function<double(double, double)>& f) {
    Field g;
    for (int k = 0; k < n; ++k) g.x.push_back(lo + (hi - lo) * k / (n - 1));
    g.y = g.x;
    for (double yv : g.y)
        for (double xv : g.x) g.z.push_back(f(xv, yv));
    return g;
}

double total_area(const ContourRegion& r) {
    double a = 0.0;
    for (const auto& ring : r.rings) a += ring_area(ring);
    return a;
}

TEST(ContourLines, CircleIsOneClosedLineOnTheRadius) {
    const Field f = sample(81, -2, 2, [](double x, double y) { return x * x + y * y; });
    const auto paths = contour_lines(f.grid(), 1.0);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].closed);
    for (const QPointF& p : paths[0].points) EXPECT_NEAR(std::hypot(p.x(), p.y()), 1.0, 2e-3);
    EXPECT_NEAR(std::abs(ring_area(paths[0].points)), std::numbers::pi, 0.01);
    // Two concentric levels, traced together, keep their own lines.
    const double levels[] = {2.25, 0.25};
    const auto both = contour_lines(f.grid(), levels);
    ASSERT_EQ(both.size(), 2u);
    ASSERT_EQ(both[0].size(), 1u);
    EXPECT_NEAR(std::hypot(both[0][0].points[0].x(), both[0][0].points[0].y()), 1.5, 5e-3);
    EXPECT_NEAR(std::hypot(both[1][0].points[0].x(), both[1][0].points[0].y()), 0.5, 5e-3);
}

TEST(ContourLines, LevelOutsideDataGivesNothingAndOpenLinesReachTheBorder) {
    const Field f = sample(11, -1, 1, [](double x, double) { return x; });
    EXPECT_TRUE(contour_lines(f.grid(), 5.0).empty());
    const auto paths = contour_lines(f.grid(), 0.25);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FALSE(paths[0].closed);
    ASSERT_EQ(paths[0].points.size(), 11u);
    for (const QPointF& p : paths[0].points) EXPECT_NEAR(p.x(), 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(std::abs(paths[0].points.front().y() - paths[0].points.back().y()), 2.0);
}

TEST(ContourLines, SaddleIsResolvedByTheCentreAverage) {
    // One cell, diagonal corners high: lower-left and upper-right 1, the others -1 (centre 0).
    Field f{{0, 1}, {0, 1}, {1, -1, -1, 1}};
    struct Case {
        double level;
        bool high_corners_joined;
    };
    for (const Case c : {Case{0.5, false}, Case{-0.5, true}, Case{0.0, true}}) {
        SCOPED_TRACE(c.level);
        const auto paths = contour_lines(f.grid(), c.level);
        ASSERT_EQ(paths.size(), 2u);
        // Each segment cuts off one corner: a high one when the high corners stay apart.
        for (const auto& p : paths) {
            ASSERT_EQ(p.points.size(), 2u);
            const QPointF mid = 0.5 * (p.points[0] + p.points[1]);
            const bool near_high_corner = (mid.x() < 0.5) == (mid.y() < 0.5);
            EXPECT_EQ(near_high_corner, !c.high_corners_joined);
        }
        // The region above the level is one piece when joined, two otherwise.
        const auto polys = region_polygons(contour_region(f.grid(), c.level));
        EXPECT_EQ(polys.size(), c.high_corners_joined ? 1u : 2u);
    }
}

TEST(ContourLines, PlateauIsRingedAndNanHolesCutLines) {
    // A plateau of 1 over [-0.5, 0.5]^2 on a field of 0.
    const Field plateau = sample(21, -1, 1, [](double x, double y) {
        return std::abs(x) <= 0.5 + 1e-9 && std::abs(y) <= 0.5 + 1e-9 ? 1.0 : 0.0;
    });
    const auto ring = contour_lines(plateau.grid(), 0.5);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_TRUE(ring[0].closed);
    // The region at the plateau's own value is the plateau itself.
    EXPECT_NEAR(total_area(contour_region(plateau.grid(), 1.0)), 1.0, 1e-9);

    // z = x with a NaN at the centre: the line x = 0.05 is broken by the hole's four cells.
    Field holed = sample(21, -1, 1, [](double x, double) { return x; });
    holed.z[10 * 21 + 10] = std::numeric_limits<double>::quiet_NaN();
    const auto broken = contour_lines(holed.grid(), 0.05);
    ASSERT_EQ(broken.size(), 2u);
    for (const auto& p : broken) EXPECT_FALSE(p.closed);
    // Infinity is left out like NaN.
    holed.z[10 * 21 + 10] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(contour_lines(holed.grid(), 0.05).size(), 2u);
}

TEST(ContourBands, AnnulusIsAPolygonWithAHoleAndBandsTileTheDomain) {
    const Field f = sample(121, -2, 2, [](double x, double y) { return x * x + y * y; });
    const auto band = contour_band(f.grid(), 1.0, 2.0);
    const auto polys = region_polygons(band);
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].holes.size(), 1u);
    EXPECT_NEAR(total_area(band), std::numbers::pi, 0.01);
    EXPECT_GT(ring_area(polys[0].outer), 0.0);
    EXPECT_LT(ring_area(polys[0].holes[0]), 0.0);

    // Bands from below the minimum to above the maximum cover the whole square exactly once.
    const double levels[] = {-0.1, 0.5, 1.0, 2.0, 3.5, 5.0, 8.5};
    const auto bands = contour_bands(f.grid(), levels);
    ASSERT_EQ(bands.size(), 6u);
    double sum = 0.0;
    for (const auto& b : bands) {
        const double a = total_area(b);
        EXPECT_GE(a, -1e-9);
        sum += a;
    }
    EXPECT_NEAR(sum, 16.0, 1e-9);
    // The middle of the square (0 < 0.5) lies in the first band only.
    EXPECT_NEAR(total_area(bands[0]), std::numbers::pi * 0.5 + 0.1 * 0, 0.02);
}

TEST(ContourBands, NanCellsMakeHolesAndReversedAxesKeepOrientation) {
    Field f = sample(11, 0, 1, [](double x, double) { return x; });
    f.z[5 * 11 + 5] = std::numeric_limits<double>::quiet_NaN();  // removes 4 cells of 0.01
    const double levels[] = {-1.0, 2.0};
    const auto bands = contour_bands(f.grid(), levels);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR(total_area(bands[0]), 1.0 - 0.04, 1e-12);
    const auto polys = region_polygons(bands[0]);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].holes.size(), 1u);

    // x running right to left: outer rings are still counter-clockwise in data space.
    Field r = sample(11, 0, 1, [](double x, double) { return x; });
    std::reverse(r.x.begin(), r.x.end());
    for (int i = 0; i < 11; ++i) std::reverse(r.z.begin() + i * 11, r.z.begin() + (i + 1) * 11);
    const auto rb = contour_band(r.grid(), 0.2, 0.7);
    EXPECT_NEAR(total_area(rb), 0.5, 1e-12);
}

// Odd-even membership of a point in a region's rings.
bool inside(const ContourRegion& r, QPointF p) {
    bool in = false;
    for (const auto& ring : r.rings)
        for (std::size_t a = 0, b = ring.size() - 1; a < ring.size(); b = a++)
            if ((ring[a].y() > p.y()) != (ring[b].y() > p.y()) &&
                p.x() < ring[a].x() + (p.y() - ring[a].y()) * (ring[b].x() - ring[a].x()) / (ring[b].y() - ring[a].y()))
                in = !in;
    return in;
}

TEST(ContourBands, SaddlesTiesAndDiagonalNanHolesAreCoveredExactlyOnce) {
    // A coarse integer-valued field (saddles, plateaus, corners equal to a level) with two NaN
    // vertices whose holes touch at one grid vertex; levels traced together as a filled plot does.
    struct Case {
        bool reverse_x;
        std::vector<double> levels;
    };
    for (const Case& c : {Case{false, {-3.5, -1.5, 0.0, 0.5, 2.0, 3.5}}, Case{true, {-2.5, -1.0, 1.0, 2.5}}}) {
        SCOPED_TRACE(c.reverse_x);
        const int n = 9;
        Field f;
        for (int k = 0; k < n; ++k) f.x.push_back(c.reverse_x ? -k : k), f.y.push_back(k);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) f.z.push_back(std::round(3.0 * std::sin(0.7 * i) * std::cos(0.6 * j)));
        f.z[2 * n + 2] = f.z[4 * n + 4] = std::numeric_limits<double>::quiet_NaN();
        const auto bands = contour_bands(f.grid(), c.levels);
        ASSERT_EQ(bands.size(), c.levels.size() - 1);
        // Area: the part of the valid cells (64 less 8) between the first and last level.
        double sum = 0.0;
        for (const auto& b : bands) sum += total_area(b);
        double expected = 0.0;
        const double lo = c.levels.front(), hi = c.levels.back();
        for (const auto& b : contour_bands(f.grid(), std::vector<double>{-10.0, 10.0})) expected += total_area(b);
        EXPECT_NEAR(expected, 56.0, 1e-9);
        if (lo <= -3.0 && hi > 3.0) EXPECT_NEAR(sum, 56.0, 1e-9);
        else EXPECT_LT(sum, 56.0 - 0.1);
        // A valid cell whose corners all lie in one band has its centre in that band only.
        int checked = 0;
        for (int i = 0; i + 1 < n; ++i) {
            for (int j = 0; j + 1 < n; ++j) {
                const double v[4] = {f.z[i * n + j], f.z[i * n + j + 1], f.z[(i + 1) * n + j], f.z[(i + 1) * n + j + 1]};
                if (!std::all_of(std::begin(v), std::end(v), [](double a) { return std::isfinite(a); })) continue;
                const auto band_of = [&](double a) {
                    return static_cast<int>(std::upper_bound(c.levels.begin(), c.levels.end(), a) - c.levels.begin()) - 1;
                };
                const int k = band_of(v[0]);
                if (k < 0 || k >= static_cast<int>(bands.size())) continue;
                if (!std::all_of(std::begin(v), std::end(v), [&](double a) { return band_of(a) == k; })) continue;
                const QPointF centre(0.5 * (f.x[j] + f.x[j + 1]), 0.5 * (f.y[i] + f.y[i + 1]));
                for (std::size_t b = 0; b < bands.size(); ++b) EXPECT_EQ(inside(bands[b], centre), b == static_cast<std::size_t>(k)) << i << "," << j;
                ++checked;
            }
        }
        EXPECT_GT(checked, 0);
        // Every band is oriented with its region on the left and groups into polygons of the same area.
        for (const auto& b : bands) {
            double poly_area = 0.0;
            for (const auto& poly : region_polygons(b)) {
                poly_area += ring_area(poly.outer);
                for (const auto& h : poly.holes) poly_area += ring_area(h);
            }
            EXPECT_NEAR(poly_area, total_area(b), 1e-9);
            EXPECT_GE(total_area(b), -1e-9);
        }
    }
}

// Random values on uneven axes (either direction), with ties on a few steps (many saddles and
// corners exactly on a level) and scattered NaNs.
Field random_field(std::mt19937& rng, int rows, int cols, bool ties) {
    Field f;
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double sx = rng() % 2 ? 1.0 : -1.0, sy = rng() % 2 ? 1.0 : -1.0;
    for (int j = 0; j < cols; ++j) f.x.push_back(sx * (j + 0.3 * std::sin(j)));
    for (int i = 0; i < rows; ++i) f.y.push_back(sy * (0.7 * i + 0.2 * std::cos(i)));
    for (int k = 0; k < rows * cols; ++k) {
        double v = ties ? std::round(3.0 * u(rng)) / 3.0 : u(rng);
        if (rng() % 19 == 0) v = std::numeric_limits<double>::quiet_NaN();
        f.z.push_back(v);
    }
    return f;
}

void expect_same_lines(const std::vector<ContourPath>& a, const std::vector<ContourPath>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].closed, b[i].closed);
        EXPECT_EQ(a[i].points, b[i].points);
    }
}

TEST(ContourLines, AllLevelsTracedTogetherMatchEachLevelTracedAlone) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const Field f = random_field(rng, 2 + static_cast<int>(rng() % 30), 2 + static_cast<int>(rng() % 30), trial % 2 == 0);
        // Levels in no order, one repeated, one on the tie values, one not a number.
        std::vector<double> levels{0.5, -1.0 / 3.0, 0.1, -0.75, 0.5, 1.0 / 3.0, std::nan("")};
        const auto together = contour_lines(f.grid(), levels);
        ASSERT_EQ(together.size(), levels.size());
        for (std::size_t k = 0; k < levels.size(); ++k) expect_same_lines(together[k], contour_lines(f.grid(), levels[k]));
        EXPECT_TRUE(together.back().empty());
    }
}

// A large grid is traced in bands of rows on several threads: the same lines and bands, in the
// same order, as on one thread.
TEST(ContourLines, LargeGridsGiveTheSameResultOnAnyNumberOfThreads) {
    std::mt19937 rng(5);
    const int rows = 300, cols = 280;
    Field f = random_field(rng, rows, cols, false);
    for (std::size_t k = 0; k < f.z.size(); ++k)
        if (!std::isnan(f.z[k])) f.z[k] = std::sin(0.05 * double(k % cols)) * std::cos(0.04 * double(k / cols)) + 0.05 * f.z[k];
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(row_bands(rows - 1, cols - 1).size(), 2u);
    }
    std::vector<double> levels;
    for (int k = 0; k <= 20; ++k) levels.push_back(-1.0 + 0.1 * k);
    set_max_bands(1);
    const auto lines1 = contour_lines(f.grid(), levels);
    const auto bands1 = contour_bands(f.grid(), levels);
    set_max_bands(8);
    const auto lines8 = contour_lines(f.grid(), levels);
    const auto bands8 = contour_bands(f.grid(), levels);
    for (std::size_t k = 0; k < levels.size(); ++k) expect_same_lines(lines1[k], lines8[k]);
    ASSERT_EQ(bands1.size(), bands8.size());
    for (std::size_t k = 0; k < bands1.size(); ++k) EXPECT_EQ(bands1[k].rings, bands8[k].rings);
}

TEST(ContourGridValidation, RejectsBadShapes) {
    const std::vector<double> x{0, 1, 2}, y{0, 1}, z{0, 1, 2, 3, 4, 5}, bad_x{0, 2, 1};
    EXPECT_NO_THROW(validate_contour_grid({x, y, z}));
    EXPECT_THROW(validate_contour_grid({x, y, std::span<const double>(z).first(5)}), FigureError);
    EXPECT_THROW(validate_contour_grid({bad_x, y, z}), FigureError);
    const double descending[] = {1.0, 0.5};
    EXPECT_THROW(contour_bands({x, y, z}, descending), FigureError);
}

}  // namespace
}  // namespace kovra::fig
