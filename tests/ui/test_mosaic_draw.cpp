// Mosaics from the Graph tab's section and from the mosaic(...) command.
#include "ui/draw_fixture.h"
#include "figure/three_d/axes3d.h"
#include "figure/polar/polar_axes.h"

using namespace kovra;
using kovra::test::DrawWorkspace;
using kovra::test::texts_of;

namespace {

using Kind = fig::AxesKind;

// Keeps the order of the axes, so one comparison checks the number of panels, their titles and
// their places in the grid.
std::vector<std::string> titles(const std::vector<std::shared_ptr<fig::Axes>>& axes) {
    std::vector<std::string> out;
    for (const auto& a : axes) out.push_back(a->get_title());
    return out;
}

// A panel that fails still has axes and is reported by a text inside them. Counting axes or
// dialogs therefore does not reveal it; this search for the prefix does.
bool shows_error(const fig::Axes& ax) {
    for (const auto& t : texts_of(ax))
        if (t.rfind("Erro:\n", 0) == 0) return true;
    return false;
}

struct MosaicWorkspace : DrawWorkspace {
    void SetUp() override {
        DrawWorkspace::SetUp();
        // Set after the base set-up, so all the tests of this fixture draw at resolution 50.
        side().resolution_slider->set_value(50);
    }
    // Types the command and generates, so it takes the same route as a user's text, including the
    // choice between a plain drawing and a mosaic.
    void command(const std::string& text) {
        set(side().expression_entry, text);
        generate();
    }
    void section() { QTest::mouseClick(side().mosaic_button, Qt::LeftButton); }
};

}  // namespace

TEST(MosaicTokens, SplitsAtTopLevelCommasOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // A comma splits where the parenthesis depth is zero. In "f(g(x, y), 2), h" the commas stand
    // at depths 2, 1 and 0, so just the last one splits. Blanks are kept for the caller to trim.
    // An empty token in the middle survives, but one at the end is dropped: "a,b," gives two
    // tokens, and "," gives one empty token.
    const Case cases[] = {
        {"2,2, sin(x), cos(x)", {"2", "2", " sin(x)", " cos(x)"}},
        {"1,1, bessel(0, x)|J0", {"1", "1", " bessel(0, x)|J0"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},
        {",", {""}},
        {"", {}},
        {"f(g(x, y), 2), h", {"f(g(x, y), 2)", " h"}},
        {"x), y, z", {"x), y, z"}},  // below depth zero no comma splits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlotUI::_split_mosaic_tokens(c.text), c.tokens);
    }
}

TEST_F(MosaicWorkspace, SectionWithInitialLinesIsAMixedTwoByTwo) {
    section();
    // Stops the test if the number is wrong, since the lines below index the panels directly.
    ASSERT_EQ(axes().size(), 4u);
    EXPECT_EQ(titles(axes()), (std::vector<std::string>{"Seno", "Cosseno", "Calor 2D", "Superfície 3D"}));
    EXPECT_EQ(axes()[0]->kind(), Kind::Cartesian);
    EXPECT_EQ(axes()[2]->kind(), Kind::Cartesian);
    // One 3D panel among Cartesian ones: the kind of axes is chosen panel by panel.
    EXPECT_EQ(axes()[3]->kind(), Kind::ThreeD);
    EXPECT_EQ(axes()[0]->title_style().weight, QFont::Bold);
    EXPECT_DOUBLE_EQ(axes()[0]->title_style().pad, 5.0);
    EXPECT_DOUBLE_EQ(axes()[0]->title_style().fontsize, 14.0);       // F from the Style tab
    EXPECT_DOUBLE_EQ(axes()[0]->xaxis().tick_label_size, 11.0);      // F - 3
    EXPECT_DOUBLE_EQ(figure().subplot_params().hspace, 0.45);
    EXPECT_DOUBLE_EQ(figure().subplot_params().wspace, 0.35);
    // Both checks are needed: a failing panel writes its error inside its axes and opens no
    // dialog.
    for (const auto& a : axes()) EXPECT_FALSE(shows_error(*a));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MosaicWorkspace, CommandTitlesByTitleOrExpression) {
    // Text after the bar is the panel's title; without a bar the expression itself serves.
    command("mosaic(2,2, sin(x), cos(x), tan(x)|Tangente, exp(-x**2)|Gauss)");
    ASSERT_EQ(axes().size(), 4u);
    EXPECT_EQ(titles(axes()), (std::vector<std::string>{"sin(x)", "cos(x)", "Tangente", "Gauss"}));
    for (const auto& a : axes()) {
        EXPECT_EQ(a->kind(), Kind::Cartesian);
        EXPECT_EQ(a->lines().size(), 1u);
    }
    // Builds 2 + 19 * 2 = 40 characters. The title keeps the first 30, that is "10" followed by 14
    // times "+x", while the whole expression is still drawn.
    std::string long_expr = "10";
    for (int i = 0; i < 19; ++i) long_expr += "+x";
    ASSERT_EQ(long_expr.size(), 40u);
    command("mosaic(1,1, " + long_expr + ")");
    ASSERT_EQ(axes().size(), 1u);
    EXPECT_EQ(axes()[0]->get_title(), long_expr.substr(0, 30));
}

TEST_F(MosaicWorkspace, CommandRepeatsTheLastPanelAndDropsExtraOnes) {
    // One panel for four slots: the last one given fills the rest.
    command("mosaic(2,2, sin(x))");
    ASSERT_EQ(axes().size(), 4u);
    for (const auto& a : axes()) {
        EXPECT_EQ(a->get_title(), "sin(x)");
        EXPECT_EQ(a->lines().size(), 1u);
    }
    // A second bar introduces the panel's own parameters, here a=1. The grid has 1 * 2 = 2 slots,
    // so the third panel, c, is dropped.
    command("mosaic(1,2, a*x|A|a=1, 2*x, c)");
    ASSERT_EQ(axes().size(), 2u);
    EXPECT_EQ(titles(axes()), (std::vector<std::string>{"A", "2*x"}));
}

TEST_F(MosaicWorkspace, PolarPanelMakesTheMosaicMixed) {
    // Semicolons separate curves within one panel, while commas separate panels. The first panel
    // therefore gets two lines on one pair of axes.
    command("mosaic(1,3, 2D:sin(x);cos(x)|Seno+Cosseno, Contourf:sin(x)*cos(y), Polar:1+cos(x))");
    ASSERT_EQ(axes().size(), 3u);
    EXPECT_EQ(axes()[0]->kind(), Kind::Cartesian);
    EXPECT_EQ(axes()[0]->lines().size(), 2u);
    EXPECT_EQ(axes()[1]->kind(), Kind::Cartesian);
    EXPECT_EQ(axes()[2]->kind(), Kind::Polar);
    EXPECT_EQ(axes()[0]->get_title(), "Seno+Cosseno");
    for (const auto& a : axes()) EXPECT_FALSE(shows_error(*a));
    // Each panel has its own slot: nothing is linked.
    EXPECT_FALSE(axes()[0]->shares_x_with(*axes()[1]));
}

TEST_F(MosaicWorkspace, BadPanelsShowTheirErrorInsideAndOthersStillDraw) {
    // The second panel's text is b=2, which is no expression to draw. Its failure must not stop
    // the first panel, which has its own a=1.
    command("mosaic(1,2, sin(a*x)|T|a=1, b=2)");
    ASSERT_EQ(axes().size(), 2u);
    EXPECT_FALSE(shows_error(*axes()[0]));
    EXPECT_EQ(axes()[0]->lines().size(), 1u);
    EXPECT_TRUE(shows_error(*axes()[1]));
    EXPECT_EQ(axes()[1]->get_title(), "");  // the command form titles no failed panel

    command("mosaic(1,2, Barras:x, 3D Superficie:x*y)");
    EXPECT_TRUE(shows_error(*axes()[0]));  // an unknown prefix is part of the expression
    EXPECT_EQ(axes()[1]->kind(), Kind::ThreeD);
    EXPECT_FALSE(shows_error(*axes()[1]));
    // Faults inside a panel open no dialog, unlike faults in the command itself.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MosaicWorkspace, SyntaxFaultsLeaveTheFigureUntouched) {
    generate();  // an ordinary drawing to keep
    ASSERT_EQ(axes().size(), 1u);
    // Holding the shared pointer keeps these axes alive, so new axes cannot reuse their address
    // and the comparisons below are reliable.
    const auto kept = axes()[0];
    const std::string usage = "Use: mosaic(LINHAS, COLUNAS, painel1, painel2, ...)";
    const std::string too_few =
        "mosaic() requer ao menos: linhas, colunas e 1 painel.\nEx: mosaic(2,2, sin(x), cos(x), tan(x), exp(x))";
    const std::string not_int =
        "Os dois primeiros argumentos devem ser inteiros (linhas, colunas).\nEx: mosaic(2,2, sin(x), cos(x))";
    // An empty message stands for a grid size out of range, where just the mention of the limits
    // "1 a 12" is checked.
    struct Case {
        const char* text;
        std::string message;
    };
    // In order: a missing closing parenthesis, too few arguments, sizes that are not integers (2.0
    // counts as one of these), and integers outside 1 to 12. Rows and columns are each tested
    // beyond a limit.
    const Case cases[] = {
        {"mosaic(2,2, sin(x) + 1", usage},
        {"mosaic(2,2)", too_few},
        {"mosaic()", too_few},
        {"mosaic(a,2, sin(x))", not_int},
        {"mosaic(2.0,2, sin(x))", not_int},
        {"mosaic(0,2, sin(x))", ""},
        {"mosaic(2,-1, sin(x))", ""},
        {"mosaic(200,200, sin(x))", ""},
        {"mosaic(13,1, sin(x))", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The record grows from case to case, so the test asks for exactly one dialog more than
        // before.
        const std::size_t before = dialogs.shown.size();
        command(c.text);
        ASSERT_EQ(dialogs.shown.size(), before + 1);
        EXPECT_EQ(dialogs.shown.back().kind, "error");
        EXPECT_EQ(dialogs.shown.back().title, "Erro de Sintaxe");
        if (!c.message.empty()) EXPECT_EQ(dialogs.shown.back().text, c.message);
        else EXPECT_NE(dialogs.shown.back().text.find("1 a 12"), std::string::npos);
        // The fault has to be found before the figure is cleared: the same axes must still be
        // there, not equal ones drawn again.
        ASSERT_EQ(axes().size(), 1u);
        EXPECT_EQ(axes()[0], kept);
    }
    // Called directly, without going through the expression field: a text that does not start with
    // the command's name gets the usage message.
    ws()._draw_mosaic_from_expr("mosaico(1,1, x)");
    EXPECT_EQ(dialogs.shown.back().text, usage);
    EXPECT_EQ(axes()[0], kept);
    // One panel is repeated over 12 * 1 = 12 slots; 13 rows were refused above.
    command("mosaic(12,1, sin(x))");  // the largest side accepted
    EXPECT_EQ(axes().size(), 12u);
}

TEST_F(MosaicWorkspace, SectionGridSizeIsCheckedBeforeClearing) {
    generate();
    const auto kept = axes()[0];
    // Zero can be read as a number but is out of range, so it is an error and not a reason to fall
    // back.
    side().mosaic_rows->setCurrentText("0");
    section();
    EXPECT_EQ(errors_titled("Erro de Sintaxe"), 1);
    ASSERT_EQ(axes().size(), 1u);
    EXPECT_EQ(axes()[0], kept);

    side().mosaic_rows->setCurrentText("abc");  // unreadable: 2 × 2
    side().mosaic_cols->setCurrentText("3");
    section();
    // Both sides fall back together: the readable 3 is dropped along with "abc". Keeping it would
    // have given 2 * 3 = 6 panels.
    EXPECT_EQ(axes().size(), 4u);
}

TEST_F(MosaicWorkspace, PanelsWithoutPrefixUnderAMosaicGraphTypeAreCurves) {
    // A mosaic graph type cannot serve as the type of a single panel, so lines without a prefix
    // need another default.
    graph("Mosaico 1×2");
    set(side().mosaic_expressions, "sin(x)|Um\ncos(x)|Dois");
    side().mosaic_rows->setCurrentText("1");
    side().mosaic_cols->setCurrentText("2");
    generate();  // Generate with a mosaic graph type draws the section
    ASSERT_EQ(axes().size(), 2u);
    EXPECT_EQ(titles(axes()), (std::vector<std::string>{"Um", "Dois"}));
    for (const auto& a : axes()) EXPECT_EQ(a->lines().size(), 1u);

    graph("3D Superfície");  // a token without prefix then takes the graph type
    command("mosaic(1,1, sin(sqrt(x**2+y**2)))");
    ASSERT_EQ(axes().size(), 1u);
    EXPECT_EQ(axes()[0]->kind(), Kind::ThreeD);
}

TEST_F(MosaicWorkspace, SectionTitlesMainExpressionAndRanges) {
    set(side().mosaic_expressions, "# comentario\n\n  2D:x  \n");
    set(side().mosaic_titles, "");
    set(side().expression_entry, "cos(x); sin(x)");
    set(side().mosaic_xmin, "abc");
    set(side().mosaic_xmax, "5");
    set(side().xmin, "-2");
    set(side().xmax, "3");
    section();
    // The comment and the blank line are skipped, which leaves one panel for four slots. The other
    // three are titled cos(x), the part of the main expression before the semicolon, and hold one
    // curve each.
    ASSERT_EQ(axes().size(), 4u);
    // An empty titles box is one blank title line: the first panel's title is empty.
    EXPECT_EQ(titles(axes()), (std::vector<std::string>{"", "cos(x)", "cos(x)", "cos(x)"}));
    for (const auto& a : axes()) {
        ASSERT_EQ(a->lines().size(), 1u);
        // The section's own range is "abc" to 5. One unreadable end discards both, so the curves
        // stop at 3 and not at 5.
        EXPECT_DOUBLE_EQ(a->lines()[0]->xdata().front(), -2.0);  // the Graph tab's x range
        EXPECT_DOUBLE_EQ(a->lines()[0]->xdata().back(), 3.0);
    }
}

TEST_F(MosaicWorkspace, SharingLinksPlainGridsOnly) {
    set(side().mosaic_expressions, "sin(x)\ncos(x)\nx\nx**2");
    side().mosaic_share_x->setChecked(true);
    section();
    ASSERT_EQ(axes().size(), 4u);
    // The first and last panels share no row or column, so a link between them shows that x is
    // shared across the whole grid. The y axes stay apart because just the x box was ticked.
    EXPECT_TRUE(axes()[0]->shares_x_with(*axes()[3]));
    EXPECT_FALSE(axes()[0]->shares_y_with(*axes()[3]));

    set(side().mosaic_expressions, "sin(x)\ncos(x)\nPolar:1+cos(x)\nx**2");
    section();
    ASSERT_EQ(axes().size(), 4u);
    // The box is still ticked, yet one polar panel turns off sharing for the whole grid, even
    // between these two Cartesian panels.
    EXPECT_FALSE(axes()[0]->shares_x_with(*axes()[3]));
}

TEST_F(MosaicWorkspace, PanelParametersReplaceSharedOnes) {
    set(side().mosaic_expressions, "a*x|Um|a=3\na*x|Dois");
    set(side().mosaic_params, "a=2");
    side().mosaic_rows->setCurrentText("1");
    side().mosaic_cols->setCurrentText("2");
    section();
    ASSERT_EQ(axes().size(), 2u);
    // For a*x the slope equals a whatever the x range, so it shows which value was used: the
    // panel's own 3 in the first, the shared 2 in the second.
    const auto slope = [](const fig::Axes& a) {
        const auto& l = *a.lines()[0];
        return (l.ydata().back() - l.ydata().front()) / (l.xdata().back() - l.xdata().front());
    };
    EXPECT_NEAR(slope(*axes()[0]), 3.0, 1e-12);
    EXPECT_NEAR(slope(*axes()[1]), 2.0, 1e-12);
}

TEST_F(MosaicWorkspace, SectionFailedPanelKeepsItsTitleInNormalWeight) {
    set(side().mosaic_expressions, "nao_existe(x)|Falha\nsin(x)|Bom");
    side().mosaic_rows->setCurrentText("1");
    side().mosaic_cols->setCurrentText("2");
    section();
    ASSERT_EQ(axes().size(), 2u);
    EXPECT_TRUE(shows_error(*axes()[0]));
    // The section keeps the title of a failed panel, in normal weight, where the command form
    // leaves it empty.
    EXPECT_EQ(axes()[0]->get_title(), "Falha");
    EXPECT_EQ(axes()[0]->title_style().weight, QFont::Normal);
    EXPECT_EQ(axes()[1]->title_style().weight, QFont::Bold);
    // Checks the error texts alone; the panel's other texts have their own style. At least one
    // exists, as shows_error found it above.
    for (const auto& t : axes()[0]->texts())
        if (t->text().rfind("Erro:", 0) == 0) {
            EXPECT_EQ(t->color(), QColor("red"));
            EXPECT_DOUBLE_EQ(t->fontsize(), 8.0);
        }
}

TEST_F(MosaicWorkspace, CommandRangesFallBackTogether) {
    ranges("abc", "5", "0", "1");
    command("mosaic(1,1, x)");
    ASSERT_EQ(axes().size(), 1u);
    // One unreadable limit discards the whole set of ranges, so the curve ends at 10 and not at
    // the readable 5.
    EXPECT_DOUBLE_EQ(axes()[0]->lines()[0]->xdata().front(), -10.0);
    EXPECT_DOUBLE_EQ(axes()[0]->lines()[0]->xdata().back(), 10.0);
    ranges("0", "5", "0", "1");
    command("mosaic(1,1, x)");
    EXPECT_DOUBLE_EQ(axes()[0]->lines()[0]->xdata().back(), 5.0);
}

TEST_F(MosaicWorkspace, MosaicDrawsOnACanvasThatPaintsIt) {
    const qint64 before = ws().canvas->last_image().cacheKey();
    section();
    // No events are processed after the click, so a new image must come from a redraw made within
    // the click itself.
    EXPECT_NE(ws().canvas->last_image().cacheKey(), before);  // redrawn at once
}

TEST_F(MosaicWorkspace, PanelSyntaxFaultsCountInTheTypedText) {
    // Returns the first error text of the panel, or an empty string when it drew without a fault.
    const auto error_text = [](const fig::Axes& ax) {
        for (const auto& t : texts_of(ax))
            if (t.rfind("Erro:\n", 0) == 0) return t;
        return std::string();
    };
    // The command: positions count in the expression field, leading blanks included.
    command("  mosaic(1,2, sin(x), 2D:x; x+*2)");
    ASSERT_EQ(axes().size(), 2u);
    EXPECT_EQ(error_text(*axes()[0]), "");
    // Counted from 1 over the whole field: two blanks, then the command from position 3, the
    // second panel's 2D at 23, its second curve's x at 29, the plus at 30 and the faulty star at
    // 31.
    EXPECT_EQ(error_text(*axes()[1]), "Erro:\nErro no cálculo 1D: erro de sintaxe na posição 31: '*' inesperado");
    // The section: in the panel's own line.
    set(side().mosaic_expressions, "sin(x)\n2D:sin(x); 1+|T");
    side().mosaic_rows->setCurrentText("1");
    side().mosaic_cols->setCurrentText("2");
    section();
    ASSERT_EQ(axes().size(), 2u);
    // Counted from 1 in that line, with the prefix and the first curve included: the plus is at
    // 13, and the missing operand is reported at 14, just after it.
    EXPECT_EQ(error_text(*axes()[1]), "Erro:\nErro no cálculo 1D: erro de sintaxe na posição 14: expressão incompleta");
}

TEST_F(MosaicWorkspace, LongErrorsWrapInsideTheirPanels) {
    // Failing panels of each kind, beside working ones, in a 3 x 3 grid of small panels.
    command("mosaic(3,3, sin(x), nome_desconhecido_bem_comprido(x)*outro_nome_que_nao_existe(x)+mais_um(x), "
            "Polar:(1+cos(x)))+zz(, sin(x), 3D Superfície:funcao_que_nao_existe(x), cos(x), "
            "Contourf:abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz(x), sin(x), tan(x))");
    // The polar panel closes one parenthesis too many and then opens one, so the depth is back to
    // zero at its comma and the panels after it still split normally.
    ASSERT_EQ(axes().size(), 9u);
    // Rendered before the extents and the broken text are read, so that they describe a finished
    // drawing.
    figure().render(1.0);
    int errors = 0;
    for (const auto& ax : axes())
        for (const auto& t : ax->texts()) {
            if (t->text().rfind("Erro:\n", 0) != 0) continue;
            ++errors;
            SCOPED_TRACE(t->text());
            const QRectF panel = ax->bbox(), drawn = t->window_extent();
            EXPECT_FALSE(drawn.isEmpty());
            // Half a unit of slack on each side absorbs rounding at the edges.
            EXPECT_TRUE(panel.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
                << drawn.left() << ".." << drawn.right() << " in " << panel.left() << ".." << panel.right();
            // Broken into more lines than the message has, not cut off.
            EXPECT_GT(std::count(t->drawn_text().begin(), t->drawn_text().end(), '\n'),
                      std::count(t->text().begin(), t->text().end(), '\n'));
            // Wrapping may turn a blank into a line break or break inside a long name. With breaks
            // and blanks removed from both, the texts must match, which shows that no character
            // was lost.
            std::string joined = t->drawn_text();
            std::erase(joined, '\n');
            std::string plain = t->text();
            std::erase(plain, '\n');
            std::erase(plain, ' ');
            std::erase(joined, ' ');
            EXPECT_EQ(joined, plain);
        }
    // Without this count the loop would also pass if it found no error text at all. The failing
    // panels are the second, third, fifth and seventh.
    EXPECT_EQ(errors, 4);
}
