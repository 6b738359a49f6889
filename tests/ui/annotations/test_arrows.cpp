// Arrows: the two-click state machine, drags keeping length and direction, the editor, and
// arrows on 3D axes in fractions of the current view.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/annotations/annotation_fixture.h"
#include "figure/scales/colors.h"
#include "figure/three_d/axes3d.h"
#include "ui/annotations/arrow_editor.h"
#include "ui/annotations/pointer_geometry.h"
#include "ui/panel/widgets/slider_row.h"

using namespace kovra;
using namespace kovra::test;

namespace {

using Arrows = AnnotationCanvas;

void expect_near(QPointF a, QPointF b, double tol) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
}

}  // namespace

// The states seen here are 1 while waiting for the origin, 2 while the head follows the pointer,
// and 0 once the second click has fixed it.
TEST_F(Arrows, TwoClicksDrawAnArrowWithARubberBandBetween) {
    arrows->start_drawing();
    click(QPointF(10, 10));  // on the margin: still waiting for the origin
    EXPECT_EQ(arrows->state, 1);
    EXPECT_TRUE(arrows->arrows.empty());

    // Press and release are sent apart so that the grab can be checked while the button is down.
    press(at(2, 3));
    EXPECT_TRUE(canvas->mouse_grabbed());
    release(at(2, 3));
    ASSERT_EQ(arrows->arrows.size(), 1u);
    const auto arrow = arrows->arrows[0];
    // The arrow is already in the list at this stage, with both ends at the first click, so code
    // that walks the list can meet an unfinished one.
    EXPECT_EQ(arrows->state, 2);
    EXPECT_EQ(arrows->current_arrow, arrow);
    EXPECT_NEAR(arrow->x1, 2, 1e-9);
    EXPECT_NEAR(arrow->y2, 3, 1e-9);
    // The record has only a weak handle to its artist; it must be locked and tested before use.
    const auto drawn = arrow->artist.lock();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->zorder(), 300.0);
    EXPECT_EQ(fig::to_hex(drawn->color()), "#8b0000");
    EXPECT_EQ(fig::arrowstyle_code(drawn->arrowstyle()), "-|>");

    move(at(6, 7));
    // No button is held during this motion: the head follows the bare pointer.
    EXPECT_NEAR(arrow->x2, 6, 1e-9);
    EXPECT_EQ(arrow->artist.lock(), drawn);  // moved in place, not drawn again
    expect_near(drawn->head(), QPointF(6, 7), 1e-9);
    click(QPointF(10, 10), 3);  // a right press while drawing does nothing
    press(at(8, 9), 3);
    EXPECT_EQ(arrows->state, 2);
    click(at(8, 9));
    EXPECT_EQ(arrows->state, 0);
    EXPECT_EQ(arrows->current_arrow, nullptr);
    EXPECT_NEAR(arrow->x2, 8, 1e-9);
    EXPECT_NEAR(arrow->y2, 9, 1e-9);
    // The second click moves the head alone; the origin stays where the first click put it.
    EXPECT_NEAR(arrow->x1, 2, 1e-9);
    EXPECT_TRUE(canvas->draw_pending());
}

TEST_F(Arrows, RightPressWaitingForTheOriginDoesNothingEvenOnAnArrow) {
    arrows->start_drawing();
    click(at(2, 2));
    click(at(8, 8));
    render();
    arrows->start_drawing();
    // The arrow from (2, 2) to (8, 8) passes through (5, 5), so this press is right on it. Outside
    // drawing, the same press would open the editor.
    press(at(5, 5), 3);
    EXPECT_EQ(arrows->state, 1);
    EXPECT_EQ(arrows->editor(), nullptr);
    EXPECT_EQ(arrows->arrows.size(), 1u);
}

TEST_F(Arrows, ZeroLengthArrowStaysDrawsAndCanBeHit) {
    arrows->start_drawing();
    click(at(4, 4));
    click(at(4, 4));
    ASSERT_EQ(arrows->arrows.size(), 1u);
    render();
    const auto a = arrows->arrows[0];
    EXPECT_TRUE(a->drawn());
    // Both ends share one point, yet the extent must not be null, and the hit test must find the
    // arrow there without claiming a distant point such as (6, 6).
    EXPECT_FALSE(a->artist.lock()->window_extent().isNull());
    EXPECT_EQ(arrows->arrow_at(at(4, 4)), a);
    EXPECT_EQ(arrows->arrow_at(at(6, 6)), nullptr);
}

TEST_F(Arrows, DragKeepsTheExactDifferenceBetweenHeadAndTail) {
    arrows->start_drawing();
    click(at(1.3, 2.1));
    click(at(4.7, 6.9));
    render();
    const auto a = arrows->arrows[0];
    const double dx = a->x2 - a->x1, dy = a->y2 - a->y1;
    // The grip is the midpoint, (3.0, 4.5). The tail offset is then (1.3 - 3.0, 2.1 - 4.5) =
    // (-1.7, -2.4), and the head stays (3.4, 4.8) from the tail.
    const QPointF grip = at((a->x1 + a->x2) / 2, (a->y1 + a->y2) / 2);
    // The point goes to pixels and back as it does for a real press, so the offsets below can be
    // compared almost bit for bit.
    const QPointF grip_data = *ax->pixel_to_data(grip);
    press(grip);
    EXPECT_EQ(arrows->_drag_arr, a);
    EXPECT_DOUBLE_EQ(arrows->_drag_dx, a->x1 - grip_data.x());
    EXPECT_DOUBLE_EQ(arrows->_drag_dy, a->y1 - grip_data.y());
    EXPECT_TRUE(canvas->mouse_grabbed());
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeAllCursor);
    // Each target is checked against the offsets of the first press, so an error that built up
    // from move to move would show. For (7, 1) the tail lands at (5.3, -1.4) and the head at (8.7,
    // 3.4), and the tail may leave the axes limits.
    const double ox = arrows->_drag_dx, oy = arrows->_drag_dy;
    for (const QPointF target : {at(7, 1), at(2.5, 8.25), at(9.9, 9.9)}) {
        move(target, 1);
        const QPointF d = *ax->pixel_to_data(target);
        EXPECT_DOUBLE_EQ(a->x1, d.x() + ox);
        EXPECT_DOUBLE_EQ(a->y1, d.y() + oy);
        EXPECT_NEAR(a->x2 - a->x1, dx, 1e-12);
        EXPECT_NEAR(a->y2 - a->y1, dy, 1e-12);
        // Tolerance zero: the artist must carry the very numbers of the record, not values worked
        // out again.
        expect_near(a->artist.lock()->tail(), QPointF(a->x1, a->y1), 0);
    }
    release(at(9.9, 9.9));
    EXPECT_EQ(arrows->_drag_arr, nullptr);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Arrows, DoubleClickDragsThenEditsAndRightClickEdits) {
    arrows->start_drawing();
    click(at(2, 2));
    click(at(8, 8));
    render();
    const auto a = arrows->arrows[0];
    press(at(5, 5));
    EXPECT_EQ(arrows->_drag_arr, a);
    release(at(5, 5));
    // The first press of a double click has already started and ended a drag. The second, flagged
    // press must open the editor without leaving a drag behind, or the arrow would follow the
    // pointer while it is edited.
    press(at(5, 5), 1, true);
    EXPECT_EQ(arrows->_drag_arr, nullptr);
    ASSERT_NE(arrows->editor(), nullptr);
    EXPECT_EQ(arrows->editor()->windowTitle().toStdString(), "Editor de Seta — KOVRA");
    EXPECT_EQ(arrows->editor()->size(), QSize(420, 580));
    EXPECT_TRUE(arrows->editor()->windowFlags() & Qt::WindowStaysOnTopHint);
    arrows->editor()->close();
    // Lets events posted by the close run before the next press asks for an editor.
    QApplication::processEvents();
    press(at(5, 5), 3);
    EXPECT_NE(arrows->editor(), nullptr);
    EXPECT_EQ(arrows->_drag_arr, nullptr);
}

TEST_F(Arrows, EditorAppliesTrimmedLabelWidthHeadStyleAndColour) {
    arrows->start_drawing();
    click(at(2, 2));
    click(at(6, 4));
    const auto a = arrows->arrows[0];
    arrows->open_editor(a);
    ArrowEditor* ed = arrows->editor();
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(ed->style_selector->count(), 10);
    // The order counts as well as the content, since the entries are compared by index.
    const char* expected[] = {"->", "<-", "<->", "-|>", "<|-|>", "]-", "]-[", "fancy", "simple", "wedge"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ed->style_selector->itemText(i).toStdString(), expected[i]);
    ed->label_entry->setText(QStringLiteral("  pico  "));
    // The sliders snap what they are given: 3.3 is applied as 3.25 and 31.4 as 31.
    ed->width_slider->set_value(3.3);
    ed->head_slider->set_value(31.4);
    ed->style_selector->setCurrentText(QStringLiteral("wedge"));
    // The colour answer has to be waiting before the button is clicked; the arrow itself takes the
    // colour with Apply.
    dialogs.color_answers = {std::string("#0055aa")};
    QTest::mouseClick(ed->color_btn, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown.back().title, "Cor da Seta");
    QTest::mouseClick(ed->apply_btn, Qt::LeftButton);
    EXPECT_EQ(a->label, "pico");
    EXPECT_DOUBLE_EQ(a->linewidth, 3.25);
    EXPECT_DOUBLE_EQ(a->mutation, 31);
    EXPECT_EQ(a->arrowstyle, "wedge");
    const auto drawn = a->artist.lock();
    EXPECT_EQ(fig::arrowstyle_code(drawn->arrowstyle()), "wedge");
    EXPECT_EQ(fig::to_hex(drawn->color()), "#0055aa");
    const auto label = a->text_artist.lock();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "pico");
    // The label sits at the middle of the arrow, ((2 + 6) / 2, (2 + 4) / 2) = (4, 3), and one step
    // above the arrow's own z-order of 300.
    EXPECT_NEAR(label->x(), 4, 1e-9);
    EXPECT_NEAR(label->y(), 3, 1e-9);
    EXPECT_EQ(label->va(), fig::VAlign::Bottom);
    EXPECT_EQ(label->zorder(), 301.0);

    // An empty label takes the label away at once; a style outside the menu becomes '-|>'.
    arrows->open_editor(a);
    arrows->editor()->label_entry->setText(QStringLiteral("   "));
    // A QComboBox takes text outside its list only when it is editable, so Apply has to cope with
    // free text here.
    arrows->editor()->style_selector->setCurrentText(QStringLiteral("=>"));
    QTest::mouseClick(arrows->editor()->apply_btn, Qt::LeftButton);
    EXPECT_EQ(a->label, "");
    EXPECT_FALSE(a->text_artist.alive());
    EXPECT_EQ(a->arrowstyle, "-|>");
    // Checks the axes as well as the handle, so that no stray text artist is left on the figure.
    EXPECT_EQ(ax->texts().size(), 0u);
}

TEST_F(Arrows, DeleteAndClearForgetArrowsAndTheDrawingState) {
    arrows->start_drawing();
    click(at(2, 2));
    click(at(6, 4));
    arrows->open_editor(arrows->arrows[0]);
    QTest::mouseClick(arrows->editor()->delete_btn, Qt::LeftButton);
    EXPECT_TRUE(arrows->arrows.empty());
    EXPECT_TRUE(ax->artists().empty());

    arrows->start_drawing();
    click(at(2, 2));
    ASSERT_EQ(arrows->state, 2);
    // Clearing between the two clicks has to drop the half-drawn arrow and the state together.
    // Otherwise the motion and click below would go on with an arrow that is no longer listed.
    arrows->clear();
    EXPECT_EQ(arrows->state, 0);
    EXPECT_EQ(arrows->current_arrow, nullptr);
    EXPECT_TRUE(ax->artists().empty());
    move(at(5, 5));
    click(at(5, 5));
    EXPECT_TRUE(arrows->arrows.empty());
}

TEST_F(Arrows, ArrowEndsLandWhereThePointerIsOnATwinWithOtherUnits) {
    auto twin = figure->twinx(ax);
    // The twin covers the same area with other y units: host y = 2 lies at -600 on the twin and
    // host y = 5 at 0. Ends stored in one axes' units and drawn in the other's would land far from
    // the pointer.
    twin->set_ylim(-1000, 1000);
    render();
    arrows->start_drawing();
    // The pixels are fixed once, from the host, and serve as the reference for all later checks.
    const QPointF p0 = at(2, 2), p1 = at(7, 5);
    click(p0);
    click(p1);
    render();
    const auto a = arrows->arrows[0];
    ASSERT_TRUE(a->ax.alive());
    const auto own = a->ax.lock();
    expect_near(own->data_to_pixel(a->x1, a->y1), p0, 1e-6);
    expect_near(own->data_to_pixel(a->x2, a->y2), p1, 1e-6);
    // It belongs to the host, which drawings give the arrows again: it stays where it was put.
    EXPECT_EQ(own, ax);
    // Drawing the arrows again on the first axes must not convert or shift the stored ends.
    arrows->render_all(figure->first_axes());
    render();
    expect_near(ax->data_to_pixel(a->x2, a->y2), p1, 1e-6);
}

// ---- 3D axes ------------------------------------------------------------------------------------

namespace {

// Replaces the flat axes by a 3D one. The base class's ax still points to the removed axes, so
// at() is of no use here and pixels come from ax3.
struct Arrows3D : AnnotationCanvas {
    std::shared_ptr<fig::Axes3D> ax3;
    void SetUp() override {
        AnnotationCanvas::SetUp();
        figure->clear();
        ax3 = figure->add_subplot_as<fig::Axes3D>(1, 1, 1);
        ax3->set_xlim(-5, 5);
        ax3->set_ylim(-5, 5);
        ax3->set_zlim(-1, 1);
        ax3->view_init(30, -60);
        render();
    }
    // On 3D axes the artist's ends are fractions of the axes, not data values, so they pass
    // through axes_to_pixel before they can be compared with a pointer position.
    QPointF drawn_pixel(const ArrowData& a, bool head) const {
        const auto d = a.artist.lock();
        const QPointF f = head ? d->head() : d->tail();
        return ax3->axes_to_pixel(f.x(), f.y());
    }
};

}  // namespace

TEST_F(Arrows3D, EndsSitUnderThePointerAndFollowARotation) {
    arrows->start_drawing();
    const QPointF p0 = ax3->data_to_pixel(-2, -1), p1 = ax3->data_to_pixel(3, 2);
    press(p0);
    // The grab matters more on 3D axes, where a drag can also rotate the view; the check at the
    // end confirms that no rotation began.
    EXPECT_TRUE(canvas->mouse_grabbed());
    release(p0);
    move(p1);
    press(p1);
    EXPECT_TRUE(canvas->mouse_grabbed());
    release(p1);
    render();
    const auto a = arrows->arrows.at(0);
    EXPECT_EQ(a->artist.lock()->coords(), fig::Coords::AxesFraction);
    // The record keeps floor coordinates while the artist has fractions, which is what lets a
    // later view place the same ends anew.
    EXPECT_NEAR(a->x1, -2, 1e-6);
    EXPECT_NEAR(a->y2, 2, 1e-6);
    expect_near(drawn_pixel(*a, false), p0, 1e-6);
    expect_near(drawn_pixel(*a, true), p1, 1e-6);

    // After the turn, the fractions must be worked out again from the stored floor points; the old
    // ones would leave the arrow where it was on screen.
    ax3->view_init(50, 20);
    render();
    expect_near(drawn_pixel(*a, true), ax3->data_to_pixel(3, 2), 1e-6);
    // A drag keeps its floor-plane offsets.
    const QPointF grip = (ax3->data_to_pixel(-2, -1) + ax3->data_to_pixel(3, 2)) / 2;
    // The grip is the midpoint in pixels. With perspective this is not the image of the data
    // midpoint, but it does lie on the drawn shaft.
    press(grip);
    ASSERT_EQ(arrows->_drag_arr, a);
    EXPECT_TRUE(canvas->mouse_grabbed());
    const double dx = a->x2 - a->x1, dy = a->y2 - a->y1;
    move(grip + QPointF(40, -25), 1);
    release(grip + QPointF(40, -25));
    EXPECT_NEAR(a->x2 - a->x1, dx, 1e-9);
    EXPECT_NEAR(a->y2 - a->y1, dy, 1e-9);
    EXPECT_EQ(canvas->rotating_axes(), nullptr);
}

TEST_F(Arrows3D, FailedProjectionFallsBackToTheLinearMapClamped) {
    // A floor point behind the eye has no image: the fractions come from the x and y limits.
    const fig::Vec3 behind = ax3->projection().from_box(ax3->projection().toward_eye() * 30.0);
    const QPointF f = floor_fraction(*ax3, behind.x, behind.y);
    const QPointF lin = linear_fraction(*ax3, behind.x, behind.y);
    expect_near(f, lin, 0);
    // Clamping puts a point far outside the limits on an edge of the axes, so x is exactly 0 or 1.
    EXPECT_TRUE(f.x() == 0.0 || f.x() == 1.0);
    // With limits -5 to 5, x = 0 gives (0 + 5) / 10 = 0.5 and y = 2.5 gives 7.5 / 10 = 0.75.
    expect_near(linear_fraction(*ax3, 0, 2.5), QPointF(0.5, 0.75), 1e-12);
    // A pointer whose ray runs above the floor (level view, upper half) is placed linearly.
    ax3->view_init(0, -60);
    render();
    const QPointF up = ax3->axes_to_pixel(0.25, 0.75);
    const auto p = pointer_data(*ax3, up);
    ASSERT_TRUE(p);
    // The same map backwards: -5 + 0.25 * 10 = -2.5 and -5 + 0.75 * 10 = 2.5.
    expect_near(*p, QPointF(-2.5, 2.5), 1e-9);
    // An arrow drawn there still has its ends under the pointer, by the linear map.
    arrows->start_drawing();
    const QPointF below = ax3->data_to_pixel(1, 1);
    click(up);
    move(below);
    const auto a = arrows->arrows.at(0);
    // Each end remembers for itself which map placed it. Here the tail came from the linear map
    // and the head from the floor, and drawing must use the matching map for each, or that end
    // would jump away from the pointer.
    EXPECT_TRUE(a->tail_linear);
    EXPECT_FALSE(a->head_linear);
    click(below);
    render();
    expect_near(drawn_pixel(*a, false), up, 1e-6);
    expect_near(drawn_pixel(*a, true), below, 1e-6);
}
