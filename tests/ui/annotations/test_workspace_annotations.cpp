// Annotations in the workspace: the buttons and keys that add them, the drawings that keep
// them, the actions that clear them, and rebuilds and clears with an editor open.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ui/draw_fixture.h"
#include "figure/legend.h"
#include "ui/annotations/arrow_editor.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/curve_drag.h"
#include "ui/annotations/legend_editor.h"
#include "ui/annotations/text_box_editor.h"
#include "ui/annotations/text_manager.h"
#include "ui/busy.h"

using namespace kovra;
using namespace kovra::test;

namespace {

// Drives a whole workspace by sending mouse events straight to its canvas. The helpers look up the
// workspace on every call, so they still reach the current one after a rebuild.
struct Annotated : DrawWorkspace {
    // Handling one event can post another, as when a closed editor lets a waiting rebuild go
    // ahead, so a single pass may not be enough.
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // The position is in canvas pixels; callers convert data points with data_to_pixel or take the
    // centre of a drawn extent.
    void send(fig::EventType type, QPointF p, int button, bool dbl = false) {
        ws().canvas->dispatch(ws().canvas->make_mouse_event(type, p, button, dbl));
    }
    void click(QPointF p, int button = 1) {
        send(fig::EventType::ButtonPress, p, button);
        send(fig::EventType::ButtonRelease, p, button);
    }
    // A drawn 2D figure with one text box (from its button) and one arrow (from its button and two clicks).
    void annotate() {
        // The plot must come first: the clicks below need axes to convert their data points.
        generate();
        QTest::mouseClick(side().add_textbox_btn, Qt::LeftButton);
        QTest::mouseClick(side().add_arrow_btn, Qt::LeftButton);
        const auto& ax = axes().front();
        // The first click after the arrow button sets the arrow's start, the second its end.
        click(ax->data_to_pixel(-5, 0.5));
        click(ax->data_to_pixel(5, -0.5));
        // Draws at once, so that the new annotations are on the canvas before a test goes on.
        ws().canvas->draw();
    }
    TextBoxManager& texts() { return *ws().text_manager; }
    ArrowManager& arrows() { return *ws().arrow_manager; }
};

}  // namespace

// Holds on to the same box and arrow through three plots. Each plot replaces the axes, so the two
// objects must receive new drawings there while the lists stay as they are.
TEST_F(Annotated, ButtonsAddThemAndEveryDrawingDrawsThemAgainOnTheFirstAxes) {
    annotate();
    ASSERT_EQ(texts().boxes.size(), 1u);
    ASSERT_EQ(arrows().arrows.size(), 1u);
    // Zero means that no arrow is being drawn: the second click has ended that mode.
    EXPECT_EQ(arrows().state, 0);
    const auto box = texts().boxes[0];
    const auto arrow = arrows().arrows[0];
    // The click went through pixels and back, so the start only comes near -5.
    EXPECT_NEAR(arrow->x1, -5, 0.05);

    generate();
    ASSERT_EQ(axes().size(), 1u);
    EXPECT_TRUE(box->drawn());
    EXPECT_TRUE(arrow->drawn());
    EXPECT_EQ(box->artist.lock()->axes(), axes()[0].get());
    EXPECT_EQ(arrow->ax.lock(), axes()[0]);
    EXPECT_EQ(texts_of(*axes()[0]).size(), 1u);  // drawn again, not twice

    // A surface takes them too; the arrow then lies on its floor.
    graph("3D Superfície");
    generate();
    ASSERT_EQ(errors_titled("Erro na Plotagem"), 0);
    // The same arrow object moves to the 3D axes, where its drawing uses axes fractions in place
    // of data coordinates.
    EXPECT_EQ(arrow->ax.lock()->kind(), fig::AxesKind::ThreeD);
    EXPECT_EQ(arrow->artist.lock()->coords(), fig::Coords::AxesFraction);
}

// Checks two ways of losing annotations: the clear shortcut, here used halfway through drawing an
// arrow, and a plot with more than one panel.
TEST_F(Annotated, ClearAndMosaicsEmptyTheListsAndTheDrawingState) {
    annotate();
    QTest::mouseClick(side().add_arrow_btn, Qt::LeftButton);
    click(axes().front()->data_to_pixel(0, 0));
    // State 2 is reached after the button and one click: the start is set and the end is awaited.
    ASSERT_EQ(arrows().state, 2);
    // The key goes to a text field of the sidebar, so the shortcut has to work while such a field
    // has the focus.
    QTest::keyClick(side().xmin, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(texts().boxes.empty());
    EXPECT_TRUE(arrows().arrows.empty());
    EXPECT_EQ(arrows().state, 0);
    EXPECT_EQ(arrows().current_arrow, nullptr);

    // Fills the lists again first; after the clear above they would be empty whatever the mosaic
    // did.
    annotate();
    set(side().expression_entry, "mosaic(1,2, sin(x), cos(x))");
    generate();
    EXPECT_EQ(axes().size(), 2u);
    EXPECT_TRUE(texts().boxes.empty());
    EXPECT_TRUE(arrows().arrows.empty());
}

// Presses the clear shortcut inside each of the three editors in turn. Each dialog must stay
// alive, and its buttons must then work on nothing: no box, arrow or axes may come back.
TEST_F(Annotated, ClearWithTheEditorsOpenLeavesTheirButtonsHarmless) {
    annotate();
    texts().open_editor(texts().boxes[0]);
    QPointer<TextBoxEditor> text_ed = texts().editor();
    ASSERT_TRUE(text_ed);
    QTest::keyClick(text_ed->content_box, Qt::Key_L, Qt::ControlModifier);  // Ctrl+L inside the dialog
    EXPECT_TRUE(texts().boxes.empty());
    ASSERT_TRUE(text_ed);
    QTest::mouseClick(text_ed->delete_btn, Qt::LeftButton);
    // A new plot would draw any box left in the list, so this also catches one that Delete had put
    // back.
    QTest::mouseClick(side().plot_button, Qt::LeftButton);
    EXPECT_TRUE(texts().boxes.empty());
    EXPECT_TRUE(texts_of(*axes()[0]).empty());

    annotate();
    arrows().open_editor(arrows().arrows[0]);
    QPointer<ArrowEditor> arrow_ed = arrows().editor();
    QTest::keyClick(arrow_ed, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(arrow_ed);
    QTest::mouseClick(arrow_ed->apply_btn, Qt::LeftButton);
    EXPECT_TRUE(arrows().arrows.empty());
    EXPECT_TRUE(ws().figure->axes().empty());

    generate();
    const auto leg = axes()[0]->get_legend();
    ASSERT_TRUE(leg);
    // A press with button 3 in the middle of the legend opens its editor, which needs a drawn
    // legend with an extent.
    send(fig::EventType::ButtonPress, leg->window_extent().center(), 3);
    QPointer<LegendEditor> legend_ed = ws().legend_editor;
    ASSERT_TRUE(legend_ed);
    QTest::keyClick(legend_ed, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(legend_ed);
    QTest::mouseClick(legend_ed->apply_btn, Qt::LeftButton);
    EXPECT_TRUE(ws().figure->axes().empty());
}

// A name for the test's suffix and a way to open one kind of editor. A null result from open fails
// the test at its first assertion.
struct OpenEditor {
    const char* name;
    std::function<QWidget*(Annotated&)> open;
};

class RebuildWithEditor : public Annotated, public testing::WithParamInterface<OpenEditor> {};

// Asks for a rebuild while an editor is open. The request must wait, since it would destroy the
// workspace under the dialog; Escape closes the editor, and only then is the workspace replaced.
TEST_P(RebuildWithEditor, EscapeClosesTheEditorThenRebuilds) {
    annotate();
    QPointer<QWidget> editor = GetParam().open(*this);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isVisible());
    // An open editor counts as busy.
    EXPECT_TRUE(BusyMonitor::instance().busy());
    // Watches the first workspace itself, because ws() refers to the new one after the rebuild.
    QPointer<PlotUI> old(&ws());
    // A rebuild asked for elsewhere waits for the open editor.
    window->back_to_home();
    settle();
    EXPECT_TRUE(old);
    QTest::keyClick(editor, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(editor);
    EXPECT_FALSE(old);
    // The calls to ws() below need the new workspace, so the test stops here if there is none.
    ASSERT_NE(window->current_frame, nullptr);
    EXPECT_TRUE(ws().text_manager->boxes.empty());
    EXPECT_TRUE(ws().arrow_manager->arrows.empty());
    annotate();  // the new workspace's managers answer
    EXPECT_EQ(ws().arrow_manager->arrows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, RebuildWithEditor,
    testing::Values(OpenEditor{"text",
                               [](Annotated& t) -> QWidget* {
                                   t.texts().open_editor(t.texts().boxes[0]);
                                   return t.texts().editor();
                               }},
                    OpenEditor{"arrow",
                               [](Annotated& t) -> QWidget* {
                                   t.arrows().open_editor(t.arrows().arrows[0]);
                                   return t.arrows().editor();
                               }},
                    OpenEditor{"legend",
                               [](Annotated& t) -> QWidget* {
                                   const auto leg = t.axes()[0]->get_legend();
                                   if (!leg) return nullptr;
                                   // The legend's editor is opened by a right press on the canvas,
                                   // while the other two are opened through their managers.
                                   t.send(fig::EventType::ButtonPress, leg->window_extent().center(), 3);
                                   return t.ws().legend_editor.data();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain left click on the legend opens nothing; a left double click opens the editor. Texts
// applied there hold only until the next plot.
TEST_F(Annotated, RightClickOnTheLegendOpensItsEditorWhileTheOtherListenersStillRun) {
    set(side().expression_entry, "sin(x); cos(x)");
    generate();
    const auto leg = axes()[0]->get_legend();
    ASSERT_TRUE(leg);
    const QPointF p = leg->window_extent().center();
    click(p);
    EXPECT_FALSE(ws().legend_editor);
    send(fig::EventType::ButtonPress, p, 1, true);
    ASSERT_TRUE(ws().legend_editor);
    // One line for two curves: the first entry becomes "seno" and the second, left without a line,
    // becomes empty.
    ws().legend_editor->texts_box->setPlainText(QStringLiteral("seno"));
    QTest::mouseClick(ws().legend_editor->apply_btn, Qt::LeftButton);
    settle();
    ASSERT_TRUE(axes()[0]->get_legend());
    EXPECT_EQ(axes()[0]->get_legend()->texts(), (std::vector<std::string>{"seno", ""}));
    // The next drawing rebuilds the legend from the curves' own labels.
    generate();
    EXPECT_NE(axes()[0]->get_legend()->texts()[0], "seno");
}

// A double click on a curve picks it up, and it then follows the pointer with no button held. A
// new plot replaces the curve and must end this.
TEST_F(Annotated, CurvesOfTheDrawingCanBeDraggedAndARedrawLetsGo) {
    set(side().expression_entry, "x");
    generate();
    const auto& ax = axes()[0];
    const auto line = ax->lines()[0];
    // For the expression x the point (2, 2) lies on the curve, so the press hits it.
    const QPointF on = ax->data_to_pixel(2, 2);
    click(on);
    send(fig::EventType::ButtonPress, on, 1, true);
    send(fig::EventType::ButtonRelease, on, 1);
    ASSERT_TRUE(ws().curve_drag->_active);
    send(fig::EventType::MotionNotify, ax->data_to_pixel(2, 5), 0);
    // Moving from (2, 2) to (2, 5) lifts the curve by 3. As y equalled x before, the difference
    // between the two at the first point is now that shift.
    EXPECT_NEAR(line->ydata()[0] - line->xdata()[0], 3, 0.05);
    generate();
    // The motion is sent before the check, so a drag that was still active would have the chance
    // to act on the new axes.
    send(fig::EventType::MotionNotify, axes()[0]->data_to_pixel(2, 7), 0);
    EXPECT_FALSE(ws().curve_drag->_active);
}
