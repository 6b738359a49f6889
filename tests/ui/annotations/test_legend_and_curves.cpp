// The legend editor's reading and writing rules, and curve dragging by double click.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ui/annotations/annotation_fixture.h"
#include "figure/scales/colors.h"
#include "param_names.h"
#include "ui/annotations/legend_editor.h"
#include "ui/panel/widgets/slider_row.h"

using namespace kovra;
using namespace kovra::test;

namespace {

// Starts from a legend whose settings differ from the editor's fallbacks, so that a value read
// from the legend can be told from a default.
struct Legends : AnnotationCanvas {
    std::vector<std::shared_ptr<fig::Line2D>> lines;
    void SetUp() override {
        AnnotationCanvas::SetUp();
        for (const char* name : {"a", "b", "c"}) lines.push_back(ax->plot({0, 10}, {1, 2}, {.label = name}));
        fig::LegendOptions o;
        o.loc = "lower left";
        o.fontsize = 13.7;
        o.labelcolor = "#204060";
        o.picker = 5.0;
        ax->legend(o);
        render();
    }
    // Each call builds a new dialog that reads the legend as it is then; the caller owns it.
    std::unique_ptr<LegendEditor> editor() { return std::make_unique<LegendEditor>(ax, canvas.get(), &dialogs); }
};

}  // namespace

TEST_F(Legends, DialogStartsFromTheCurrentLegend) {
    const auto ed = editor();
    EXPECT_EQ(ed->windowTitle().toStdString(), "Editar Legenda — KOVRA");
    EXPECT_EQ(ed->size(), QSize(480, 620));
    EXPECT_EQ(ed->texts_box->toPlainText().toStdString(), "a\nb\nc");
    // The size 13.7 is cut to 13, not rounded to 14.
    EXPECT_EQ(ed->font_size_slider->value(), 13);
    EXPECT_EQ(ed->_font_color, "#204060");
    EXPECT_EQ(ed->_bg_color, "#ffffff");
    EXPECT_EQ(ed->position_selector->currentText().toStdString(), "lower left");
    EXPECT_TRUE(ed->show_legend_cb->isChecked());
    const char* positions[] = {"best",         "upper right",  "upper left",   "lower left",
                               "lower right",  "right",        "center left",  "center right",
                               "lower center", "upper center", "center"};
    ASSERT_EQ(ed->position_selector->count(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(ed->position_selector->itemText(i).toStdString(), positions[i]);

    ax->remove_legend();
    // Without a legend the state falls back to fixed defaults, and the colours stay names here
    // instead of hex codes.
    const LegendState none = read_legend_state(*ax);
    EXPECT_EQ(none.texts, (std::vector<std::string>{"a", "b", "c"}));  // the labels instead
    EXPECT_EQ(none.font_size, 11);
    EXPECT_EQ(none.font_color, "black");
    EXPECT_EQ(none.bg_color, "white");
    EXPECT_EQ(none.position, "best");
    EXPECT_FALSE(none.visible);
}

TEST(LegendColours, BackgroundComponentsAreCutNotRounded) {
    // Times 255 the components are 127.5, 63.75 and 254.745; cutting gives 7f, 3f and fe, where
    // rounding would give 80, 40 and ff.
    EXPECT_EQ(hex_cut(QColor::fromRgbF(0.5f, 0.25f, 0.999f)), "#7f3ffe");
    EXPECT_EQ(hex_cut(QColor("#1e2a35")), "#1e2a35");  // an 8-bit colour comes back exactly
    EXPECT_EQ(hex_cut(QColor(Qt::white)), "#ffffff");
}

struct TextsCase {
    std::string content;
    std::vector<std::string> expected;
};

class EntryTexts : public testing::TestWithParam<TextsCase> {};

// The text as a whole is trimmed before it is split, then each line is trimmed. In the last case
// the leading newline therefore yields no entry, while the blank line between x and y keeps its
// place as an empty one.
TEST_P(EntryTexts, ArePaddedOrCutToTheEntries) {
    EXPECT_EQ(fit_entry_texts(GetParam().content, 3), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Legend, EntryTexts,
    testing::Values(TextsCase{"um\ndois", {"um", "dois", ""}}, TextsCase{"1\n2\n3\n4\n5", {"1", "2", "3"}},
                    TextsCase{"", {"", "", ""}}, TextsCase{"  \n\n ", {"", "", ""}},
                    TextsCase{"\n  x  \n\n y\n", {"x", "", "y"}}),
    [](const auto& info) { return testing_names::readable(info.param.content, info.index); });

TEST_F(Legends, ApplyBuildsANewPickableLegendWithTheDialogsChoices) {
    auto ed = editor();
    // Two lines for three curves: the third entry becomes empty instead of falling back to the
    // label c.
    ed->texts_box->setPlainText(QStringLiteral("primeira\nsegunda"));
    ed->font_size_slider->set_value(20);
    // Answers are used in order, so the font button has to be clicked before the background
    // button.
    dialogs.color_answers = {std::string("#aa0000"), std::string("#eeeeee")};
    QTest::mouseClick(ed->font_color_btn, Qt::LeftButton);
    QTest::mouseClick(ed->bg_color_btn, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown[0].title, "Cor da Fonte");
    EXPECT_EQ(dialogs.shown[1].title, "Cor do Fundo");
    EXPECT_EQ(ax->get_legend()->textcolor(), QColor("#204060"));  // the figure waits for Apply
    ed->position_selector->setCurrentText(QStringLiteral("em cima"));  // not a position: 'best'
    ed->_apply();
    const auto leg = ax->get_legend();
    ASSERT_TRUE(leg);
    EXPECT_EQ(leg->texts(), (std::vector<std::string>{"primeira", "segunda", ""}));
    EXPECT_EQ(leg->fontsize(), 20);
    EXPECT_EQ(fig::to_hex(leg->textcolor()), "#aa0000");
    // The frame takes the font colour; the dialog has no separate choice for it.
    EXPECT_EQ(fig::to_hex(leg->edgecolor()), "#aa0000");
    EXPECT_EQ(fig::to_hex(leg->facecolor()), "#eeeeee");
    EXPECT_EQ(leg->loc(), fig::LegendLoc::Best);
    EXPECT_TRUE(leg->picker());
    EXPECT_TRUE(leg->visible());
    EXPECT_TRUE(canvas->draw_pending());
}

TEST_F(Legends, UntickedShowHidesAndRemoveTakesTheLegendAway) {
    auto ed = editor();
    ed->show_legend_cb->setChecked(false);
    ed->_apply();
    ASSERT_TRUE(ax->get_legend());
    // Hiding keeps the legend object on the axes, so its settings can still be read, while
    // removing leaves none.
    EXPECT_FALSE(ax->get_legend()->visible());
    editor()->_remove();
    EXPECT_FALSE(ax->get_legend());
}

TEST_F(Legends, OnlyADoubleClickOrARightClickOnTheLegendLeadsToItsAxes) {
    const QPointF on = ax->get_legend()->window_extent().center();
    // Builds the pick event by hand, so the button, the double-click flag and the artist can be
    // varied one at a time with the pointer kept at the legend's centre.
    auto pick = [&](int button, bool dbl, std::shared_ptr<fig::Artist> artist) {
        fig::PickEvent e{std::move(artist), canvas->make_mouse_event(fig::EventType::ButtonPress, on, button, dbl), {}};
        return legend_pick_target(e, *figure);
    };
    EXPECT_EQ(pick(1, false, ax->get_legend()), nullptr);
    EXPECT_EQ(pick(1, true, ax->get_legend()), ax);
    EXPECT_EQ(pick(3, false, ax->get_legend()), ax);
    // The pointer is still over the legend, but the picked artist is a curve: the artist decides,
    // not the position.
    EXPECT_EQ(pick(1, true, lines[0]), nullptr);
}

// ---- curve dragging ---------------------------------------------------------------------------------

namespace {

// The curve's middle point is (5, 2), which is where the tests grab it.
struct Curves : AnnotationCanvas {
    std::shared_ptr<fig::Line2D> line;
    void SetUp() override {
        AnnotationCanvas::SetUp();
        line = ax->plot({0, 5, 10}, {1, 2, 3}, {.picker = 8.0});
        render();
    }
};

}  // namespace

TEST_F(Curves, DoubleClickGrabsMotionWithoutAButtonMovesYAndAClickLetsGo) {
    const QPointF grip = at(5, 2);
    // The helper ends with a release, so the grab has to outlive the second button release.
    double_click(grip);
    EXPECT_TRUE(drag->_active);
    move(at(5, 3));  // no button held
    // Moving from y = 2 to y = 3 adds 1 to each value: 1, 2, 3 become 2, 3, 4. The x values must
    // not change.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(line->ydata()[i], i + 2, 1e-9);
    EXPECT_EQ(line->xdata(), (std::vector<double>{0, 5, 10}));
    EXPECT_TRUE(canvas->draw_pending());
    release(at(5, 3));  // a release keeps the grab and moves the base
    move(at(5, 4));
    // One more unit from the new base at y = 3 brings the first value from 2 to 3.
    EXPECT_NEAR(line->ydata()[0], 3, 1e-9);
    press(at(5, 4));
    EXPECT_FALSE(drag->_active);
    move(at(5, 8));
    EXPECT_NEAR(line->ydata()[0], 3, 1e-9);
}

TEST_F(Curves, OnlyCurvesAreGrabbedAndAClearedFigureEndsTheDrag) {
    fig::TextOptions o;
    o.picker = 5.0;
    ax->text(2, 8, "nota", o);
    render();
    double_click(at(2, 8) + QPointF(3, -3));
    EXPECT_FALSE(drag->_active);
    double_click(at(5, 2));
    ASSERT_TRUE(drag->_active);
    // The fixture still owns the line, so it outlives the clear. The drag has to notice that the
    // curve has left the figure, not that the object is gone.
    figure->clear();
    move(at(5, 5));
    EXPECT_FALSE(drag->_active);
}

TEST_F(Curves, AGrabbedCurveMovesInItsOwnUnitsUnderATwin) {
    auto twin = figure->twinx(ax);
    // One host unit is 20 twin units here, and host y = 3 lies at -40 on the twin. A shift
    // measured on the twin would throw the curve far off.
    twin->set_ylim(-100, 100);
    render();
    double_click(at(5, 2));
    ASSERT_TRUE(drag->_active);
    move(at(5, 3));
    EXPECT_NEAR(line->ydata()[1], 3, 1e-9);
}
