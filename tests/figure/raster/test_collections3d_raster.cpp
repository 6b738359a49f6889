// Surface cells and floor bands written straight into the image: against the painter's own fills,
// neighbours without seams, whole scenes the same as through the painter, vector output kept.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "figure/three_d/axes3d.h"
#include "figure/figure.h"
#include "figure/raster/polygon_raster.h"
#include "figure/gallery_scenes.h"

namespace kovra::fig {
namespace {

QImage blank(int w = 120, int h = 100) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Pixels whose alpha differs by more than `tol`, and the largest difference.
struct Diff {
    int count = 0, worst = 0;
};
Diff alpha_diff(const QImage& a, const QImage& b, int tol) {
    Diff d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int e = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            d.worst = std::max(d.worst, e);
            d.count += e > tol;
        }
    return d;
}

double alpha_sum(const QImage& img) {
    double s = 0.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) s += qAlpha(img.pixel(x, y)) / 255.0;
    return s;
}

double shoelace(const std::vector<QPointF>& p) {
    double a = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const QPointF& u = p[k];
        const QPointF& v = p[(k + 1) % p.size()];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return 0.5 * std::abs(a);
}

// Convex quadrilaterals, thin slivers and non-convex ones (a dart and a bow tie).
std::vector<std::array<QPointF, 4>> sample_quads() {
    std::vector<std::array<QPointF, 4>> quads = {
        {QPointF(10.3, 10.2), QPointF(70.7, 14.1), QPointF(85.2, 80.5), QPointF(8.1, 64.4)},
        {QPointF(20.5, 5.5), QPointF(22.5, 5.5), QPointF(22.5, 95.5), QPointF(20.5, 95.5)},  // edges on pixel centres
        {QPointF(5, 50), QPointF(110, 47), QPointF(111, 49.6), QPointF(6, 52.1)},           // a sliver
        {QPointF(10, 10), QPointF(100, 30), QPointF(40, 40), QPointF(30, 90)},              // a dart
        {QPointF(10, 10), QPointF(90, 80), QPointF(90, 10), QPointF(10, 80)},               // a bow tie
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-20.0, 140.0);
    for (int k = 0; k < 12; ++k) quads.push_back({QPointF(u(rng), u(rng)), QPointF(u(rng), u(rng)), QPointF(u(rng), u(rng)), QPointF(u(rng), u(rng))});
    return quads;
}

TEST(PolygonRaster, CentreSampledFillsMatchThePainterWithoutAntialiasing) {
    const QRgb opaque = qRgba(200, 30, 60, 255);
    for (const auto& q : sample_quads()) {
        SCOPED_TRACE(testing::Message() << q[0].x() << "," << q[0].y() << " " << q[2].x() << "," << q[2].y());
        QImage theirs = blank(), ours = blank(), quad = blank();
        {
            QPainter p(&theirs);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(opaque));
            p.drawPolygon(q.data(), 4);
        }
        {
            QPainter p(&ours);
            PolygonRaster(*raster_target(p)).fill(q, opaque);
        }
        {
            QPainter p(&quad);
            PolygonRaster(*raster_target(p)).fill_quad(q, 0, opaque, false);
        }
        // Only pixels whose centre is within rounding of an edge may go the other way.
        const double perimeter = std::hypot(q[1].x() - q[0].x(), q[1].y() - q[0].y()) + std::hypot(q[2].x() - q[1].x(), q[2].y() - q[1].y()) +
                                 std::hypot(q[3].x() - q[2].x(), q[3].y() - q[2].y()) + std::hypot(q[0].x() - q[3].x(), q[0].y() - q[3].y());
        EXPECT_LE(alpha_diff(theirs, ours, 0).count, 2 + static_cast<int>(0.02 * perimeter));
        EXPECT_LE(alpha_diff(theirs, quad, 0).count, 2 + static_cast<int>(0.02 * perimeter));
    }
}

TEST(PolygonRaster, RingsWithHolesByEitherRule) {
    // An outer square with a square hole, the hole's ring turning the same way (a winding fill
    // covers it) and then the other way (both rules leave it empty).
    const std::vector<QPointF> same = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {30, 30}, {70, 30}, {70, 70}, {30, 70}};
    const std::vector<QPointF> reverse = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {30, 30}, {30, 70}, {70, 70}, {70, 30}};
    const std::vector<int> ends = {4, 8};
    struct Case {
        const std::vector<QPointF>* points;
        PolygonRaster::Rule rule;
        Qt::FillRule qt_rule;
        double area;
    };
    const Case cases[] = {{&same, PolygonRaster::Rule::OddEven, Qt::OddEvenFill, 6400 - 1600},
                          {&same, PolygonRaster::Rule::Winding, Qt::WindingFill, 6400},
                          {&reverse, PolygonRaster::Rule::Winding, Qt::WindingFill, 6400 - 1600}};
    for (const Case& c : cases) {
        QImage ours = blank(), theirs = blank();
        {
            QPainter p(&ours);
            PolygonRaster(*raster_target(p)).fill(*c.points, ends, qRgba(0, 0, 255, 255), c.rule);
        }
        {
            QPainterPath path;
            path.setFillRule(c.qt_rule);
            path.addPolygon(QPolygonF(c.points->begin(), c.points->begin() + 4));
            path.closeSubpath();
            path.addPolygon(QPolygonF(c.points->begin() + 4, c.points->end()));
            path.closeSubpath();
            QPainter p(&theirs);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillPath(path, QColor(0, 0, 255));
        }
        EXPECT_DOUBLE_EQ(alpha_sum(ours), c.area);
        EXPECT_EQ(alpha_diff(ours, theirs, 0).count, 0);
    }
}

TEST(PolygonRaster, SmoothedQuadsCoverTheirAreaLikeThePainter) {
    const QRgb opaque = qRgba(20, 120, 60, 255);
    for (const auto& q : sample_quads()) {
        SCOPED_TRACE(testing::Message() << q[0].x() << "," << q[0].y() << " " << q[2].x() << "," << q[2].y());
        QImage theirs = blank(), ours = blank();
        {
            QPainter p(&theirs);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(opaque));
            p.drawPolygon(q.data(), 4, Qt::OddEvenFill);
        }
        {
            QPainter p(&ours);
            PolygonRaster(*raster_target(p)).fill_quad(q, 0, opaque);
        }
        // 16 samples per pixel: each edge pixel within a sixteenth or so of the exact cover, but
        // for a few at sharp corners.
        const Diff d = alpha_diff(theirs, ours, 40);
        EXPECT_LE(d.count, 3) << "worst " << d.worst;
        const double a = alpha_sum(theirs);
        EXPECT_NEAR(alpha_sum(ours), a, 0.02 * a + 2.0);
    }
    // A quad entirely inside the image: the cover adds up to its area.
    const std::vector<QPointF> q = {{10.3, 10.2}, {70.7, 14.1}, {85.2, 80.5}, {8.1, 64.4}};
    QImage img = blank();
    {
        QPainter p(&img);
        PolygonRaster(*raster_target(p)).fill_quad(std::span<const QPointF, 4>(q.data(), 4), 0, opaque);
    }
    EXPECT_NEAR(alpha_sum(img), shoelace(q), 0.005 * shoelace(q));
}

// A distorted grid of cells in half-transparent colours: every pixel inside the grid is covered
// exactly once (no seam lets the background through, no pixel is blended twice), smoothed or not,
// while the grid's outline stays smoothed.
TEST(PolygonRaster, NeighbouringCellsMeetWithoutSeams) {
    const int n = 9;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-2.5, 2.5);
    std::vector<QPointF> node((n + 1) * (n + 1));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) node[i * (n + 1) + j] = QPointF(12 + 10.3 * j + jitter(rng), 8 + 9.1 * i + jitter(rng));
    const QRgb half = qPremultiply(qRgba(255, 0, 0, 128));
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        QImage img = blank();
        {
            QPainter p(&img);
            PolygonRaster raster(*raster_target(p));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const std::array<QPointF, 4> q = {node[i * (n + 1) + j], node[i * (n + 1) + j + 1], node[(i + 1) * (n + 1) + j + 1],
                                                      node[(i + 1) * (n + 1) + j]};
                    // Inner edges are shared; those on the grid's border are not.
                    const unsigned shared = (i > 0 ? 1u : 0u) | (j + 1 < n ? 2u : 0u) | (i + 1 < n ? 4u : 0u) | (j > 0 ? 8u : 0u);
                    raster.fill_quad(q, shared, half, smooth);
                }
        }
        // Inside the grid (well away from its border) every pixel holds the colour blended once.
        int wrong = 0;
        for (int y = 8 + 9 + 4; y < 8 + 9 * (n - 1) - 4; ++y)
            for (int x = 12 + 10 + 4; x < 12 + 10 * (n - 1) - 4; ++x) wrong += img.pixel(x, y) != half;
        EXPECT_EQ(wrong, 0);
        // The border: partly covered pixels only when smoothing.
        int partial = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) partial += qAlpha(img.pixel(x, y)) != 0 && qAlpha(img.pixel(x, y)) < 120;
        if (smooth) EXPECT_GT(partial, 100);
        else EXPECT_EQ(partial, 0);
    }
}

TEST(PolygonRaster, KeepsToTheClipAndTheDeviceScale) {
    const std::array<QPointF, 4> q = {QPointF(0, 0), QPointF(60, 0), QPointF(60, 50), QPointF(0, 50)};
    QImage img = blank();
    {
        QPainter p(&img);
        p.scale(2.0, 2.0);
        p.setClipRect(QRectF(5, 5, 20, 10));
        const auto target = raster_target(p);
        ASSERT_TRUE(target);
        PolygonRaster raster(*target);
        raster.fill_quad(q, 0, qRgba(0, 0, 0, 255));
        raster.fill(q, qRgba(0, 0, 0, 255));
    }
    // The clip is device pixels 10 ... 49 by 10 ... 29.
    EXPECT_DOUBLE_EQ(alpha_sum(img), 40.0 * 20.0);
    EXPECT_EQ(qAlpha(img.pixel(10, 10)), 255);
    EXPECT_EQ(qAlpha(img.pixel(9, 10)), 0);
    EXPECT_EQ(qAlpha(img.pixel(49, 29)), 255);
    EXPECT_EQ(qAlpha(img.pixel(50, 30)), 0);
    // Corners far outside the image and non-finite ones do no harm.
    QImage other = blank();
    {
        QPainter p(&other);
        PolygonRaster raster(*raster_target(p));
        raster.fill_quad(std::array<QPointF, 4>{QPointF(-1e12, -1e12), QPointF(1e12, -1e12), QPointF(1e12, 1e12), QPointF(-1e12, 1e12)}, 0,
                         qRgba(0, 0, 0, 255));
        raster.fill(std::array<QPointF, 3>{QPointF(0, 0), QPointF(NAN, 5), QPointF(5, 5)}, qRgba(255, 0, 0, 255));
    }
    EXPECT_DOUBLE_EQ(alpha_sum(other), 120.0 * 100.0);
    EXPECT_EQ(other.pixel(3, 4), qRgba(0, 0, 0, 255));
}

// Smoothed cells mark the edges they share with a neighbour beyond them on screen; the outline
// of the grid and a ridge seen so that the two cells fold over each other stay smoothed.
TEST(SurfaceRaster, CellsMarkTheEdgesTheyShare) {
    RenderContext ctx;
    auto shared_edges = [&](const Surface3D& surf, const Projection3D& proj) {
        Scene3D scene(proj, QRectF(0, 0, 500, 400), ctx);
        surf.collect(scene);
        std::vector<unsigned> bits;
        for (const Primitive3D& p : scene.items()) bits.push_back(p.shared_edges);
        return bits;
    };
    // A tilted plane over 4 x 4 cells: inner edges shared, the border not.
    SurfaceData plane;
    for (int k = 0; k < 5; ++k) plane.x.push_back(k), plane.y.push_back(k);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) plane.z.push_back(0.3 * j + 0.1 * i);
    const Surface3D tilted(plane, {.antialiased = true});
    const auto bits = shared_edges(tilted, Projection3D(30, -60, {0, 4, 0, 4, 0, 2}));
    ASSERT_EQ(bits.size(), 16u);
    EXPECT_EQ(bits[0], 2u | 4u);               // cell (0, 0): its right and upper neighbours
    EXPECT_EQ(bits[5], 15u);                   // cell (1, 1): all four
    EXPECT_EQ(bits[15], 1u | 8u);              // cell (3, 3)
    // Not smoothed: nothing to mark.
    EXPECT_EQ(shared_edges(Surface3D(plane), Projection3D(30, -60, {0, 4, 0, 4, 0, 2}))[5], 0u);
    // A ridge along y between two cells.
    SurfaceData ridge{{0, 1, 2}, {0, 1}, {0, 5, 0, 0, 5, 0}};
    const Surface3D roof(ridge, {.antialiased = true});
    // Seen across the ridge the two cells lie either side of it; seen along x, from the side of the
    // second cell, the first one shows above the second beyond the ridge line: a fold.
    EXPECT_EQ(shared_edges(roof, Projection3D(20, -90, {0, 2, 0, 1, 0, 5}))[0] & 2u, 2u);
    EXPECT_EQ(shared_edges(roof, Projection3D(20, 0, {0, 2, 0, 1, 0, 5}))[0] & 2u, 0u);
    // A missing corner value takes the cell out, and its neighbours smooth the edge they had with it.
    SurfaceData holed = plane;
    holed.z[1 * 5 + 1] = NAN;
    const auto around = shared_edges(Surface3D(holed, {.antialiased = true}), Projection3D(30, -60, {0, 4, 0, 4, 0, 2}));
    ASSERT_EQ(around.size(), 12u);  // the four cells at (1, 1) are left out
    EXPECT_EQ(around[2], 1u | 2u | 4u);  // cell (1, 2): not towards (1, 1)
    EXPECT_EQ(around[4], 2u | 4u);       // cell (2, 0): not towards (1, 0) nor the border
}

SurfaceData ripple(int n) { return gallery::surface_grid(n, gallery::ripple); }

// The surface with its floor map, drawn smoothed or not.
std::shared_ptr<Axes3D> floor_scene(Figure& fig, bool antialiased) {
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = ripple(120);
    SurfaceOptions so;
    so.vmin = -1, so.vmax = 1, so.alpha = 0.9, so.max_samples = 40, so.antialiased = antialiased;
    ax->plot_surface(d, so);
    PlaneContourOptions po;
    po.offset = -1.4, po.levels = 8, po.vmin = -1, po.vmax = 1, po.alpha = 0.85;
    ax->contourf_on_plane(d, po);
    ax->set_zlim(-1.4, 1.0);
    return ax;
}

// The same figure drawn on an image the raster fills accept and on one they leave to the painter:
// the pictures agree but for the pixels along cell edges (the painter's smoothed cells let the
// background show through their seams).
TEST(SurfaceRaster, ScenesMatchThePaintersDrawing) {
    for (const bool antialiased : {false, true}) {
        for (const double azim : {180.0, -60.0}) {
            SCOPED_TRACE(testing::Message() << "antialiased " << antialiased << " azim " << azim);
            Figure fig;
            auto ax = floor_scene(fig, antialiased);
            ax->view_init(30, azim);
            const QImage fast = fig.render();
            QImage slow(fast.size(), QImage::Format_ARGB32);
            slow.fill(Qt::transparent);
            {
                QPainter p(&slow);
                fig.draw(p);
            }
            const QImage a = fast.convertToFormat(QImage::Format_ARGB32), b = slow;
            int differ = 0, far = 0, drawn = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    const int e = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
                    differ += e > 3;
                    far += e > 60;
                    drawn += p != qRgba(255, 255, 255, 255);
                }
            // Smoothed edges (of lines too) are sampled 4 x 4 instead of taking exact areas: small
            // differences along them.
            if (antialiased) {
                EXPECT_LT(differ, drawn / 3) << far;
                EXPECT_LT(far, drawn / 200) << differ;
            } else {
                EXPECT_LT(differ, drawn / 30) << far;
                EXPECT_LT(far, drawn / 2000 + 20) << differ;
            }
        }
    }
}

// Vector output keeps the cells and the floor bands as shapes.
TEST(SurfaceRaster, VectorOutputStaysVector) {
    Figure fig;
    floor_scene(fig, true);
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    fig.savefig(svg, ExportFormat::Svg);
    const QByteArray text = svg.data();
    EXPECT_FALSE(text.contains("<image"));
    EXPECT_GT(text.count("<path") + text.count("<polygon"), 39 * 39);
}

// Redrawing after a turn of the view draws the new view: the same pixels as a fresh figure there.
TEST(SurfaceRaster, ViewChangesRedrawTheScene) {
    Figure turned;
    auto ax = floor_scene(turned, true);
    ax->view_init(30, 180);
    const QImage first = turned.render();
    ax->view_init(40, 20);
    const QImage second = turned.render();
    Figure fresh;
    floor_scene(fresh, true)->view_init(40, 20);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, fresh.render());
}

}  // namespace
}  // namespace kovra::fig
