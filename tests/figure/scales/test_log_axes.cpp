// Log axes on a figure: limits, ticks and the drawing of lines, fills, images and contours, with
// non-positive data among the values. Renders the log scenes to PNG (temporary folder,
// kovra_gallery/) in light and dark.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "figure/colorbar.h"
#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/gallery_scenes.h"
#include "figure/polar/polar_axes.h"
#include "figure/scales/colors.h"
#include "figure/three_d/axes3d.h"

using namespace kovra::fig;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

QString gallery_file(const char* name) {
    const QString dir = QDir::temp().filePath(QStringLiteral("kovra_gallery"));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QString::fromUtf8(name));
}

bool finite_positive(const Range& r) {
    return std::isfinite(r.lo) && std::isfinite(r.hi) && r.lo > 0.0 && r.hi > r.lo;
}

// The application's look, light or dark: title, labels, ticks, box, grid and legend.
void style(Figure& fig, Axes& ax, bool dark, const char* title, const char* xlabel, const char* ylabel) {
    const std::string text = dark ? "white" : "black", bg = dark ? "#1a1a2e" : "white";
    ax.set_title(title, {.fontsize = 16, .pad = 10, .color = text});
    ax.set_xlabel(xlabel, {.fontsize = 14, .color = text});
    ax.set_ylabel(ylabel, {.fontsize = 14, .color = text});
    ax.tick_params("both", {.color = text, .labelcolor = text, .labelsize = 12});
    for (Side s : {Side::Left, Side::Right, Side::Bottom, Side::Top}) ax.spine(s).color = require_color(text);
    ax.set_facecolor(bg);
    fig.set_facecolor(bg);
    ax.grid(true, {.linestyle = "--", .alpha = 0.5, .color = text});
    ax.legend({.loc = "best", .fontsize = 12, .facecolor = bg, .edgecolor = text, .labelcolor = text});
}

// A radioactive decay with its counting data on a log y axis.
void decay(Figure& fig, bool dark) {
    auto ax = fig.add_subplot();
    const auto t = gallery::linspace(0, 40, 300);
    std::vector<double> n(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) n[i] = 1e4 * std::exp(-t[i] / 5.0);
    std::vector<double> ts, ns;
    for (int i = 0; i <= 20; ++i) {
        ts.push_back(2.0 * i);
        ns.push_back(1e4 * std::exp(-2.0 * i / 5.0) * (1.0 + 0.08 * std::sin(3.0 * i)));
    }
    ax->plot(ts, ns, {.color = "#2980b9", .linestyle = "None", .marker = "o", .label = "Contagens"});
    ax->plot(t, n, {.color = "#e74c3c", .linewidth = 2.0, .label = "N₀·exp(−t/τ)"});
    ax->set_yscale(Scale::Log);
    style(fig, *ax, dark, "Decaimento radioativo", "t (s)", "N");
}

// Power laws on log-log axes.
void power_law(Figure& fig, bool dark) {
    auto ax = fig.add_subplot();
    std::vector<double> x;
    for (int i = 0; i <= 200; ++i) x.push_back(std::pow(10.0, -2.0 + 5.0 * i / 200.0));
    const char* colors[] = {"#2980b9", "#e74c3c", "#27ae60"};
    const double powers[] = {-1.0, 0.5, 2.0};
    const char* labels[] = {"x⁻¹", "x^0,5", "x²"};
    for (int k = 0; k < 3; ++k) {
        std::vector<double> y;
        for (double v : x) y.push_back(std::pow(v, powers[k]));
        ax->plot(x, y, {.color = colors[k], .linewidth = 2.0, .label = labels[k]});
    }
    ax->set_xscale(Scale::Log);
    ax->set_yscale(Scale::Log);
    style(fig, *ax, dark, "Leis de potência", "x", "y");
}

// An intensity spanning six decades, coloured on a log scale, with its colour bar.
std::shared_ptr<AxesImage> log_image(Figure& fig, bool dark) {
    auto ax = fig.add_subplot();
    const int n = 200;
    ImageGrid g{n, n, std::vector<double>(n * n)};
    const auto v = gallery::linspace(-5, 5, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) g.data[i * n + j] = std::exp(-(v[j] * v[j] + v[i] * v[i]) / 2.0) * 1e3 + 1e-3;
    auto img = ax->imshow(g, {.cmap = "inferno", .extent = std::array<double, 4>{-5, 5, -5, 5}, .log_norm = true});
    auto bar = fig.colorbar(img, ax);
    style(fig, *ax, dark, "Intensidade (escala log)", "x", "y");
    ax->grid(false);
    const std::string text = dark ? "white" : "black";
    bar->tick_params("both", {.color = text, .labelcolor = text, .labelsize = 12});
    for (Side s : {Side::Left, Side::Right, Side::Bottom, Side::Top}) bar->spine(s).color = require_color(text);
    return img;
}

}  // namespace

TEST(LogAxes, ScenesRenderInLightAndDark) {
    struct Scene { const char* file; void (*build)(Figure&, bool); };
    const Scene scenes[] = {
        {"log_decay", decay},
        {"log_power_law", power_law},
        {"log_image", [](Figure& f, bool dark) { log_image(f, dark); }},
    };
    for (const auto& s : scenes)
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(s.file);
            Figure fig;
            s.build(fig, dark);
            QRectF extent;
            const QImage img = fig.render(1.0, &extent);
            ASSERT_FALSE(img.isNull());
            EXPECT_TRUE(QRectF(0, 0, fig.width_px(), fig.height_px()).contains(extent));
            const auto ax = fig.first_axes();
            for (const AxisSide* side : {&ax->xaxis(), &ax->yaxis()})
                EXPECT_EQ(side->drawn_labels.labels.size(), side->drawn_ticks.size());
            fig.savefig(gallery_file((std::string(s.file) + (dark ? "_dark.png" : ".png")).c_str()), {.tight = false});
            QBuffer pdf;
            pdf.open(QIODevice::WriteOnly);
            fig.savefig(pdf, ExportFormat::Pdf);
            EXPECT_GT(pdf.size(), 1000);
        }
}

TEST(LogAxes, DecayTicksAreDecadesWithMinorTicksBetween) {
    Figure fig;
    decay(fig, false);
    fig.render();
    const auto ax = fig.first_axes();
    const AxisSide& y = ax->yaxis();
    ASSERT_GE(y.drawn_ticks.size(), 3u);
    for (std::size_t i = 0; i < y.drawn_ticks.size(); ++i) {
        const double e = std::round(std::log10(y.drawn_ticks[i]));
        EXPECT_NEAR(y.drawn_ticks[i], std::pow(10.0, e), 1e-9 * y.drawn_ticks[i]);
        static const std::map<int, std::string> TEXTS = {{-1, "10⁻¹"}, {0, "10⁰"}, {1, "10¹"}, {2, "10²"},
                                                         {3, "10³"}, {4, "10⁴"}, {5, "10⁵"}};
        EXPECT_EQ(y.drawn_labels.labels[i], TEXTS.at(static_cast<int>(e)));
    }
    EXPECT_EQ(y.drawn_minor_ticks.size(), y.drawn_minor_labels.size());
    EXPECT_GT(y.drawn_minor_ticks.size(), 8u);
    // The x axis stays linear: no minor ticks, plain numbers.
    EXPECT_TRUE(ax->xaxis().drawn_minor_ticks.empty());
    EXPECT_EQ(ax->xaxis().drawn_labels.labels.front(), "0");
}

// Zeros, negatives and NaN among the values of a log axis: finite positive limits from the
// positive values alone, the line broken at every point that has no place on the axis.
TEST(LogAxes, NonPositiveDataIsLeftOutOfLinesAndLimits) {
    struct Case {
        const char* name;
        std::vector<double> y;
        std::size_t runs;  // pieces of the line as drawn
        double lo, hi;     // positive data range (0: no positive data)
    };
    const Case cases[] = {
        {"zero in the middle", {1, 10, 0, 100, 1000}, 2, 1, 1000},
        {"negatives at both ends", {-1, 2, 20, 200, -5}, 1, 2, 200},
        {"nan and zero", {5, NaN, 50, 0, 500}, 3, 5, 500},
        {"one positive value", {-1, -2, 0.5, -3, 0}, 1, 0.5, 0.5},
        {"nothing positive", {-1, -2, 0, -3, -4}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Figure fig;
        auto ax = fig.add_subplot();
        auto line = ax->plot({1, 2, 3, 4, 5}, c.y);
        ax->fill_between({1, 2, 3, 4, 5}, std::vector<double>(5, 0.0), c.y);
        ax->errorbar({1, 2, 3, 4, 5}, c.y, std::vector<double>(5, 1.0));
        ax->set_yscale(Scale::Log);
        const QImage img = fig.render();
        ASSERT_FALSE(img.isNull());
        const Range yl = ax->get_ylim();
        EXPECT_TRUE(finite_positive(yl)) << yl.lo << " " << yl.hi;
        EXPECT_EQ(line->drawn_runs().size(), c.runs);
        if (c.lo > 0.0) {
            EXPECT_LT(yl.lo, c.lo);
            EXPECT_GT(yl.hi, c.hi);
        }
        for (const auto& run : line->drawn_runs())
            for (const QPointF& p : run) EXPECT_TRUE(ax->bbox().adjusted(-1, -1, 1, 1).contains(p));
    }
}

TEST(LogAxes, LimitsThatAreNotPositiveAreReplaced) {
    Figure fig;
    auto ax = fig.add_subplot();
    ax->plot({0.5, 1, 2}, {0.01, 1, 100});
    ax->set_ylim(-10, 10);      // a fixed window with a negative end, then a log axis
    ax->set_yscale(Scale::Log);
    EXPECT_EQ(ax->get_ylim(), (Range{0.01, 10}));
    ax->set_ylim(-5, 1000);     // the current end stays where the wanted one has no place
    EXPECT_EQ(ax->get_ylim(), (Range{0.01, 1000}));
    ax->set_ylim(100, -1);      // an inverted window stays inverted
    EXPECT_EQ(ax->get_ylim(), (Range{100, 0.01}));
    ax->set_yscale(Scale::Linear);
    ax->set_ylim(-10, 10);
    EXPECT_EQ(ax->get_ylim(), (Range{-10, 10}));
    // Back to automatic limits on a log x axis: margins in log10 around 0.5 ... 2.
    ax->set_xscale(Scale::Log);
    const Range xl = ax->get_xlim();
    const double d = std::log10(4.0);
    EXPECT_NEAR(std::log10(xl.lo), std::log10(0.5) - 0.05 * d, 1e-12);
    EXPECT_NEAR(std::log10(xl.hi), std::log10(2.0) + 0.05 * d, 1e-12);
    // Pixels and data agree through the log transform.
    const QPointF p = ax->data_to_pixel(1.0, 1.0);
    const auto back = ax->pixel_to_data(p);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x(), 1.0, 1e-12);
    EXPECT_NEAR(back->y(), 1.0, 1e-12);
}

TEST(LogAxes, PolarAndThreeDAxesRefuseALogScale) {
    Figure fig;
    auto polar = fig.add_subplot_as<PolarAxes>(1, 2, 1);
    auto three_d = fig.add_subplot_as<Axes3D>(1, 2, 2);
    EXPECT_THROW(polar->set_yscale(Scale::Log), FigureError);
    EXPECT_THROW(three_d->set_xscale(Scale::Log), FigureError);
    EXPECT_EQ(polar->yscale(), Scale::Linear);
}

// Images and filled contours on log axes: their cells follow the axes, values <= 0 of a log
// colour scale get no colour.
TEST(LogAxes, ImagesAndContoursFollowLogAxes) {
    Figure fig(4, 3, 100);
    auto ax = fig.add_subplot();
    // Two columns over x = 1 ... 100: the boundary at x = 50.5 sits at log10(50.5) / 2 of the width.
    ImageGrid g{1, 2, {-1.0, 10.0}};
    auto img = ax->imshow(g, {.cmap = "viridis", .extent = std::array<double, 4>{1, 100, 1, 10}, .log_norm = true});
    ax->set_xscale(Scale::Log);
    ax->set_yscale(Scale::Log);
    const QImage out = fig.render();
    const QRectF box = ax->bbox();
    EXPECT_EQ(ax->get_xlim(), (Range{1, 100}));  // images keep to their extent
    const double boundary = box.left() + box.width() * std::log10(50.5) / 2.0;
    const int row = static_cast<int>(box.center().y());
    // Left cell: -1 has no colour on a log scale (the white face shows); right cell: coloured.
    EXPECT_EQ(out.pixelColor(static_cast<int>(boundary) - 3, row), QColor(Qt::white));
    EXPECT_NE(out.pixelColor(static_cast<int>(boundary) + 3, row), QColor(Qt::white));
    EXPECT_TRUE(img->norm().is_log());
    EXPECT_EQ(img->vmin(), 10.0);  // the smallest positive value

    Figure contours(4, 3, 100);
    auto cax = contours.add_subplot();
    ContourData d;
    d.x = gallery::linspace(0.0, 100.0, 30);  // starts at 0: no place on the log axis
    d.y = gallery::linspace(1.0, 1000.0, 30);
    for (double y : d.y)
        for (double x : d.x) d.z.push_back(std::log10(y) + x / 100.0);
    cax->add_artist(std::make_shared<FilledContourSet>(d, ContourOptions{.levels = 8}));
    cax->add_artist(std::make_shared<ContourSet>(d, ContourOptions{.levels = 8}));
    cax->set_xscale(Scale::Log);
    cax->set_yscale(Scale::Log);
    ASSERT_FALSE(contours.render().isNull());
    // Held to the grid's edges, the low x edge being the first positive column.
    EXPECT_NEAR(cax->get_xlim().lo, d.x[1], 1e-12);
    EXPECT_EQ(cax->get_xlim().hi, 100.0);
    EXPECT_EQ(cax->get_ylim(), (Range{1, 1000}));
}

TEST(LogAxes, LogColourBarHasDecadeTicks) {
    Figure fig;
    log_image(fig, false);
    fig.render();
    std::shared_ptr<Axes> bar;
    for (const auto& a : fig.axes())
        if (a->kind() == AxesKind::Colorbar) bar = a;
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->yscale(), Scale::Log);
    const auto& labels = bar->yaxis().drawn_labels.labels;
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "10⁻²");  // the values run from 1.00001e-3 to 999.4
    EXPECT_EQ(labels.back(), "10²");
}
