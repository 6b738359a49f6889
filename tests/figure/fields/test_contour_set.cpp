// Contour, quiver and stream-line artists drawn into a figure.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/fields/quiver.h"
#include "figure/fields/streamplot.h"
#include "figure/gallery_scenes.h"

namespace kovra::fig {
namespace {

using gallery::wave_data;

// Saves the picture when KOVRA_FIGURE_DUMP names a folder (for looking at it).
void dump(Figure& fig, const char* name) {
    // An unset or empty variable gives an empty array, so ordinary runs skip this extra render.
    // The folder has to exist already, since saving an image does not create it.
    const QByteArray dir = qgetenv("KOVRA_FIGURE_DUMP");
    if (!dir.isEmpty()) fig.render().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

TEST(ContourSetArtist, LevelsColoursAndInlineLabels) {
    Figure fig;
    auto ax = fig.add_subplot();
    ContourOptions o;
    // A request, not a count: it leads to a step of 0.1, and leaving out both ends of -1 ... 1
    // gives 19 levels, -0.9 to 0.9.
    o.levels = 20;
    auto cs = ax->add_artist(std::make_shared<ContourSet>(wave_data(200), o));
    // Line levels: the nice multiples strictly inside the data range.
    ASSERT_EQ(cs->levels().size(), 19u);
    EXPECT_NEAR(cs->levels().front(), -0.9, 1e-12);
    EXPECT_NEAR(cs->levels().back(), 0.9, 1e-12);
    EXPECT_NE(cs->level_color(0), cs->level_color(18));
    cs->clabel({9.0});
    // Labels are placed while drawing, so drawn_labels() is read only after this.
    const QImage img = fig.render();
    dump(fig, "contour");
    ASSERT_FALSE(cs->drawn_labels().empty());
    const QRectF box = ax->bbox();
    for (std::size_t a = 0; a < cs->drawn_labels().size(); ++a) {
        const auto& l = cs->drawn_labels()[a];
        EXPECT_TRUE(box.contains(l.box)) << l.text;
        // The half-open range keeps text from turning upside down and gives a vertical label a
        // single angle, 90 and not -90.
        EXPECT_GT(l.angle, -90.0);
        EXPECT_LE(l.angle, 90.0);
        for (std::size_t b = a + 1; b < cs->drawn_labels().size(); ++b)
            EXPECT_FALSE(l.box.intersects(cs->drawn_labels()[b].box));
    }
    // The expected text starts with the Unicode minus sign U+2212, not the ASCII hyphen.
    EXPECT_EQ(contour_label_text(-0.5), "\u22120.5");
    // A rounding residue next to zero has to read as plain zero, without an exponent or a sign.
    EXPECT_EQ(contour_label_text(1e-17), "0");
}

TEST(ContourSetArtist, FilledBandsCoverTheDataAndFeedAColourBar) {
    Figure fig;
    auto ax = fig.add_subplot();
    ContourOptions o;
    o.levels = 50;
    auto cf = ax->add_artist(std::make_shared<FilledContourSet>(wave_data(200), o));
    // Unlike the line levels, these include both ends: 2 / 0.05 = 40 steps, hence 41 levels and
    // one band between each neighbouring pair.
    ASSERT_EQ(cf->levels().size(), 41u);  // -1 ... 1 by 0.05
    EXPECT_EQ(cf->bands().size(), 40u);
    EXPECT_EQ(cf->boundaries(), cf->levels());
    EXPECT_DOUBLE_EQ(cf->norm().vmin(), -1.0);
    fig.colorbar(cf, ax);
    const QImage img = fig.render();
    dump(fig, "contourf");
    // The centre of the axes is painted (no white gaps inside the data).
    const QRectF box = ax->bbox();
    const QColor centre = img.pixelColor(box.center().toPoint());
    EXPECT_NE(centre, QColor(Qt::white));
}

TEST(ContourSetArtist, LevelsFollowTheReferenceRule) {
    std::ifstream in(std::string(KOVRA_TEST_DATA) + "/reference/levels.json");
    ASSERT_TRUE(in.good());
    const auto ref = nlohmann::json::parse(in);
    int checked = 0;
    for (const auto& c : ref.at("cases")) {
        const double lo = c.at("zmin").get<double>(), hi = c.at("zmax").get<double>();
        // An empty or reversed range is skipped; the tolerance below scales with hi - lo and would
        // be zero or negative.
        if (!(hi > lo)) continue;
        ContourOptions o;
        o.levels = c.at("request").get<int>();
        // The smallest grid holding both extremes: the levels can then depend only on the range
        // and the request.
        const ContourData d{{0, 1}, {0, 1}, {lo, hi, lo, hi}};
        const auto filled = FilledContourSet(d, o).levels();
        const auto lines = ContourSet(d, o).levels();
        const auto want_f = c.at("filled_levels").get<std::vector<double>>();
        const auto want_l = c.at("line_levels").get<std::vector<double>>();
        // The sizes must agree before the loops below, which index the expected values by the
        // computed count.
        ASSERT_EQ(filled.size(), want_f.size()) << lo << " " << hi << " " << o.levels;
        ASSERT_EQ(lines.size(), want_l.size()) << lo << " " << hi << " " << o.levels;
        for (std::size_t k = 0; k < filled.size(); ++k) EXPECT_NEAR(filled[k], want_f[k], 1e-9 * (hi - lo));
        for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_NEAR(lines[k], want_l[k], 1e-9 * (hi - lo));
        ++checked;
    }
    // Keeps the test from passing when the reference has no usable cases.
    EXPECT_GT(checked, 5);
}

TEST(QuiverArtist, EqualLengthsFittedToTheGridAndColouredBySpeed) {
    std::vector<double> x, y, u, v, c;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const double xv = -10 + 20.0 * j / 19, yv = -10 + 20.0 * i / 19;
            double s = std::hypot(yv, -xv);
            // Avoids 0 / 0 at the origin. With 20 points per axis the nearest samples sit at
            // ±10/19, so it matters only for an odd count.
            if (s == 0) s = 1;
            // The arrows have unit length and the speed travels separately in c, so only the
            // colour shows it.
            x.push_back(xv), y.push_back(yv), u.push_back(yv / s), v.push_back(-xv / s), c.push_back(s);
        }
    Figure fig;
    auto ax = fig.add_subplot();
    QuiverOptions o;
    o.alpha = 0.85;
    auto q = ax->add_artist(std::make_shared<Quiver>(x, y, u, v, c, o));
    // Grid spacing is 20 / 19, about 1.053, so a unit arrow spans about 0.947 in data units and
    // stops short of its neighbour.
    EXPECT_NEAR(q->length_per_unit(), 0.9 * 20.0 / 19, 1e-9);
    fig.render();
    dump(fig, "vector_field");
    EXPECT_FALSE(q->window_extent().isEmpty());
    EXPECT_THROW(Quiver({1, 2}, {1}, {1}, {1}, {}), FigureError);
}

TEST(StreamplotArtist, DrawsLinesAndRejectsReversedRanges) {
    std::vector<double> x, u, v;
    const int n = 40;
    for (int k = 0; k < n; ++k) x.push_back(-10 + 20.0 * k / (n - 1));
    // y is the outer loop, so u and v are stored row by row; x serves for both axes.
    for (double yv : x)
        for (double xv : x) u.push_back(yv), v.push_back(-xv);
    Figure fig;
    auto ax = fig.add_subplot();
    StreamplotOptions o;
    o.density = 1.2;
    auto sp = ax->add_artist(std::make_shared<StreamplotSet>(x, x, u, v, o));
    EXPECT_FALSE(sp->result().lines.empty());
    fig.render();
    dump(fig, "streamplot");
    // Only the order of x changes; the sizes still match, so the throw comes from the decreasing
    // range.
    std::vector<double> rx(x.rbegin(), x.rend());
    EXPECT_THROW(StreamplotSet(rx, x, u, v), FigureError);
}

}  // namespace
}  // namespace kovra::fig
