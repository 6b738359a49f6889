// The batch report plots' artists: colours, widths, drawing order, legend entries, ticks, the
// equation box and the table's backgrounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/analysis/experimental_engine.h"
#include "core/analysis/fit_models.h"
#include "core/batch/batch_engine.h"
#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/errorbar.h"
#include "figure/figure.h"
#include "figure/legend.h"
#include "figure/lines.h"
#include "figure/scales/colors.h"
#include "figure/table.h"
#include "figure/text.h"

namespace kovra {
namespace {

std::string hex(const QColor& c) { return fig::to_hex(c); }

// exp is declared before batch, which is constructed from it. The samples live in batch, and the
// overlay writes colours back into them, so tests read batch.samples after drawing.
class BatchPlots : public ::testing::Test {
protected:
    PlotEngine engine;
    ExperimentalEngine exp;
    BatchEngine batch{exp};
    fig::Figure figure;
    std::shared_ptr<fig::Axes> ax = figure.add_subplot();

    // A Gaussian peak sample, fitted when asked.
    void add_peak(const std::string& label, const std::string& color, bool fit, std::size_t points = 50) {
        Array x, y;
        // Sample i lies at -3 + 6·i/(points - 1), so both ends are hit. points has to be at least
        // 2: with 1 the term is 0/0 and x becomes NaN.
        for (std::size_t i = 0; i < points; ++i) x.push_back(-3.0 + 6.0 * i / (points - 1));
        y = m_gaussian(x, 2.0, 0.3, 0.7);
        // The reference is used within this call and not kept, since later calls add further
        // samples to the batch.
        SampleResult& s = batch.add_sample(label, x, y, color);
        if (fit) {
            s.model = "Gaussiano";
            // The fit is filled in by hand with the very values that made y, so no fitting run is
            // needed and r2 = 1 holds. The order has to match plabels and the p[0], p[1], p[2] in
            // func below.
            s.popt = {2.0, 0.3, 0.7};
            s.plabels = {"A", "μ", "σ"};
            s.r2 = 1.0;
            s.func = [](const Array& t, const Array& p) { return m_gaussian(t, p[0], p[1], p[2]); };
        }
    }
    std::vector<std::shared_ptr<fig::Line2D>> lines() const { return ax->lines(); }
};

TEST_F(BatchPlots, OverlayKeepsDataAwayFromRedAndFillsColours) {
    // This sample is red on purpose and takes position 0. Positions count samples with their own
    // colour too, so the empty ones after it start at palette entry 1.
    add_peak("vermelha", "red", true);
    for (int i = 1; i <= 10; ++i) add_peak("s" + std::to_string(i), "", false);
    add_peak("onze", "", false);  // position 11: palette entry 1
    engine.plot_batch_overlay(*ax, batch.samples);
    // The replacement is stored in the sample itself, not just used for the line, so later plots
    // agree with this one.
    EXPECT_EQ(batch.samples[0].color, "#2980b9");
    EXPECT_EQ(batch.samples[11].color, "#e91e63");
    for (std::size_t i = 1; i <= 10; ++i) EXPECT_EQ(batch.samples[i].color, PlotEngine::_BATCH_PALETTE()[i % 10]);
    EXPECT_EQ(hex(lines()[0]->color()), "#2980b9");
    // A later stack uses the colours the overlay gave.
    const auto traces = batch.stack_spectra();
    for (std::size_t i = 0; i < traces.size(); ++i) EXPECT_EQ(traces[i].color, batch.samples[i].color);
}

TEST_F(BatchPlots, PaletteInOrder) {
    // The order matters because samples without a colour pick their entry by position.
    const std::vector<std::string> want{"#f1c40f", "#e91e63", "#1abc9c", "#2ecc71", "#7f8c8d",
                                        "#3498db", "#9b59b6", "#e67e22", "#16a085", "#2980b9"};
    EXPECT_EQ(PlotEngine::_BATCH_PALETTE(), want);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(PlotEngine::_FIT_RED, "#e74c3c");
}

TEST_F(BatchPlots, OverlayFitsAreRedThinnerAboveWithOneLegendEntry) {
    add_peak("a", "", true);
    add_peak("b", "#3498db", true);
    engine.plot_batch_overlay(*ax, batch.samples);
    const auto l = lines();
    ASSERT_EQ(l.size(), 5u);  // data, fit, data, fit, legend entry
    // Data curves are wide and low, fits narrow and high: 2.6 at zorder 3 against 1.7 at zorder 6.
    // A good fit lies right on its data, and this way both stay visible.
    for (const std::size_t d : {0u, 2u}) {
        EXPECT_DOUBLE_EQ(l[d]->linewidth(), 2.6);
        EXPECT_EQ(l[d]->zorder(), 3.0);
        EXPECT_EQ(l[d]->alpha(), 0.9);
        EXPECT_EQ(l[d]->marker(), fig::Marker::None);
    }
    for (const std::size_t f : {1u, 3u}) {
        EXPECT_EQ(hex(l[f]->color()), "#e74c3c");
        EXPECT_DOUBLE_EQ(l[f]->linewidth(), 1.7);
        EXPECT_EQ(l[f]->zorder(), 6.0);
        // A label here would put one legend entry per fit; the shared entry at the end stands for
        // them together.
        EXPECT_FALSE(l[f]->has_legend_label());
        // The fit is evaluated on its own grid of 1500 points across the sample's x range, so it
        // looks smooth although the data have 50 points.
        ASSERT_EQ(l[f]->xdata().size(), 1500u);
        EXPECT_EQ(l[f]->xdata().front(), -3.0);
        EXPECT_EQ(l[f]->xdata().back(), 3.0);
    }
    // The shared entry is a real, empty line of the fits' look.
    EXPECT_EQ(l[4]->label(), "Ajuste teórico");
    EXPECT_TRUE(l[4]->xdata().empty());
    EXPECT_EQ(hex(l[4]->color()), "#e74c3c");
    EXPECT_DOUBLE_EQ(l[4]->linewidth(), 1.7);
    const auto legend = ax->get_legend();
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->texts(), (std::vector<std::string>{"a", "b", "Ajuste teórico"}));
    EXPECT_DOUBLE_EQ(legend->fontsize(), 9.0);
    EXPECT_DOUBLE_EQ(legend->framealpha(), 0.9);
    // A legend built again from the axes keeps the entry.
    EXPECT_EQ(ax->legend()->texts(), legend->texts());
    EXPECT_NO_THROW(figure.render());
}

TEST_F(BatchPlots, OverlayWithoutFitsHasNoFitEntry) {
    add_peak("a", "", false);
    add_peak("b", "", true);
    // The last argument turns fits off, so b's stored fit is not drawn and the shared entry is
    // left out with it.
    engine.plot_batch_overlay(*ax, batch.samples, false);
    EXPECT_EQ(ax->get_legend()->texts(), (std::vector<std::string>{"a", "b"}));
    ax->cla();
    // Now fits are allowed again but no sample has one, which must give the same result: two data
    // lines and no shared entry. cla() comes first, as the earlier lines would otherwise be
    // counted too.
    batch.samples[1].clear_fit();
    engine.plot_batch_overlay(*ax, batch.samples);
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(BatchPlots, OverlayMarkerSpacing) {
    add_peak("cem", "", false, 100);
    add_peak("dez", "", false, 10);
    // No spacing is given, so it follows the number of points: at 100 points one in four gets a
    // marker, at 10 points each one does. The later call passes 7, which takes precedence.
    engine.plot_batch_overlay(*ax, batch.samples, true, 2.6, "o");
    EXPECT_EQ(lines()[0]->marker(), fig::Marker::Circle);
    EXPECT_EQ(lines()[0]->markevery(), 4);
    EXPECT_EQ(lines()[1]->markevery(), 1);
    ax->cla();
    engine.plot_batch_overlay(*ax, batch.samples, true, 2.6, "s", 7);
    EXPECT_EQ(lines()[0]->markevery(), 7);
}

TEST_F(BatchPlots, CalibrationPointsLineTicksAndEquation) {
    // Points without x values are placed at 0, 1, 2, so the values 1, 3, 5 lie exactly on y = 2·x
    // + 1, with R² = 1.
    const Calibration cal = batch.calibration({1, 3, 5}, {"1:0", "1:1", "0:1"});
    engine.plot_calibration(*ax, cal, std::nullopt, "red", true, "θ");
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    const auto& points = l[0];
    EXPECT_EQ(points->label(), "Dados");
    // No connecting line: the points are markers, and the straight line is a separate artist drawn
    // beneath them at zorder 4.
    EXPECT_EQ(points->linestyle(), fig::LineStyle::None);
    EXPECT_EQ(points->marker(), fig::Marker::Square);
    EXPECT_DOUBLE_EQ(points->markersize(), 8.0);
    EXPECT_EQ(points->zorder(), 5.0);
    EXPECT_EQ(hex(points->color()), "#2980b9");  // the red point colour is refused
    const auto& line = l[1];
    EXPECT_EQ(line->label(), "Ajuste Linear");
    EXPECT_EQ(hex(line->color()), "#e74c3c");
    EXPECT_DOUBLE_EQ(line->linewidth(), 2.0);
    EXPECT_EQ(line->zorder(), 4.0);
    // The ticks sit on the point positions and show the category names in place of numbers.
    EXPECT_EQ(ax->xaxis().fixed_ticks, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(ax->xaxis().fixed_labels, (std::vector<std::string>{"1:0", "1:1", "0:1"}));
    EXPECT_EQ(ax->get_ylabel(), "θ");
    const auto texts = ax->texts();
    ASSERT_EQ(texts.size(), 1u);
    // Whole coefficients are printed without decimals, while R² keeps four.
    EXPECT_EQ(texts[0]->text(), "y = 2·x + 1\nR² = 1.0000");
    // Anchored at its top left corner near that corner of the axes, so a longer equation extends
    // to the right.
    EXPECT_EQ(texts[0]->x(), 0.04);
    EXPECT_EQ(texts[0]->y(), 0.96);
    EXPECT_EQ(texts[0]->coords(), fig::Coords::AxesFraction);
    EXPECT_EQ(texts[0]->ha(), fig::HAlign::Left);
    EXPECT_EQ(texts[0]->va(), fig::VAlign::Top);
    EXPECT_DOUBLE_EQ(texts[0]->fontsize(), 10.0);
    EXPECT_NE(texts[0]->family().find("Mono"), std::string::npos);
    ASSERT_TRUE(texts[0]->bbox().has_value());
    EXPECT_EQ(texts[0]->bbox()->shape, fig::BoxShape::Round);
    EXPECT_EQ(texts[0]->bbox()->alpha, 0.9);
    EXPECT_EQ(ax->get_legend()->texts(), (std::vector<std::string>{"Dados", "Ajuste Linear"}));
    EXPECT_NO_THROW(figure.render());
}

TEST_F(BatchPlots, CalibrationWithErrorBarsAndWithoutCategories) {
    const Calibration cal = batch.calibration({0.5, 0.9, 1.4, 1.6}, {}, {0.05, 0.1, 0.1, 0.2});
    engine.plot_calibration(*ax, cal, "#8e44ad", "", false);
    // With error values the points become an ErrorBar, which is not among lines(), so it is looked
    // up by kind; the kind check is what makes the static cast valid. lines()[0] below is
    // therefore the fitted line.
    std::shared_ptr<fig::ErrorBar> bars;
    for (const auto& a : ax->artists())
        if (a->kind() == fig::ArtistKind::ErrorBar) bars = std::static_pointer_cast<fig::ErrorBar>(a);
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->label(), "Dados");
    EXPECT_EQ(bars->yerr(), (Array{0.05, 0.1, 0.1, 0.2}));
    EXPECT_DOUBLE_EQ(bars->capsize(), 4.0);
    EXPECT_EQ(bars->zorder(), 5.0);
    EXPECT_EQ(hex(bars->color()), "#2c3e50");  // an empty point colour
    EXPECT_EQ(hex(lines()[0]->color()), "#8e44ad");
    // An unset value leaves the ticks automatic. That differs from an empty list, which means no
    // ticks, as in the stack plot.
    EXPECT_FALSE(ax->xaxis().fixed_ticks.has_value());  // the library's own ticks
    EXPECT_TRUE(ax->texts().empty());
}

TEST_F(BatchPlots, CalibrationWithFewerCategoriesThanPoints) {
    engine.plot_calibration(*ax, batch.calibration({0.5, 0.9, 1.4, 1.6}, {"x", "y"}));
    // Missing names are filled with empty strings, so that there are as many labels as ticks.
    EXPECT_EQ(ax->xaxis().fixed_labels, (std::vector<std::string>{"x", "y", "", ""}));
    EXPECT_NO_THROW(figure.render());
}

TEST_F(BatchPlots, TableBackgroundsAndBoldCells) {
    const std::vector<std::string> headers{"Amostra", "θ", "R²"};
    const std::vector<std::vector<std::string>> rows{
        {"a", "0.1", "0.9"}, {"b", "0.2", "0.9"}, {"c", "0.3", "0.9"}};
    const auto t = engine.plot_table(*ax, headers, rows, "Parâmetros de Ajuste por Amostra");
    // One header row and three body rows; row 0 is the header.
    ASSERT_EQ(t->rows(), 4u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(hex(t->cell_colour(0, c)), "#1a2a3a");
        EXPECT_EQ(hex(t->text_colour(0, c)), "#ffffff");
        EXPECT_TRUE(t->bold(0, c));
    }
    // Body rows alternate, with the second one shaded. r starts at 1 because of the header, hence
    // r - 1.
    const char* body[] = {"#ffffff", "#eef3f7", "#ffffff"};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(hex(t->cell_colour(r, 1)), body[r - 1]) << r;
        // The first column names the sample and is bold; the other body cells are not.
        EXPECT_TRUE(t->bold(r, 0));
        EXPECT_FALSE(t->bold(r, 1));
    }
    EXPECT_DOUBLE_EQ(t->fontsize(), 11.0);
    EXPECT_FALSE(ax->axis_on());
    EXPECT_EQ(ax->get_title(), "Parâmetros de Ajuste por Amostra");
    EXPECT_DOUBLE_EQ(ax->title_style().fontsize, 14.0);
    EXPECT_EQ(ax->title_style().weight, QFont::Bold);
    EXPECT_EQ(ax->title_style().color, "#1a2a3a");
    EXPECT_DOUBLE_EQ(ax->title_style().pad, 12.0);
    // The extents below are in pixels, so the figure is rendered before they are compared, with a
    // tolerance of one pixel.
    figure.render();
    const QRectF box = ax->bbox();
    EXPECT_NEAR(t->window_extent().center().x(), box.center().x(), 1.0);  // centred in the axes
    EXPECT_NEAR(t->window_extent().center().y(), box.center().y(), 1.0);
}

TEST_F(BatchPlots, StackColoursEndLabelsAndNoYTicks) {
    batch.add_sample("a", {0, 1, 2}, {0, 1, 0}, "#123456");
    batch.add_sample("b", {0, 1, 2}, {0, 2, 0});
    engine.plot_spectra_stack(*ax, batch.stack_spectra(), 1.2);
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(hex(l[0]->color()), "#123456");
    // No overlay ran before, so the stack itself gives the uncoloured sample at position 1 palette
    // entry 1.
    EXPECT_EQ(hex(l[1]->color()), "#e91e63");
    EXPECT_DOUBLE_EQ(l[1]->linewidth(), 1.2);
    // The trace {0, 2, 0} is scaled to a peak of 1 and then lifted by 0.6, which gives 0.6, 1.6,
    // 0.6.
    EXPECT_EQ(l[1]->ydata(), (Array{0.6, 1.6, 0.6}));
    const auto texts = ax->texts();
    ASSERT_EQ(texts.size(), 2u);
    // The leading spaces keep a gap between the end of the curve and its name, as the text starts
    // at the last sample, x = 2, y = 0.6.
    EXPECT_EQ(texts[1]->text(), "  b");
    EXPECT_EQ(texts[1]->x(), 2.0);
    EXPECT_DOUBLE_EQ(texts[1]->y(), 0.6);
    EXPECT_EQ(texts[1]->ha(), fig::HAlign::Left);
    EXPECT_EQ(texts[1]->va(), fig::VAlign::Center);
    EXPECT_DOUBLE_EQ(texts[1]->fontsize(), 8.0);
    EXPECT_EQ(hex(texts[1]->color()), "#e91e63");
    // The list is present but empty, which removes the ticks: shifted and scaled heights have no
    // readable y value.
    EXPECT_EQ(ax->yaxis().fixed_ticks, std::vector<double>{});
    EXPECT_EQ(ax->get_legend()->loc(), fig::LegendLoc::UpperLeft);
    EXPECT_NO_THROW(figure.render());
}

TEST_F(BatchPlots, StackWithoutEndLabelsAndWithEmptyTraces) {
    // One trace has no points and the other has no finite ones. Both still get a line object, but
    // there is no last point to attach a name to.
    batch.add_sample("vazia", {}, {});
    batch.add_sample("nan", {0, 1}, {std::nan(""), std::nan("")});
    engine.plot_spectra_stack(*ax, batch.stack_spectra());
    EXPECT_TRUE(ax->texts().empty());  // no drawable end
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_NO_THROW(figure.render());
}

}  // namespace
}  // namespace kovra
