// The hand-marked baseline and the total area, through the Raman sub-tab's buttons and real
// clicks on the canvas.
#include <QLabel>

#include "ui/experimental/exp_fixture.h"

namespace kovra::test {
namespace {

// Marks baseline points on a drawn spectrum, applies or clears them, and computes the total area,
// all through the sidebar's buttons. SetUp loads quadrado.csv and draws it, since marking needs a
// drawing. Each accepted click adds a point to _baseline_pts, a marker to the axes, a weak
// reference in _baseline_artists and one to the counter label, and the tests check that these stay
// in step. Applying replaces the axes, so ax keeps pointing to the drawing from before the
// correction.
struct Baseline : ExpTools {
    std::shared_ptr<fig::Axes> ax;
    void SetUp() override {
        // The base class creates the window, so it has to run before a file is loaded or a control
        // is touched.
        ExpTools::SetUp();
        load("quadrado.csv");
        set(side().title_entry, "Espectro");
        // Drawn after the title is set, so the axes already carry the title that marking extends.
        // The shared pointer keeps these axes alive when the figure drops them.
        ax = generate_view();
    }
    std::string counter() { return side().manual_baseline_label->text().toStdString(); }
    // Marked points are lines with a downward triangle, which sets them apart from the data curve.
    // The comparison adds 0 or 1.
    std::size_t markers() {
        std::size_t n = 0;
        for (const auto& line : ax->lines()) n += line->marker() == fig::Marker::TriangleDown;
        return n;
    }

};

TEST_F(Baseline, OneClickThenEnterEndsMarkingAndKeepsThePoint) {
    press(side().manual_baseline_btn);
    ASSERT_TRUE(ws()._baseline_mode);
    EXPECT_EQ(last().title, "Modo Baseline Manual");
    EXPECT_EQ(last().text, "Clique sobre os pontos do background no gráfico.\nClique em '✅ Aplicar' quando terminar.");
    // The hint is appended to the title already there, not put in its place.
    EXPECT_EQ(ax->get_title(), "Espectro  [clique para marcar baseline — Enter para sair]");
    EXPECT_EQ(ax->title_style().color, "red");
    EXPECT_DOUBLE_EQ(ax->title_style().fontsize, 9.0);

    // The focus starts elsewhere (an entry of the panel); one click on the plot takes it.
    side().xmin->setFocus();
    click_canvas(ax->data_to_pixel(1.0, 1.0));
    ASSERT_EQ(ws()._baseline_pts.size(), 1u);
    // A click lands on a whole pixel, so converting it back to data coordinates gives a value
    // slightly off 1.0; hence the tolerance.
    EXPECT_NEAR(ws()._baseline_pts[0].first, 1.0, 0.02);
    EXPECT_NEAR(ws()._baseline_pts[0].second, 1.0, 0.02);
    EXPECT_EQ(counter(), "1 ponto marcado");
    ASSERT_EQ(markers(), 1u);
    auto marker = ws()._baseline_artists.at(0).lock();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->color(), QColor("red"));
    EXPECT_DOUBLE_EQ(marker->markersize(), 9.0);
    EXPECT_DOUBLE_EQ(marker->zorder(), 200.0);
    EXPECT_FALSE(marker->clip_on());

    EXPECT_EQ(QApplication::focusWidget(), &canvas());
    // The key goes to whichever widget has the focus, so Enter reaches the canvas here because the
    // click moved the focus to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(ws()._baseline_mode);
    EXPECT_FALSE(ws()._baseline_cid.has_value());
    // With the mode off, a click inside the axes must change neither points, counter nor markers.
    click_canvas(ax->data_to_pixel(1.5, 1.0));
    EXPECT_EQ(ws()._baseline_pts.size(), 1u);
    EXPECT_EQ(counter(), "1 ponto marcado");
    EXPECT_EQ(markers(), 1u);
}

TEST_F(Baseline, RightClicksAndClicksOutsideTheAxesAddNoPoint) {
    press(side().manual_baseline_btn);
    click_canvas(ax->data_to_pixel(1.0, 1.0), Qt::RightButton);
    // A corner of the canvas, in the margin around the axes.
    click_canvas(QPointF(3, 3));
    click_canvas(ax->data_to_pixel(1.0, 1.0), Qt::MiddleButton);
    EXPECT_TRUE(ws()._baseline_pts.empty());
    EXPECT_EQ(counter(), "0 pontos marcados");
    // A double click as Qt delivers it (press, release, double click, release): two points.
    const QPoint at = ax->data_to_pixel(0.5, 0.5).toPoint();
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, at);
    // Both points fall on the same pixel: equal points are kept, not merged.
    EXPECT_EQ(ws()._baseline_pts.size(), 2u);
    EXPECT_EQ(counter(), "2 pontos marcados");
}

TEST_F(Baseline, MarkingNeedsAFigure) {
    // The data file stays loaded, so the warning is about the absent drawing alone.
    figure().clear();
    press(side().manual_baseline_btn);
    EXPECT_FALSE(ws()._baseline_mode);
    EXPECT_EQ(last().kind, "warning");
    EXPECT_EQ(last().text, "Gere o gráfico antes de marcar o baseline.");
}

// Runs with 0 and 1 points, the two counts below the minimum of two that a line needs.
struct TooFew : Baseline, testing::WithParamInterface<int> {};

TEST_P(TooFew, ApplyWarnsAndKeepsModeAndPoints) {
    press(side().manual_baseline_btn);
    for (int i = 0; i < GetParam(); ++i) click_canvas(ax->data_to_pixel(1.0, 1.0));
    press(side().manual_baseline_apply_btn);
    EXPECT_EQ(last().kind, "warning");
    EXPECT_EQ(last().title, "Aviso");
    EXPECT_EQ(last().text, "Marque ao menos 2 pontos no gráfico.");
    // Mode and points survive the warning, so the user can go on clicking and apply again. The
    // unchanged axes pointer shows that nothing was redrawn.
    EXPECT_TRUE(ws()._baseline_mode);
    EXPECT_EQ(ws()._baseline_pts.size(), static_cast<std::size_t>(GetParam()));
    EXPECT_EQ(figure().axes().front(), ax);
}
INSTANTIATE_TEST_SUITE_P(Points, TooFew, testing::Values(0, 1));

struct Corrected : Baseline, testing::WithParamInterface<bool> {};

TEST_P(Corrected, FigureShowsOriginalBaselineCorrectedAndZeroLine) {
    const bool dark = GetParam();
    set_dark(dark);
    press(side().manual_baseline_btn);
    // Clicked right to left: the baseline is the same line through both points.
    ws()._baseline_pts = {{2.0, 4.0}, {0.0, 0.0}};
    press(side().manual_baseline_apply_btn);

    ASSERT_EQ(figure().axes().size(), 1u);
    const auto& out = *figure().axes().front();
    // Sound as a test for new axes because ax still holds the old ones, so their address cannot
    // have been reused.
    EXPECT_NE(figure().axes().front(), ax);
    const auto lines = out.lines();
    ASSERT_EQ(lines.size(), 4u);
    // The data are x² at x = 0, 0.5, 1, 1.5, 2. The line through (0, 0) and (2, 4) is 2x, giving
    // 0, 1, 2, 3, 4, so the corrected curve is 0, -0.75, -1, -0.75, 0.
    const std::vector<double> y = {0, 0.25, 1, 2.25, 4}, base = {0, 1, 2, 3, 4};
    EXPECT_EQ(lines[0]->label(), "Original");
    EXPECT_EQ(lines[0]->color(), QColor("gray"));
    EXPECT_EQ(lines[0]->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(lines[0]->linewidth(), 1.2);
    EXPECT_EQ(lines[0]->ydata(), y);
    EXPECT_EQ(lines[1]->label(), "Baseline");
    EXPECT_EQ(lines[1]->linestyle(), fig::LineStyle::Dashed);
    EXPECT_EQ(lines[1]->color(), QColor("#e74c3c"));
    EXPECT_EQ(lines[1]->ydata(), base);
    EXPECT_EQ(lines[2]->label(), "Corrigido");
    EXPECT_EQ(lines[2]->color(), QColor("#2980b9"));
    EXPECT_DOUBLE_EQ(lines[2]->linewidth(), 2.0);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_DOUBLE_EQ(lines[2]->ydata()[i], y[i] - base[i]);
    EXPECT_EQ(lines[3]->linestyle(), fig::LineStyle::Dotted);
    EXPECT_DOUBLE_EQ(lines[3]->linewidth(), 0.7);
    // The zero line follows the theme, so that it shows against either face. It has no legend
    // entry, which is why three names stand for four lines.
    EXPECT_EQ(lines[3]->color(), QColor(dark ? "white" : "black"));
    EXPECT_EQ(out.get_title(), "Correção de Baseline Manual");
    EXPECT_DOUBLE_EQ(out.title_style().fontsize, 12.0);
    EXPECT_DOUBLE_EQ(out.title_style().pad, 8.0);
    EXPECT_EQ(legend_texts(out), (std::vector<std::string>{"Original", "Baseline", "Corrigido"}));

    EXPECT_FALSE(ws()._baseline_mode);
    EXPECT_FALSE(ws()._baseline_cid.has_value());
    EXPECT_TRUE(ws()._baseline_pts.empty());
    EXPECT_TRUE(ws()._baseline_artists.empty());
    EXPECT_EQ(counter(), "0 pontos marcados");
    // The table is untouched.
    EXPECT_EQ(ws().exp_engine.get_data_xy("Canal 1", "Canal 2").second, y);
}
INSTANTIATE_TEST_SUITE_P(Face, Corrected, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

TEST_F(Baseline, EnterThenApplyStillCorrects) {
    press(side().manual_baseline_btn);
    click_canvas(ax->data_to_pixel(0.2, 0.5));
    click_canvas(ax->data_to_pixel(1.8, 3.0));
    QTest::keyClick(&canvas(), Qt::Key_Enter);
    ASSERT_FALSE(ws()._baseline_mode);
    // Enter ends the marking but keeps the points, and applying needs the points, not the mode.
    press(side().manual_baseline_apply_btn);
    EXPECT_EQ(figure().axes().front()->get_title(), "Correção de Baseline Manual");
    EXPECT_EQ(dialogs.count("error"), 0);
}

TEST_F(Baseline, ClearAfterTheFigureWasReplacedSkipsTheGoneMarkers) {
    press(side().manual_baseline_btn);
    click_canvas(ax->data_to_pixel(1.0, 1.0));
    click_canvas(ax->data_to_pixel(1.5, 2.0));
    // This strong reference keeps the first marker alive after its removal from the axes. The weak
    // reference in _baseline_artists therefore still locks, and clearing has to cope with a marker
    // that its axes no longer hold.
    auto kept = ws()._baseline_artists.at(0).lock();
    ASSERT_TRUE(kept);
    // The second marker still stands; the first is taken away with a new figure.
    ax->remove(*kept);
    press(side().manual_baseline_clear_btn);
    EXPECT_EQ(markers(), 0u);
    EXPECT_TRUE(ws()._baseline_pts.empty());
    EXPECT_FALSE(ws()._baseline_mode);
    EXPECT_EQ(counter(), "0 pontos marcados");

    press(side().manual_baseline_btn);
    click_canvas(ax->data_to_pixel(1.0, 1.0));
    // This time the whole figure is emptied while marking is on; clearing must still forget the
    // markers without an error.
    figure().clear();
    press(side().manual_baseline_clear_btn);
    EXPECT_TRUE(ws()._baseline_artists.empty());
    EXPECT_EQ(dialogs.count("error"), 0);
}

TEST_F(Baseline, ApplyWithoutAFileWarns) {
    // Two points, so the check for too few cannot be what stops the correction.
    ws()._baseline_pts = {{0, 0}, {1, 1}};
    ws()._exp_file.clear();
    press(side().manual_baseline_apply_btn);
    EXPECT_EQ(last().text, "Nenhum arquivo carregado.");
}

// The area of y = x² over [0, 2] by Simpson's rule is exact: 8/3.
TEST_F(Baseline, AreaFromEitherButton) {
    // Settings changed at the end of the first round are in force for the second button, which
    // must still report the same area.
    for (QPushButton* b : {side().calc_integral_btn, side().calc_integral_btn_analysis}) {
        dialogs.shown.clear();
        press(b);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(last().kind, "info");
        EXPECT_EQ(last().title, "Integral");
        // Tells Simpson's rule from the trapezoidal one: on these five points, 0.5 apart,
        // trapezoids would give 2.75 instead of 8/3.
        EXPECT_EQ(last().text, "∫ y dx  =  2.666667e+00");
        // The treatments of the drawing do not reach it.
        side().norm_type->setCurrentIndex(1);
        side().apply_smooth->setChecked(true);
    }
    // Offers a name that is not a column of the file, so reading the data fails and is reported as
    // an error.
    side().col_y_selector->addItem("Canal 9");
    side().col_y_selector->setCurrentText("Canal 9");
    press(side().calc_integral_btn);
    EXPECT_EQ(last().kind, "error");
    EXPECT_EQ(last().title, "Erro");
    ws()._exp_file.clear();
    dialogs.shown.clear();
    // With no file the button does nothing, without even a warning, unlike applying a baseline.
    press(side().calc_integral_btn);
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace kovra::test
