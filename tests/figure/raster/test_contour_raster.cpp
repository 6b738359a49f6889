// Filled contours as pixels: the band of every point against the traced band rings, and the
// picture drawn on an image against the rings filled by the painter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QBuffer>
#include <cmath>
#include <limits>

#include "figure/raster/contour_raster.h"
#include "figure/fields/contour_set.h"
#include "figure/figure_error.h"
#include "figure/figure.h"
#include "figure/gallery_scenes.h"

namespace kovra::fig {
namespace {

// Odd-even membership of a point in a region's rings, and its distance to the nearest ring edge.
bool inside_rings(const ContourRegion& region, QPointF p, double& edge_distance) {
    bool inside = false;
    edge_distance = std::numeric_limits<double>::infinity();
    for (const auto& ring : region.rings) {
        const std::size_t n = ring.size();
        for (std::size_t a = 0, b = n - 1; a < n; b = a++) {
            const QPointF& pa = ring[a];
            const QPointF& pb = ring[b];
            edge_distance = std::min(edge_distance, distance_to_segment(p, pa, pb));
            if ((pa.y() > p.y()) != (pb.y() > p.y())) {
                const double x = pa.x() + (p.y() - pa.y()) * (pb.x() - pa.x()) / (pb.y() - pa.y());
                if (p.x() < x) inside = !inside;
            }
        }
    }
    return inside;
}

struct SmallGrid {
    std::vector<double> x, y, z;
    ContourGrid grid() const { return {x, y, z}; }
};

// A coarse grid with saddles (a product of sines), optionally a hole and a descending x axis.
SmallGrid small_grid(bool hole, bool descending_x) {
    SmallGrid g;
    for (int j = 0; j < 9; ++j) g.x.push_back(descending_x ? 4.0 - 0.5 * j : 0.5 * j);
    for (int i = 0; i < 7; ++i) g.y.push_back(0.6 * i);
    for (double yv : g.y)
        for (double xv : g.x) g.z.push_back(std::sin(1.3 * xv) * std::cos(1.1 * yv) + 0.05 * xv);
    if (hole) g.z[3 * g.x.size() + 4] = std::numeric_limits<double>::quiet_NaN();
    return g;
}

// Every cell a saddle: corners alternate above and below the levels near zero, and the cells'
// means fall on both sides of them.
SmallGrid saddles() {
    SmallGrid g;
    g.x = {0.0, 1.0, 2.0, 3.0};
    g.y = {0.0, 1.0, 2.0};
    g.z = {1.0, -1.0, 1.2, -0.8,  -1.0, 1.0, -1.3, 1.0,  1.0, -0.9, 1.0, -1.0};
    return g;
}

TEST(BandClassifier, AgreesWithTheTracedRingsAwayFromTheirEdges) {
    struct Case {
        const char* name;
        SmallGrid grid;
        std::vector<double> levels;
    };
    const std::vector<double> levels = {-1.2, -0.6, -0.25, 0.0, 0.2, 0.55, 1.3};
    const Case cases[] = {
        {"waves", small_grid(false, false), levels},
        {"waves with a hole", small_grid(true, false), levels},
        {"waves, x descending", small_grid(false, true), levels},
        {"waves with a hole, x descending", small_grid(true, true), levels},
        {"saddles", saddles(), {-1.5, -0.15, 0.05, 0.12, 1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContourGrid grid = c.grid.grid();
        const auto bands = contour_bands(grid, c.levels);
        const BandClassifier classifier(grid, c.levels);
        ASSERT_EQ(classifier.band_count(), bands.size());
        const double x0 = std::min(c.grid.x.front(), c.grid.x.back()), x1 = std::max(c.grid.x.front(), c.grid.x.back());
        const double y0 = c.grid.y.front(), y1 = c.grid.y.back();
        // A fixed pseudo-random scatter over (and a little beyond) the grid.
        std::uint32_t seed = 12345;
        auto next = [&] { seed = seed * 1664525u + 1013904223u; return (seed >> 8) / double(1 << 24); };
        int checked = 0;
        for (int k = 0; k < 4000; ++k) {
            const QPointF p(x0 - 0.2 + (x1 - x0 + 0.4) * next(), y0 - 0.2 + (y1 - y0 + 0.4) * next());
            int expected = -1;
            bool near_edge = false;
            for (std::size_t b = 0; b < bands.size(); ++b) {
                double d;
                if (inside_rings(bands[b], p, d)) expected = static_cast<int>(b);
                near_edge = near_edge || d < 1e-9;
            }
            if (near_edge) continue;
            ++checked;
            EXPECT_EQ(classifier.band_at(p.x(), p.y()), expected) << "at " << p.x() << ", " << p.y();
        }
        EXPECT_GT(checked, 3900);
    }
}

TEST(BandClassifier, NoBandOutsideTheGridTheLevelsOrTheValidCells) {
    SmallGrid g = small_grid(true, false);
    const std::vector<double> levels = {-0.3, 0.3};  // only the middle of the values
    const BandClassifier classifier(g.grid(), levels);
    EXPECT_EQ(classifier.band_at(-0.1, 1.0), -1);   // left of the grid
    EXPECT_EQ(classifier.band_at(1.0, 3.7), -1);    // above it
    EXPECT_EQ(classifier.band_at(2.1, 1.9), -1);    // in a cell next to the missing value
    // A grid point inside the levels' range is in the band; one above it is not.
    EXPECT_EQ(classifier.band_at(0.0, 0.0), 0);                       // z = 0
    const double top_x = g.x[1], top_y = g.y[0];                      // z ~ 0.99
    EXPECT_EQ(classifier.band_at(top_x, top_y), -1);
    // What the bands reach: the whole grid here (every row has a value inside the levels).
    const auto box = classifier.covered();
    EXPECT_DOUBLE_EQ(box.xmin, 0.0);
    EXPECT_DOUBLE_EQ(box.xmax, 4.0);
    EXPECT_DOUBLE_EQ(box.ymin, 0.0);
    EXPECT_DOUBLE_EQ(box.ymax, 3.6);
    const std::vector<double> falling = {0.3, -0.3};
    EXPECT_THROW(BandClassifier(g.grid(), falling), FigureError);
}

// Share of pixels whose colour differs by more than `tolerance` in some channel.
double share_differing(const QImage& a, const QImage& b, int tolerance) {
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32), cb = b.convertToFormat(QImage::Format_ARGB32);
    long differing = 0;
    for (int r = 0; r < ca.height(); ++r)
        for (int c = 0; c < ca.width(); ++c) {
            const QRgb p = ca.pixel(c, r), q = cb.pixel(c, r);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            differing += d > tolerance;
        }
    return double(differing) / (double(ca.width()) * ca.height());
}

// The figure drawn on an image of `format` (premultiplied ARGB takes the pixel path, plain ARGB
// the painter's ring fills).
QImage draw_on(Figure& fig, QImage::Format format) {
    QImage img(static_cast<int>(fig.width_px()), static_cast<int>(fig.height_px()), format);
    img.fill(Qt::white);
    QPainter p(&img);
    fig.draw(p);
    p.end();
    return img;
}

ContourData waves(int n, bool hole) {
    ContourData d = gallery::wave_data(n);
    if (hole) d.z[static_cast<std::size_t>(n / 2) * n + n / 3] = std::numeric_limits<double>::quiet_NaN();
    return d;
}

TEST(FilledContourPixels, LookLikeTheFilledRings) {
    for (const int levels : {6, 40}) {
        SCOPED_TRACE(levels);
        Figure fig;
        auto ax = fig.add_subplot();
        ContourOptions o;
        o.levels = levels;
        auto cf = ax->add_artist(std::make_shared<FilledContourSet>(waves(33, true), o));
        const QImage rings = draw_on(fig, QImage::Format_ARGB32);
        EXPECT_FALSE(cf->drawn_as_pixels());
        const QRectF ring_extent = cf->window_extent();
        const QImage pixels = draw_on(fig, QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(cf->drawn_as_pixels());
        // Only the smoothed edges and the odd pixel exactly on a boundary may differ.
        EXPECT_LT(share_differing(rings, pixels, 40), 0.01);
        EXPECT_LT(share_differing(rings, pixels, 3), 0.08);
        EXPECT_NEAR(cf->window_extent().left(), ring_extent.left(), 1e-6);
        EXPECT_NEAR(cf->window_extent().bottom(), ring_extent.bottom(), 1e-6);
    }
}

TEST(FilledContourPixels, FollowTheViewAndKeepVectorOutputAsRings) {
    Figure fig;
    auto ax = fig.add_subplot();
    ContourOptions o;
    o.levels = 8;
    auto cf = ax->add_artist(std::make_shared<FilledContourSet>(waves(40, false), o));
    const QImage first = fig.render();
    EXPECT_EQ(fig.render(), first);  // drawn again from the kept picture
    ax->set_xlim(-2.0, 3.0);
    ax->set_ylim(-1.0, 4.0);
    const QImage zoomed = fig.render();
    EXPECT_NE(zoomed, first);
    EXPECT_LT(share_differing(draw_on(fig, QImage::Format_ARGB32), zoomed, 40), 0.01);
    // At twice the resolution the picture is made at that resolution, not scaled up.
    const QImage sharp = fig.render(2.0);
    EXPECT_EQ(sharp.width(), 2 * first.width());
    EXPECT_TRUE(cf->drawn_as_pixels());
    // A vector file gets the rings.
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator gen;
    gen.setOutputDevice(&svg);
    gen.setSize(QSize(static_cast<int>(fig.width_px()), static_cast<int>(fig.height_px())));
    QPainter p(&gen);
    fig.draw(p);
    p.end();
    EXPECT_FALSE(cf->drawn_as_pixels());
    EXPECT_FALSE(cf->bands().empty());
    EXPECT_TRUE(svg.data().contains("<path"));
}

TEST(FilledContourPixels, LevelsThatAreNotNumbersAreRefusedWhenTheSetIsMade) {
    ContourOptions o;
    o.level_values = std::vector<double>{-0.5, std::numeric_limits<double>::quiet_NaN(), 0.5};
    EXPECT_THROW(FilledContourSet(waves(10, false), o), FigureError);
    // Lines simply have none at such a level.
    const ContourSet lines(waves(10, false), o);
    EXPECT_EQ(lines.levels(), (std::vector<double>{-0.5, 0.5}));
}

}  // namespace
}  // namespace kovra::fig
