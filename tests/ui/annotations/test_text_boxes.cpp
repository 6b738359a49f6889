// Text boxes: drawing, hit tests and drags in their axes' fractions, the editor's apply and delete.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ui/annotations/annotation_fixture.h"
#include "figure/scales/colors.h"
#include "ui/annotations/text_box_editor.h"
#include "ui/panel/widgets/slider_row.h"

using namespace kovra;
using namespace kovra::test;

namespace {

using TextBoxes = AnnotationCanvas;

// Locks the weak handle without checking it, so the box must be drawn. The tests render before
// they call this, which gives the text an extent in pixels to take the centre of.
QPointF centre_of(const TextBoxData& box) { return box.artist.lock()->window_extent().center(); }

}  // namespace

// Reads the defaults of add_box from the drawn text, not from the box's own fields. The opacity of
// 0.7 is kept beside the face colour, so the colour itself still reads as plain white.
TEST_F(TextBoxes, NewBoxIsCentredWithGreyEdgeAndTranslucentWhiteFace) {
    const auto box = boxes->add_box(ax);
    render();
    const auto t = box->artist.lock();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(), "Anotação");
    EXPECT_EQ(t->coords(), fig::Coords::AxesFraction);
    EXPECT_EQ(t->zorder(), 200.0);
    EXPECT_EQ(t->fontsize(), 12.0);
    ASSERT_TRUE(t->bbox());
    EXPECT_EQ(t->bbox()->shape, fig::BoxShape::Round);
    EXPECT_DOUBLE_EQ(t->bbox()->pad, 0.5);
    EXPECT_EQ(fig::to_hex(t->bbox()->facecolor), "#ffffff");
    EXPECT_EQ(fig::to_hex(t->bbox()->edgecolor), "#808080");
    EXPECT_DOUBLE_EQ(t->bbox()->linewidth, 1.5);
    EXPECT_DOUBLE_EQ(*t->bbox()->alpha, 0.7);
    // The middle of the axes is turned into pixels and compared to within one pixel, while the
    // drag tests compare the stored fractions to 1e-9.
    const QPointF mid = ax->axes_to_pixel(0.5, 0.5);
    EXPECT_NEAR(centre_of(*box).x(), mid.x(), 1.0);
    EXPECT_NEAR(centre_of(*box).y(), mid.y(), 1.0);
}

// The pointer's pixel position goes back into axes fractions, which the box keeps in x and y.
// Since these don't depend on the data limits, the box stays in the same corner when the limits
// change.
TEST_F(TextBoxes, DragPutsTheCentreUnderThePointerInFractionsThatOutliveNewLimits) {
    const auto box = boxes->add_box(ax);
    render();
    press(centre_of(*box));
    EXPECT_TRUE(canvas->mouse_grabbed());  // a 3D rotation would not start
    move(ax->axes_to_pixel(0.97, 0.98), 1);
    release(ax->axes_to_pixel(0.97, 0.98));
    EXPECT_NEAR(box->x, 0.97, 1e-9);
    EXPECT_NEAR(box->y, 0.98, 1e-9);
    // Motion after the release moves nothing; so does motion outside every axes during a drag.
    move(ax->axes_to_pixel(0.2, 0.2));
    // Had the release not ended the drag, the motion to 0.2 would show here.
    EXPECT_NEAR(box->x, 0.97, 1e-9);
    render();
    press(centre_of(*box));
    // This pixel lies outside the axes. The box keeps its last fraction of 0.97; it is neither
    // clamped to an edge nor sent outside.
    move(QPointF(3, 3), 1);
    release(QPointF(3, 3));
    EXPECT_NEAR(box->x, 0.97, 1e-9);
    // In data coordinates the new limits would shift the box. The expected corner is worked out
    // again after the render, and the box must still lie on it.
    ax->set_xlim(-100, 100);
    render();
    const QPointF corner = ax->axes_to_pixel(0.97, 0.98);
    EXPECT_NEAR(centre_of(*box).x(), corner.x(), 1.0);
}

// Both boxes start at (0.5, 0.5), so a press at the centre of the first hits the second as well.
// The hit test must pick the one added last.
TEST_F(TextBoxes, PressOnTwoOverlappingBoxesDragsTheLaterOne) {
    const auto first = boxes->add_box(ax);
    const auto second = boxes->add_box(ax);
    render();
    press(centre_of(*first));
    move(ax->axes_to_pixel(0.2, 0.3), 1);
    release(ax->axes_to_pixel(0.2, 0.3));
    EXPECT_NEAR(second->x, 0.2, 1e-9);
    // Exact equality fits here: the first box must not be written at all, so it still holds its
    // starting 0.5.
    EXPECT_DOUBLE_EQ(first->x, 0.5);
}

// Plays a double click as the canvas receives it: press, release, then a press with the double
// flag. The first press starts a drag that the release ends, and the flagged press opens the
// editor without starting another drag.
TEST_F(TextBoxes, DoubleClickDragsWithItsFirstPressAndEditsWithItsSecond) {
    const auto box = boxes->add_box(ax);
    render();
    // One saved point serves for every press on the box, because pressing and releasing at the
    // same spot leaves the box where it was.
    const QPointF p = centre_of(*box);
    press(p);
    EXPECT_EQ(boxes->_drag, box);
    EXPECT_EQ(boxes->editor(), nullptr);
    release(p);
    EXPECT_EQ(boxes->_drag, nullptr);
    press(p, 1, true);
    EXPECT_EQ(boxes->_drag, nullptr);
    ASSERT_NE(boxes->editor(), nullptr);
    EXPECT_TRUE(boxes->editor()->isVisible());
    EXPECT_EQ(boxes->editor()->windowTitle().toStdString(), "Editar Caixa de Texto");
    EXPECT_EQ(boxes->editor()->size(), QSize(480, 600));
    boxes->editor()->close();
    // Runs the deferred deletions now instead of waiting for an event loop. The null check further
    // down then tells that no new editor was opened, not just that the old one was closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Presses beside the box, or with another button, touch nothing.
    press(ax->axes_to_pixel(0.1, 0.1), 1, true);
    // Button 3 on the box itself, so only the button can be the reason that nothing happens.
    press(p, 3);
    EXPECT_EQ(boxes->editor(), nullptr);
    EXPECT_EQ(boxes->_drag, nullptr);
}

// One border opacity to set in the editor and the line width that the drawn edge must have after
// Apply.
struct EdgeCase {
    double border_alpha;
    double edge_width;
};

class TextBoxEdge : public AnnotationCanvas, public testing::WithParamInterface<EdgeCase> {};

// Follows a value from the editor's widgets into the box's fields and on into the drawn text.
// Colours take another path than the rest: a pick reaches the box at once, and only the drawing
// waits for Apply.
TEST_P(TextBoxEdge, ApplyWritesTheDialogIntoTheBoxAndItsDrawing) {
    const auto box = boxes->add_box(ax);
    render();
    boxes->open_editor(box);
    TextBoxEditor* ed = boxes->editor();
    ASSERT_NE(ed, nullptr);
    // Blank lines and spaces at both ends are cut, while the line break in the middle stays: the
    // result is "Linha 1\nLinha 2".
    ed->content_box->setPlainText(QStringLiteral("  \n Linha 1\nLinha 2 \n\n"));
    // Font sizes end up whole: 23.6 becomes 24 in the box and in the drawing.
    ed->font_size_slider->set_value(23.6);
    ed->rotation_slider->set_value(45);
    ed->bg_alpha_slider->set_value(0.25);
    ed->border_alpha_slider->set_value(GetParam().border_alpha);
    // The colour dialogs take these answers in order, so the text button must be clicked first;
    // the empty answer then cancels the border's dialog.
    dialogs.color_answers = {std::string("#112233"), std::nullopt};
    QTest::mouseClick(ed->text_color_btn, Qt::LeftButton);
    QTest::mouseClick(ed->border_color_btn, Qt::LeftButton);  // cancelled: unchanged
    EXPECT_EQ(box->text_color, "#112233");
    EXPECT_EQ(box->border_color, "gray");
    EXPECT_EQ(box->artist.lock()->color(), QColor(Qt::black));  // the drawing waits for Apply
    QTest::mouseClick(ed->apply_btn, Qt::LeftButton);
    QApplication::processEvents();
    // Apply also closes the editor, and the pointer to it is empty once the pending events have
    // run.
    EXPECT_EQ(boxes->editor(), nullptr);

    EXPECT_EQ(box->content, "Linha 1\nLinha 2");
    EXPECT_EQ(box->fontsize, 24);
    EXPECT_DOUBLE_EQ(box->rotation, 45);
    EXPECT_DOUBLE_EQ(box->bg_alpha, 0.25);
    const auto t = box->artist.lock();
    EXPECT_EQ(t->text(), "Linha 1\nLinha 2");
    EXPECT_EQ(t->fontsize(), 24);
    EXPECT_EQ(t->rotation(), 45);
    EXPECT_EQ(fig::to_hex(t->color()), "#112233");
    EXPECT_DOUBLE_EQ(*t->bbox()->alpha, 0.25);
    EXPECT_DOUBLE_EQ(t->bbox()->linewidth, GetParam().edge_width);
    EXPECT_EQ(dialogs.shown[0].title, "Cor do Texto");
    EXPECT_EQ(dialogs.shown[1].title, "Cor da Borda");
}

// Opacities 0.0 and 0.05 give no edge line at all, and 0.1 gives the full width of 1.5. The width
// therefore switches between two values; it does not grow with the opacity.
INSTANTIATE_TEST_SUITE_P(BorderOpacity, TextBoxEdge,
                         testing::Values(EdgeCase{0.05, 0.0}, EdgeCase{0.0, 0.0}, EdgeCase{0.1, 1.5}),
                         [](const auto& info) { return "opacity_" + std::to_string(info.index); });

// Opens the editor twice with the same blank text. Closing the window drops the text but keeps the
// picked colour in the box; Apply stores the text, trimmed to nothing.
TEST_F(TextBoxes, BlankTextGivesEmptyContentAndAColourPickedBeforeClosingShowsNextTime) {
    const auto box = boxes->add_box(ax);
    render();
    boxes->open_editor(box);
    boxes->editor()->content_box->setPlainText(QStringLiteral("  \t \n "));
    dialogs.color_answers = {std::string("#00ff00")};
    QTest::mouseClick(boxes->editor()->border_color_btn, Qt::LeftButton);
    boxes->editor()->close();  // the window's close button: no Apply
    QApplication::processEvents();
    EXPECT_EQ(box->content, "Anotação");
    EXPECT_EQ(box->border_color, "#00ff00");
    // The drawing still has the old grey, because closing does not restyle it. render_all builds
    // it again from the box's fields, and that brings in the picked colour.
    EXPECT_EQ(fig::to_hex(box->artist.lock()->bbox()->edgecolor), "#808080");
    boxes->render_all(ax);
    EXPECT_EQ(fig::to_hex(box->artist.lock()->bbox()->edgecolor), "#00ff00");

    boxes->open_editor(box);
    boxes->editor()->content_box->setPlainText(QStringLiteral("  \t \n "));
    QTest::mouseClick(boxes->editor()->apply_btn, Qt::LeftButton);
    // Text made only of white space is trimmed to an empty string and stored as such; the default
    // text does not come back.
    EXPECT_EQ(box->content, "");
}

// Deletes the second of two boxes, so the checks can tell that the right one went both from the
// list and from the axes.
TEST_F(TextBoxes, DeleteTakesTheBoxOutOfTheListAndTheFigure) {
    const auto keep = boxes->add_box(ax);
    const auto gone = boxes->add_box(ax);
    boxes->open_editor(gone);
    QTest::mouseClick(boxes->editor()->delete_btn, Qt::LeftButton);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0], keep);
    EXPECT_EQ(ax->texts().size(), 1u);
    // Delete only asks for a redraw; the canvas draws it later.
    EXPECT_TRUE(canvas->draw_pending());
}

// The list of boxes outlives the drawings: clearing the figure frees the texts, the weak handles
// go dead, and the boxes keep their data until render_all draws them on new axes.
TEST_F(TextBoxes, AClearedFigureLeavesDeadBoxesThatRenderAllDrawsAgain) {
    const auto box = boxes->add_box(ax);
    render();
    // The press comes before the clear on purpose, so that the next motion finds a drag in
    // progress whose drawing is gone.
    press(centre_of(*box));
    figure->clear();
    EXPECT_FALSE(box->drawn());
    move(QPointF(500, 350), 1);  // a drag through a dead handle does nothing
    EXPECT_DOUBLE_EQ(box->x, 0.5);
    boxes->open_editor(box);
    QTest::mouseClick(boxes->editor()->apply_btn, Qt::LeftButton);  // nothing to update
    const auto fresh = figure->add_subplot();
    boxes->render_all(fresh);
    EXPECT_TRUE(box->drawn());
    EXPECT_EQ(box->artist.lock()->axes(), fresh.get());
    EXPECT_EQ(fresh->texts().size(), 1u);
    boxes->render_all(fresh);  // drawn again, not twice
    // render_all must replace the box's earlier text; by only adding, it would leave two here.
    EXPECT_EQ(fresh->texts().size(), 1u);
}

// Clears the manager while its editor is open. The dialog survives, and the box it edits is still
// held by this test, yet neither the list nor the axes may get it back.
TEST_F(TextBoxes, ClearInsideTheEditorLeavesItsApplyAndDeleteWithoutEffect) {
    const auto box = boxes->add_box(ax);
    boxes->open_editor(box);
    // A QPointer turns null if the dialog is destroyed, so the assertion after the clear can check
    // that it still exists before its widgets are used.
    QPointer<TextBoxEditor> ed = boxes->editor();
    boxes->clear();
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_TRUE(ax->texts().empty());
    ASSERT_TRUE(ed);
    ed->content_box->setPlainText(QStringLiteral("novo"));
    QTest::mouseClick(ed->apply_btn, Qt::LeftButton);
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_TRUE(ax->texts().empty());
}
