// The generate action of the theoretical environment, through the real panel and canvas.
#include <cmath>
#include <numbers>

#include "ui/draw_fixture.h"
#include "figure/three_d/axes3d.h"
#include "figure/colorbar.h"
#include "figure/fields/contour_set.h"
#include "figure/polar/polar_axes.h"

using namespace kovra;
using kovra::test::DrawWorkspace;

namespace {

using Kind = fig::AxesKind;

// Each comparison adds 0 or 1 to the count. The elements are dereferenced without a check, so the
// list must hold no null pointers.
int count_kind(const std::vector<std::shared_ptr<fig::Axes>>& axes, Kind kind) {
    int n = 0;
    for (const auto& a : axes) n += a->kind() == kind;
    return n;
}

// Labels come out in the order of ax.lines(), so comparing the result with a list also checks the
// drawing order.
std::vector<std::string> line_labels(const fig::Axes& ax) {
    std::vector<std::string> out;
    for (const auto& l : ax.lines()) out.push_back(l->label());
    return out;
}

}  // namespace

TEST_F(DrawWorkspace, InitialSettingsDrawOnePlainAxesWithPickableCurves) {
    generate();
    ASSERT_EQ(axes().size(), 1u);
    const auto& ax = *axes()[0];
    EXPECT_EQ(ax.kind(), Kind::Cartesian);
    ASSERT_EQ(ax.lines().size(), 1u);  // "sin(x)"
    const auto& line = *ax.lines()[0];
    // 200 samples over -10 ... 10 give a step of 20/199; the derivative test relies on the same
    // spacing.
    EXPECT_EQ(line.xdata().size(), 200u);
    EXPECT_DOUBLE_EQ(line.xdata().front(), -10.0);
    EXPECT_DOUBLE_EQ(line.xdata().back(), 10.0);
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(line.picker().has_value());
    EXPECT_DOUBLE_EQ(*line.picker(), 8.0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(ws().canvas->last_image().isNull());
}

TEST_F(DrawWorkspace, OverlayKeepsCurvesOfEarlierDrawsOnOneAxes) {
    side().overlay_mode->setChecked(true);
    set(side().expression_entry, "sin(x)");
    generate();
    set(side().expression_entry, "cos(x)");
    generate();
    ASSERT_EQ(axes().size(), 1u);
    EXPECT_EQ(line_labels(*axes()[0]), (std::vector<std::string>{"sin(x)", "cos(x)"}));
    // The second drawing continues the colour cycle.
    EXPECT_EQ(axes()[0]->lines()[0]->color(), QColor("#2980b9"));
    EXPECT_EQ(axes()[0]->lines()[1]->color(), QColor("#e74c3c"));
    // Stops the test here if there is no legend, since the next line reads through the pointer.
    ASSERT_NE(axes()[0]->get_legend(), nullptr);
    EXPECT_EQ(axes()[0]->get_legend()->texts(), (std::vector<std::string>{"sin(x)", "cos(x)"}));
    for (const auto& l : axes()[0]->lines()) EXPECT_TRUE(l->picker().has_value());

    // The field still holds cos(x). Had the figure been kept, this draw would leave three lines
    // instead of one.
    side().overlay_mode->setChecked(false);
    generate();
    ASSERT_EQ(axes().size(), 1u);
    EXPECT_EQ(axes()[0]->lines().size(), 1u);  // started again on a cleared figure
}

TEST_F(DrawWorkspace, OverlayOfPolarOnTwoDPutsAPolarAxesOverTheStyledPlainOne) {
    set(side().title_entry, "Titulo");
    side().overlay_mode->setChecked(true);
    generate();
    graph("Polar");
    set(side().expression_entry, "1+cos(x)");
    generate();
    ASSERT_EQ(axes().size(), 2u);
    EXPECT_EQ(axes()[0]->kind(), Kind::Cartesian);
    EXPECT_EQ(axes()[1]->kind(), Kind::Polar);
    EXPECT_EQ(axes()[0]->lines().size(), 1u);
    EXPECT_EQ(axes()[1]->lines().size(), 1u);
    EXPECT_EQ(axes()[0]->get_title(), "Titulo");  // the figure's first axes gets title and style
    EXPECT_EQ(axes()[1]->get_title(), "");

    // The polar draw looks at the first axes for one to reuse and finds a Cartesian one, so
    // another polar axes joins the two present: 2 + 1 = 3.
    generate();  // a second polar draw reuses neither: the first axes is plain
    EXPECT_EQ(axes().size(), 3u);
}

// One bad bound discards the good ones as well: with "abc" and "5" the curve ends at 10, not at 5.
// No error box is expected, since the fallback is silent.
TEST_F(DrawWorkspace, AnyUnreadableRangeMakesAllFourFallBack) {
    struct Case {
        const char* xmin;
        const char* xmax;
    };
    // Every case spoils just one of the two x bounds. "-1e999" is written like a number but
    // exceeds the range of a double, so it must count as unreadable just as "inf" does.
    for (const Case c : {Case{"abc", "5"}, Case{"inf", "5"}, Case{"0", "nan"}, Case{"", "5"}, Case{"-1e999", "5"}}) {
        SCOPED_TRACE(std::string(c.xmin) + " .. " + c.xmax);
        ranges(c.xmin, c.xmax, "0", "1");
        generate();
        ASSERT_EQ(axes().size(), 1u);
        const auto& line = *axes()[0]->lines()[0];
        EXPECT_DOUBLE_EQ(line.xdata().front(), -10.0);
        EXPECT_DOUBLE_EQ(line.xdata().back(), 10.0);
    }
    // Counter-check with four readable values: the 5 is now used, so the loop above did not pass
    // merely because the entries are ignored.
    ranges("0", "5", "0", "1");
    generate();
    EXPECT_DOUBLE_EQ(axes()[0]->lines()[0]->xdata().back(), 5.0);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DrawWorkspace, PolarDefaultRangeIsAClosedFullTurn) {
    graph("Polar");
    set(side().expression_entry, "1+cos(x)");
    for (const bool degrees : {false, true}) {
        SCOPED_TRACE(degrees);
        // The degrees box may be absent. The radian pass then still runs, and the degree pass is
        // skipped because it could not be set up.
        if (side().polar_degrees) side().polar_degrees->setChecked(degrees);
        else if (degrees) continue;
        generate();
        ASSERT_EQ(axes().size(), 1u);
        ASSERT_EQ(axes()[0]->kind(), Kind::Polar);
        const auto& t = axes()[0]->lines()[0]->xdata();
        const auto& r = axes()[0]->lines()[0]->ydata();
        EXPECT_NEAR(t.front(), 0.0, 1e-12);
        // The curve is closed by one extra point at the end, so the full turn of 2π is reached at
        // the last sample but one. The angles are in radians in both passes, even with the degrees
        // box ticked.
        EXPECT_NEAR(t[t.size() - 2], 2.0 * std::numbers::pi, 1e-9);
        EXPECT_DOUBLE_EQ(r.front(), r.back());  // closed
    }
    // Back to radians, so that the 3.14 entered next is compared with the stored angle without
    // conversion.
    if (side().polar_degrees) side().polar_degrees->setChecked(false);
    ranges("0", "3.14", "-10", "10");
    generate();
    const auto& t = axes()[0]->lines()[0]->xdata();
    EXPECT_NEAR(t.front(), 0.0, 1e-12);
    EXPECT_NEAR(t.back(), 3.14, 1e-12);  // used as given, not closed
}

TEST_F(DrawWorkspace, CrossSectionPositionsReadUntilTheFirstNonNumber) {
    ASSERT_NE(side().show_cross_sections, nullptr);
    graph("3D Superfície");
    side().resolution_slider->set_value(50);
    side().show_cross_sections->setChecked(true);
    // The count is an upper limit on the positions read: the third case below lists four numbers
    // but yields three cuts.
    side().cross_section_count->set_value(3);
    struct Case {
        const char* positions;
        std::vector<std::string> labels;
    };
    // Reading stops at the first entry that is not a finite number, so "20, abc, 80" loses the 80
    // and "inf, 50" gives no cut. Labels drop the fraction towards zero: 33.7 becomes 33 %, -0.5
    // becomes 0 % and 99.9 becomes 99 %.
    const Case cases[] = {
        {"20, abc, 80", {"Corte 20%"}},
        {"20, 50", {"Corte 20%", "Corte 50%"}},
        {"33.7, -0.5, 99.9, 10", {"Corte 33%", "Corte 0%", "Corte 99%"}},
        {"inf, 50", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.positions);
        set(side().cross_positions, c.positions);
        generate();
        ASSERT_EQ(axes()[0]->kind(), Kind::ThreeD);
        // Only lines whose label begins with "Corte" are gathered, so other lines on the axes do
        // not disturb the comparison. With start position 0, rfind can match nowhere but at the
        // beginning.
        std::vector<std::string> labels;
        for (const auto& l : axes()[0]->lines())
            if (l->label().rfind("Corte", 0) == 0) labels.push_back(l->label());
        EXPECT_EQ(labels, c.labels);
    }
    // A cut at 20 % of the y range -10 ... 10 lies at y = -6.
    set(side().cross_positions, "20");
    generate();
    for (const auto& l : axes()[0]->lines())
        if (l->label() == "Corte 20%") {
            auto* l3 = dynamic_cast<fig::Line3D*>(l.get());
            ASSERT_NE(l3, nullptr);
            // The cut follows a grid row, not the exact position. 50 rows over 20 units lie 20/49
            // ≈ 0.408 apart, so the nearest row is at most half of that, about 0.204, away from
            // -6.
            EXPECT_NEAR(l3->ydata().front(), -6.0, 20.0 / 49 / 2 + 1e-9);
        }
    // The position text stays in its entry; unticking the box alone must remove the cuts.
    side().show_cross_sections->setChecked(false);
    generate();
    for (const auto& l : axes()[0]->lines()) EXPECT_NE(l->label().rfind("Corte", 0), 0u);
}

TEST_F(DrawWorkspace, SeparatorRowDrawsAnEmptyStyledPlainAxes) {
    // Stays -1 when no row begins with the separator characters, which the ASSERT below turns into
    // a failure before the index is used. With several such rows the last one is taken.
    int separator = -1;
    for (int i = 0; i < side().graph_type->count(); ++i)
        if (side().graph_type->itemText(i).startsWith(QStringLiteral("──"))) separator = i;
    ASSERT_GE(separator, 0);
    side().graph_type->setCurrentIndex(separator);
    set(side().title_entry, "Vazio");
    // A separator is no graph type, yet drawing it is not an error: the title is applied and no
    // box appears, only the curves are missing.
    generate();
    ASSERT_EQ(axes().size(), 1u);
    EXPECT_EQ(axes()[0]->kind(), Kind::Cartesian);
    EXPECT_TRUE(axes()[0]->lines().empty());
    EXPECT_EQ(axes()[0]->get_title(), "Vazio");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DrawWorkspace, DerivativeAxisHoldsOneDottedLinePerCurveAndIsReplacedOnOverlay) {
    set(side().expression_entry, "sin(x); x**2");
    side().show_derivative_theo->setChecked(true);
    generate();
    ASSERT_EQ(axes().size(), 2u);
    // A copy of the shared pointer, so this axes stays alive for the checks below whatever happens
    // to the figure's list.
    const auto twin = axes()[1];
    EXPECT_TRUE(twin->shares_x_with(*axes()[0]));
    EXPECT_EQ(twin->get_ylabel(), "d/dx");
    EXPECT_DOUBLE_EQ(twin->ylabel_style().fontsize, 10.0);
    ASSERT_EQ(twin->lines().size(), 2u);
    EXPECT_EQ(twin->lines()[0]->color(), QColor("#e74c3c"));
    EXPECT_EQ(twin->lines()[1]->color(), QColor("#8e44ad"));
    for (const auto& l : twin->lines()) {
        EXPECT_EQ(l->linestyle(), fig::LineStyle::Dotted);
        EXPECT_DOUBLE_EQ(l->linewidth(), 1.5);
        // Without a legend label the derivative lines add no entries to a legend.
        EXPECT_FALSE(l->has_legend_label());
    }
    // Central differences of x**2 are exact inside; the ends are one-sided.
    const auto& x = twin->lines()[1]->xdata();
    const auto& d = twin->lines()[1]->ydata();
    // For x**2 the central difference is ((x+h)² - (x-h)²) / 2h = 2x, with no truncation error, so
    // the tolerance only has to cover rounding.
    EXPECT_NEAR(d[100], 2.0 * x[100], 1e-9);
    // The first point has no left neighbour: (x1² - x0²) / (x1 - x0) = x0 + x1. With x0 = -10 and
    // x1 ≈ -9.8995 that is about -19.8995, clearly different from the true slope of -20.
    EXPECT_NEAR(d[0], x[0] + x[1], 1e-9);
    // A central difference of sin(x) is off by up to h²/6. With h ≈ 0.1005 that is about 0.0017,
    // just under the tolerance; fewer samples would break this check.
    EXPECT_NEAR(twin->lines()[0]->ydata()[100], std::cos(x[100]), 2e-3);  // h = 20/199

    side().overlay_mode->setChecked(true);
    generate();
    generate();
    EXPECT_EQ(axes().size(), 2u);
    EXPECT_EQ(axes()[1]->lines().size(), 2u);  // replaced, never accumulated
    // Two curves from the draw before overlay was ticked and two from each of the two draws after
    // it: 3 × 2 = 6.
    EXPECT_EQ(axes()[0]->lines().size(), 6u);
}

TEST_F(DrawWorkspace, DerivativeAxisLeavesAPolarOverlayInTheSameSlotAlone) {
    side().overlay_mode->setChecked(true);
    generate();
    graph("Polar");
    generate();
    ASSERT_EQ(axes().size(), 2u);
    // Holding the pointer allows the check further down to look at this very axes, not at whatever
    // then sits at index 1.
    const auto polar = axes()[1];
    const std::size_t polar_lines = polar->lines().size();
    ASSERT_GT(polar_lines, 0u);

    graph("2D");
    side().show_derivative_theo->setChecked(true);
    generate();
    // The plain axes is reused, the polar one stays, and the derivative gets a new axes behind
    // them. Taking index 1 for an old derivative axes would have wiped the polar curves.
    ASSERT_EQ(axes().size(), 3u);
    EXPECT_EQ(polar->lines().size(), polar_lines);
    EXPECT_EQ(axes()[2]->get_ylabel(), "d/dx");
    // One line for the one expression of this drawing, although the plain axes also keeps the
    // curve of the first draw.
    EXPECT_EQ(axes()[2]->lines().size(), 1u);
}

TEST_F(DrawWorkspace, ColourBarsFollowTheTypeAndTheBox) {
    side().resolution_slider->set_value(50);
    struct Case {
        const char* type;
        bool ticked;
        int bars;
    };
    // Contourf runs with the box ticked and unticked; the ticked Contour and 2D cases show that
    // the box alone does not produce a bar.
    const Case cases[] = {{"Contourf", true, 1}, {"Contourf", false, 0}, {"Imshow", true, 1},
                          {"Contour", true, 0},  {"3D Superfície", true, 1}, {"2D", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.ticked ? " ticked" : ""));
        graph(c.type);
        side().show_colorbar->setChecked(c.ticked);
        generate();
        EXPECT_EQ(count_kind(axes(), Kind::Colorbar), c.bars);
        // The shrink factor is checked for the surface only. The bar is looked up at the back of
        // the list, so it has to be added after the axes it belongs to.
        if (c.bars == 1 && std::string(c.type) == "3D Superfície") {
            const auto* bar = dynamic_cast<const fig::Colorbar*>(axes().back().get());
            ASSERT_NE(bar, nullptr);
            EXPECT_DOUBLE_EQ(bar->options().shrink, 0.5);
        }
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// All types share one workspace and run in this order, with the expression never changed, so
// switching from one type to the next is exercised too.
TEST_F(DrawWorkspace, EveryGraphTypeDrawsWithTheInitialSettings) {
    side().resolution_slider->set_value(50);
    const char* types[] = {"2D",      "Múltiplas Curvas 2D", "Polar",    "Paramétrico", "Campo Vetorial",
                           "Streamplot", "Contour",          "Contourf", "Imshow",      "3D Superfície"};
    for (const char* t : types) {
        SCOPED_TRACE(t);
        graph(t);
        generate();
        // The count covers every box shown so far, so one failing type also makes the later ones
        // fail; the trace and the last text help to find the first.
        EXPECT_EQ(errors_titled("Erro na Plotagem"), 0) << last_text();
        ASSERT_FALSE(axes().empty());
        EXPECT_FALSE(axes()[0]->artists().empty());
    }
}

TEST_F(DrawWorkspace, FailedDrawShowsTheBoxAndKeepsThePicture) {
    generate();
    // The cache key identifies the image contents. An equal key later means that nothing was
    // painted into the picture in between.
    const qint64 before = ws().canvas->last_image().cacheKey();
    set(side().expression_entry, "nao_existe(x)");
    generate();
    ASSERT_EQ(errors_titled("Erro na Plotagem"), 1);
    EXPECT_NE(last_text().find("nao_existe"), std::string::npos) << last_text();
    EXPECT_EQ(ws().canvas->last_image().cacheKey(), before);
    // Resizes and repaints do not bring the half-drawn figure on screen.
    window->resize(window->width() + 80, window->height() + 40);
    // Several rounds, because handling the resize can post further events, such as a deferred
    // redraw, that only a later round delivers.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ws().canvas->repaint();
    EXPECT_EQ(ws().canvas->last_image().cacheKey(), before);
    // The next good drawing shows again.
    set(side().expression_entry, "cos(x)");
    generate();
    EXPECT_NE(ws().canvas->last_image().cacheKey(), before);
    EXPECT_FALSE(ws().canvas->picture_held());

    // A blank before the parenthesis is no mosaic command, just a bad expression.
    set(side().expression_entry, "mosaic (2,2, sin(x))");
    generate();
    // The boxes are not cleared between the two failures, so 2 means exactly one more since the
    // first.
    EXPECT_EQ(errors_titled("Erro na Plotagem"), 2);
}

TEST_F(DrawWorkspace, MosaicCommandInAnyLetterCaseGoesToTheMosaic) {
    set(side().expression_entry, "  MoSaIc(2,2, sin(x), cos(x))  ");
    generate();
    // The 2 × 2 grid decides the number of axes, not the two expressions given.
    EXPECT_EQ(axes().size(), 4u);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DrawWorkspace, CtrlMOpensTheSectionFirstThenDrawsTheMosaic) {
    ASSERT_FALSE(side()._mosaic_expanded);
    // The key goes to an entry field, so the shortcut has to work while the user is typing in the
    // panel.
    QTest::keyClick(side().xmin, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(side()._mosaic_expanded);
    EXPECT_TRUE(axes().empty());
    QTest::keyClick(side().xmin, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(axes().size(), 4u);
}

TEST_F(DrawWorkspace, QuickMapTurnsTheSurfaceIntoFilledContours) {
    side().resolution_slider->set_value(50);
    graph("3D Superfície");
    generate();
    ASSERT_EQ(axes()[0]->kind(), Kind::ThreeD);
    // There is no generate() after the click: the button has to switch the type and redraw by
    // itself.
    QTest::mouseClick(side().quick_2d_btn, Qt::LeftButton);
    EXPECT_EQ(side().graph_type->currentText(), QStringLiteral("Contourf"));
    ASSERT_FALSE(axes().empty());
    EXPECT_EQ(axes()[0]->kind(), Kind::Cartesian);
    // An axes holds artists of several classes; the cast gives null for the others, so one filled
    // contour set is enough.
    bool bands = false;
    for (const auto& a : axes()[0]->artists()) bands |= dynamic_cast<const fig::FilledContourSet*>(a.get()) != nullptr;
    EXPECT_TRUE(bands);
}

TEST(DrawExperimental, GenerateWithoutDataClearsTheFigureAndWarns) {
    // Declared before the window so that it outlives it: locals are destroyed in reverse order,
    // and the window was handed this object.
    kovra::test::ScriptedDialogs dialogs;
    MainMenu window("experimental", dialogs);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(window.current_frame, nullptr);
    PlotUI& ws = *window.current_frame;
    // Gives the figure something to lose. On an empty figure the check after draw() would pass
    // even if nothing had been cleared.
    ws.figure->add_subplot();
    ws.draw();
    EXPECT_TRUE(ws.figure->axes().empty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "warning");
    EXPECT_EQ(dialogs.shown[0].text, "Carregue um arquivo de dados primeiro.");
}

TEST_F(DrawWorkspace, SyntaxFaultsArePointedOutInTheExpressionField) {
    struct Case {
        const char* graph_t;
        const char* field;
        const char* message;  // empty: the piece is not used, nothing fails
    };
    // Positions are 1-based and count through the whole field, not within the piece: in "sin(x);
    // cos(x" the open parenthesis is character 12, and 14 is just past the end. Contour uses only
    // the first piece, so its unfinished "1+" goes unnoticed.
    const Case cases[] = {
        {"2D", "sin(x); cos(x",
         "Erro no cálculo 1D: erro de sintaxe na posição 14: falta fechar o parêntese aberto na posição 12"},
        {"2D", "(x+1", "Erro no cálculo 1D: erro de sintaxe na posição 5: falta fechar o parêntese aberto na posição 1"},
        {"Polar", "1; 1+cos(x",
         "Erro no cálculo 1D: erro de sintaxe na posição 11: falta fechar o parêntese aberto na posição 9"},
        {"Campo Vetorial", "y; -x+", "Erro no cálculo 2D: erro de sintaxe na posição 7: expressão incompleta"},
        {"Contour", "x*y; 1+", ""},
    };
    side().resolution_slider->set_value(50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Makes the count of one below apply to this case alone.
        dialogs.shown.clear();
        graph(c.graph_t);
        set(side().expression_entry, c.field);
        generate();
        if (*c.message) {
            ASSERT_EQ(errors_titled("Erro na Plotagem"), 1);
            EXPECT_EQ(last_text(), c.message);
        } else {
            EXPECT_TRUE(dialogs.shown.empty()) << last_text();
        }
    }
}

TEST_F(DrawWorkspace, EnterInAOneLineEntryOfTheGraphTabDraws) {
    // The mosaic section starts closed; it is opened here because two of the entries tested below
    // belong to it.
    side()._toggle_mosaic();
    set(side().expression_entry, "cos(x)");
    // Qt reports the main key as Key_Return and the keypad one as Key_Enter with KeypadModifier,
    // so both need their own case.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::KeypadModifier}};
    for (QLineEdit* entry : std::initializer_list<QLineEdit*>{side().expression_entry, side().xmin, side().xmax,
                                                              side().ymin, side().ymax, side().mosaic_xmin,
                                                              side().mosaic_xmax})
        for (const auto& [key, modifiers] : keys) {
            SCOPED_TRACE(entry->placeholderText().toStdString() + (key == Qt::Key_Enter ? " keypad" : ""));
            // Starting empty proves that this key press drew the axes, not an earlier one. The
            // single axes also shows that Enter in the mosaic entries makes the ordinary drawing,
            // not the mosaic.
            figure().clear();
            QTest::keyClick(entry, key, modifiers);
            ASSERT_EQ(axes().size(), 1u);
            EXPECT_EQ(line_labels(*axes()[0]), std::vector<std::string>{"cos(x)"});
        }
    EXPECT_TRUE(dialogs.shown.empty()) << last_text();

    // The parameters box takes Enter as a line break and draws nothing.
    figure().clear();
    set(side().params_box, "a=1");
    // Puts the cursor behind "a=1", so that the two line breaks land at the end, where the last
    // check expects them.
    side().params_box->moveCursor(QTextCursor::End);
    QTest::keyClick(side().params_box, Qt::Key_Return);
    QTest::keyClick(side().params_box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(axes().empty());
    EXPECT_EQ(side().params_box->toPlainText(), "a=1\n\n");
}
