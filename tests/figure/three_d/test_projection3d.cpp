// The 3D camera and the painter's order of a surface, checked against ray casting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "figure/three_d/projection3d.h"

namespace kovra::fig {
namespace {

// Checks the 3D camera by reaching the same answer along separate routes. Projected points are
// compared with expected directions, with a precomputed pixel map and with rays sent back onto a
// horizontal plane. The last test casts rays through a wavy surface to find the nearest cell by
// intersection, then requires the drawing order derived from the eye position to paint that cell
// after the ones behind it. The camera tests use these limits, whose spans are 20, 10 and 3, so
// each axis needs its own scaling.
const Limits3D LIMITS{-10, 10, -5, 5, -1, 2};

TEST(Projection3D, TopViewAndCentre) {
    const Projection3D top(90, -90, LIMITS);
    // The middle of the limits is (0, 0, 0.5), as z runs from -1 to 2, and it must project to the
    // screen origin.
    const Projected c = top.project({0, 0, 0.5});
    EXPECT_NEAR(c.x, 0.0, 1e-12);
    EXPECT_NEAR(c.y, 0.0, 1e-12);
    const Projected corner = top.project({10, -5, 0.5});
    EXPECT_GT(corner.x, 0.0);  // +x to the right
    EXPECT_LT(corner.y, 0.0);  // -y down
    // Higher points are nearer the eye.
    EXPECT_LT(top.project({0, 0, 2}).depth, top.project({0, 0, -1}).depth);
    // Side view from +x: y runs to the right, z up.
    const Projection3D side(0, 0, LIMITS);
    EXPECT_GT(side.project({0, 5, 0.5}).x, 0.0);
    EXPECT_GT(side.project({0, 0, 2}).y, 0.0);
    EXPECT_LT(side.project({10, 0, 0.5}).depth, side.project({-10, 0, 0.5}).depth);
}

// The folded per-area map gives the pixels and depths of project() and to_pixel(), in any view,
// for limits running either way, and for points of a plane z = c by x and y alone.
TEST(Projection3D, PixelMapAgreesWithProjectAndToPixel) {
    const QRectF area(37.5, 20.25, 640, 410);
    for (const Limits3D limits : {LIMITS, Limits3D{10, -10, -5, 5, 2, -1}}) {
        for (const double elev : {-90.0, -20.0, 0.0, 30.0, 90.0})
            for (const double azim : {-180.0, -60.0, 0.0, 45.0, 135.0}) {
                const Projection3D proj(elev, azim, limits, area.width() / area.height());
                const Projection3D::PixelMap map = proj.pixel_map(area);
                for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{10, -5, 2}, Vec3{-7.5, 3.25, -1}, Vec3{2, 4, 0.5}}) {
                    const Projected q = proj.project(p);
                    const QPointF expected = Projection3D::to_pixel(q.xy(), area);
                    // The plane map has z folded in beforehand, so it must reach the same pixel
                    // from x and y alone.
                    const QPointF got = map.pixel(p), on_plane = map.plane(p.z).pixel(p.x, p.y);
                    EXPECT_NEAR(got.x(), expected.x(), 1e-9);
                    EXPECT_NEAR(got.y(), expected.y(), 1e-9);
                    EXPECT_NEAR(on_plane.x(), expected.x(), 1e-9);
                    EXPECT_NEAR(on_plane.y(), expected.y(), 1e-9);
                    EXPECT_NEAR(map.depth(p), q.depth, 1e-12);
                }
            }
    }
}

TEST(Projection3D, BoxAspectAndFitInEveryView) {
    // The default view stays inside the area.
    for (int k = 0; k < 8; ++k) {
        // The three bits of k pick a corner of the box: k = 5 sets bits 0 and 2 and gives (10, -5,
        // 2).
        const Projected q = Projection3D(30, -60, LIMITS, 1.44).project({k & 1 ? 10.0 : -10.0, k & 2 ? 5.0 : -5.0, k & 4 ? 2.0 : -1.0});
        EXPECT_LE(std::abs(q.x), 1.0);
        EXPECT_LE(std::abs(q.y), 1.0);
    }
    const Projection3D p(0, -90, LIMITS, 1.0);
    const Vec3 b = p.to_box({10, 5, 2});
    // Box coordinates are centred on zero, so the upper corner gives half of each side: 0.5, 0.5
    // and 0.375 stand for sides of 1, 1 and 0.75.
    EXPECT_NEAR(b.x, 0.5, 1e-12);
    EXPECT_NEAR(b.y, 0.5, 1e-12);
    EXPECT_NEAR(b.z, 0.375, 1e-12);  // 3 : 4
    for (double elev = -90; elev <= 90; elev += 15)
        for (double azim = -180; azim <= 180; azim += 20)
            for (const double aspect : {0.5, 1.0, 1.44}) {
                const Projection3D v(elev, azim, LIMITS, aspect);
                for (int k = 0; k < 8; ++k) {
                    const Projected q = v.project({k & 1 ? 10.0 : -10.0, k & 2 ? 5.0 : -5.0, k & 4 ? 2.0 : -1.0});
                    // The bound is looser than for the default view above, because in other views
                    // a corner may pass the edge of the area at 1.0.
                    EXPECT_LE(std::abs(q.x), 1.2);
                    EXPECT_LE(std::abs(q.y), 1.2);
                }
            }
}

// A long lens: at the usual elevation the box's vertical edges lean only slightly on screen.
TEST(Projection3D, VerticalEdgesStayNearlyUpright) {
    for (const double azim : {-60.0, 0.0, 45.0, 180.0}) {
        const Projection3D p(30, azim, LIMITS, 1.0);
        for (const double x : {-10.0, 10.0})
            for (const double y : {-5.0, 5.0}) {
                const Projected a = p.project({x, y, -1}), b = p.project({x, y, 2});
                // The angle is measured from the vertical. The height difference keeps its sign,
                // so an edge drawn upside down would give more than 90 degrees and fail too.
                const double lean = std::atan2(std::abs(b.x - a.x), b.y - a.y) * 180.0 / 3.14159265358979;
                EXPECT_LT(lean, 4.5) << azim << " " << x << " " << y;
            }
    }
}

TEST(Projection3D, RayMeetsPlaneAtTheProjectedPoint) {
    for (const auto& [elev, azim] : {std::pair{30.0, -60.0}, {10.0, 135.0}, {-40.0, 250.0}, {89.0, 0.0}}) {
        const Projection3D p(elev, azim, LIMITS, 1.4);
        for (const Vec3 q : {Vec3{1, 2, 0.5}, Vec3{-9, 4, -1}, Vec3{7, -3, 1.9}}) {
            // Projection to the screen loses the depth; giving the plane's z back is what makes
            // the point recoverable.
            const auto hit = p.ray_meets_z(p.project(q).xy(), q.z);
            ASSERT_TRUE(hit.has_value());
            EXPECT_NEAR(hit->x, q.x, 1e-9);
            EXPECT_NEAR(hit->y, q.y, 1e-9);
            EXPECT_DOUBLE_EQ(hit->z, q.z);
        }
    }
    // A horizontal ray (side view, eye level) never meets a horizontal plane.
    const Projection3D side(0, 0, LIMITS);
    EXPECT_FALSE(side.ray_meets_z(side.project({0, 0, 0.5}).xy(), 1.0).has_value());
}

TEST(GridCellCoordinate, InsideAndBeyondBothDirections) {
    const double up[] = {0, 1, 3};
    const double down[] = {3, 1, 0};
    // The whole part is the cell and the rest the fraction across it: 2 lies halfway between nodes
    // 1 and 3, hence 1 + 0.5.
    EXPECT_DOUBLE_EQ(grid_cell_coordinate(up, 2.0), 1.5);
    EXPECT_DOUBLE_EQ(grid_cell_coordinate(up, -1.0), -1.0);
    EXPECT_DOUBLE_EQ(grid_cell_coordinate(up, 5.0), 3.0);
    // Coordinates count along the array even when its values fall: 2 is halfway from 3 to 1, hence
    // 0.5.
    EXPECT_DOUBLE_EQ(grid_cell_coordinate(down, 2.0), 0.5);
    EXPECT_DOUBLE_EQ(grid_cell_coordinate(down, 0.5), 1.5);
}

// Möller–Trumbore: ray parameter of the hit, if any.
std::optional<double> hit_triangle(const Projection3D::Ray& r, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 e1 = b - a, e2 = c - a;
    const Vec3 h = r.direction.cross(e2);
    const double det = e1.dot(h);
    // A determinant near zero means the ray runs parallel to the triangle, and the divisions below
    // would blow up.
    if (std::abs(det) < 1e-14) return std::nullopt;
    const Vec3 s = r.origin - a;
    const double u = s.dot(h) / det;
    if (u < 0 || u > 1) return std::nullopt;
    const Vec3 q = s.cross(e1);
    const double v = r.direction.dot(q) / det;
    // u and v are weights along the two edges from a; a sum above 1 lies past the edge joining b
    // and c.
    if (v < 0 || u + v > 1) return std::nullopt;
    const double t = e2.dot(q) / det;
    // Hits behind the ray's origin do not count.
    return t > 0 ? std::optional<double>(t) : std::nullopt;
}

TEST(GridBackToFront, FrontmostCellUnderEveryRayIsDrawnLast) {
    // A wavy surface with steep walls, seen from several sides, above and below.
    const int n = 14;
    std::vector<double> x(n), y(n), z(n * n);
    for (int k = 0; k < n; ++k) x[k] = -10 + 20.0 * k / (n - 1), y[k] = -5 + 10.0 * k / (n - 1);
    // Rows follow y and columns follow x. The heights stay within 0.5 ± 1.4, so inside the z
    // limits of -1 to 2.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) z[i * n + j] = 0.5 + 1.4 * std::sin(x[j] * 0.7) * std::cos(y[i] * 0.9);
    for (const auto& [elev, azim] : {std::pair{30.0, -60.0}, {15.0, 180.0}, {5.0, 40.0}, {-25.0, 110.0}, {70.0, -150.0}}) {
        SCOPED_TRACE(testing::Message() << elev << " " << azim);
        const Projection3D p(elev, azim, LIMITS);
        const Vec3 eye = p.eye_data();
        // The order depends only on the grid and the eye's x and y; the heights are not passed in.
        const auto order = grid_back_to_front(x, y, eye.x, eye.y);
        ASSERT_EQ(order.size(), static_cast<std::size_t>((n - 1) * (n - 1)));
        std::vector<int> rank(order.size());
        // Inverts the order, from cell number to drawing position, so a higher rank means painted
        // later and on top.
        for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<int>(r);
        int checked = 0;
        for (double sx = -0.95; sx < 1; sx += 0.037)
            for (double sy = -0.95; sy < 1; sy += 0.037) {
                const auto ray = p.ray_box({sx, sy});
                std::vector<std::pair<double, int>> hits;
                for (int i = 0; i + 1 < n; ++i)
                    for (int j = 0; j + 1 < n; ++j) {
                        // The rays are in box coordinates, so the corners must be converted before
                        // the two can be intersected.
                        auto at = [&](int ii, int jj) { return p.to_box({x[jj], y[ii], z[ii * n + jj]}); };
                        const Vec3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
                        // Four corners need not be coplanar, so each cell is split along its a-c
                        // diagonal. Both halves carry the same number, i * 13 + j here.
                        for (const auto t : {hit_triangle(ray, a, b, c), hit_triangle(ray, a, c, d)})
                            if (t) hits.emplace_back(*t, i * (n - 1) + j);
                    }
                if (hits.size() < 2) continue;
                // Pairs sort by ray parameter first, which puts the visible hit at index 0.
                std::sort(hits.begin(), hits.end());
                for (std::size_t h = 1; h < hits.size(); ++h) {
                    // Two hits in one cell say nothing about the order between cells, and hits at
                    // the same distance, as on a shared edge, have no front or back.
                    if (hits[h].second == hits[0].second || hits[h].first - hits[0].first < 1e-9) continue;
                    EXPECT_GT(rank[hits[0].second], rank[hits[h].second]);
                    ++checked;
                }
            }
        // Without this count the test would pass even if no ray ever crossed two cells.
        EXPECT_GT(checked, 20);
    }
}

}  // namespace
}  // namespace kovra::fig
