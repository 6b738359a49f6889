// Rotating 3D axes with a left-button drag on the canvas, and the mouse grab that keeps the rotation
// out of drags owned by other handlers and out of the toolbar's pan and zoom.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "canvas/figure_canvas.h"
#include "canvas/navigation_toolbar.h"
#include "figure/three_d/axes3d.h"

using namespace kovra::fig;

namespace {

struct RotationFixture : ::testing::Test {
    std::shared_ptr<Figure> fig = std::make_shared<Figure>();
    std::unique_ptr<FigureCanvas> canvas;
    std::shared_ptr<Axes3D> ax3;
    std::shared_ptr<Axes> ax2;

    void SetUp() override {
        ax2 = fig->add_subplot(1, 2, 1);
        ax2->plot({0, 1}, {0, 1});
        ax3 = fig->add_subplot_as<Axes3D>(1, 2, 2);
        ax3->plot3D({0, 1}, {0, 1}, {0, 1});
        ax3->view_init(30.0, -60.0);
        canvas = std::make_unique<FigureCanvas>(fig);
        canvas->resize(1000, 700);
        canvas->draw();
    }

    QPointF centre(const Axes& ax) const { return ax.bbox().center(); }

    // Real Qt events, as the window system would send them.
    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent ev(type, pos, canvas->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &ev);
    }
    void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, p, b, b); }
    void move(QPointF p, Qt::MouseButtons held = Qt::LeftButton) { send(QEvent::MouseMove, p, Qt::NoButton, held); }
    void release(QPointF p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonRelease, p, b, Qt::NoButton); }
    void drag(QPointF from, QPointF to) {
        press(from);
        move(from + (to - from) * 0.5);
        move(to);
        release(to);
    }
};

}  // namespace

TEST_F(RotationFixture, LeftDragRotatesTheViewAndRedrawsIdle) {
    const QPointF c = centre(*ax3);
    int draws = 0;
    canvas->mpl_connect_plain(EventType::Draw, [&] { ++draws; });
    press(c);
    EXPECT_EQ(canvas->rotating_axes(), ax3);
    EXPECT_TRUE(ax3->rotating());
    move(c + QPointF(100, 40));
    EXPECT_TRUE(canvas->draw_pending());  // deferred, not drawn inside the event
    EXPECT_EQ(draws, 0);
    EXPECT_NE(ax3->azim(), -60.0);
    EXPECT_GT(ax3->elev(), 30.0);  // dragging down raises the elevation
    const double azim_mid = ax3->azim();
    move(c + QPointF(150, 40));
    EXPECT_NE(ax3->azim(), azim_mid);
    release(c + QPointF(150, 40));
    EXPECT_FALSE(ax3->rotating());
    EXPECT_EQ(canvas->rotating_axes(), nullptr);
    QApplication::processEvents();
    EXPECT_GE(draws, 1);
    EXPECT_FALSE(canvas->draw_pending());

    // After the release, motion without a button turns nothing.
    const double e = ax3->elev(), a = ax3->azim();
    move(c + QPointF(-200, -100), Qt::NoButton);
    EXPECT_EQ(ax3->elev(), e);
    EXPECT_EQ(ax3->azim(), a);
}

TEST_F(RotationFixture, OnlyTheLeftButtonOn3DAxesRotates) {
    struct Case { const char* what; bool on_3d; Qt::MouseButton button; };
    const Case cases[] = {{"right button on 3D", true, Qt::RightButton},
                          {"middle button on 3D", true, Qt::MiddleButton},
                          {"left button on 2D", false, Qt::LeftButton}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const QPointF c = k.on_3d ? centre(*ax3) : centre(*ax2);
        const auto xl = ax2->get_xlim();
        press(c, k.button);
        move(c + QPointF(80, 30), k.button);
        release(c + QPointF(80, 30), k.button);
        EXPECT_EQ(ax3->elev(), 30.0);
        EXPECT_EQ(ax3->azim(), -60.0);
        EXPECT_EQ(ax2->get_xlim().lo, xl.lo);
    }
    // Rotation switched off on the axes.
    ax3->set_mouse_rotation(false);
    drag(centre(*ax3), centre(*ax3) + QPointF(80, 30));
    EXPECT_EQ(ax3->azim(), -60.0);
}

TEST_F(RotationFixture, HandlerGrabbingThePressKeepsTheViewStill) {
    // A drag of a text or an arrow: its press handler (or pick handler) grabs the mouse.
    std::vector<QPointF> dragged;
    bool grab = true;
    const int press_id = canvas->mpl_connect(EventType::ButtonPress, [&](const MouseEvent& e) {
        if (grab && e.inaxes == ax3) canvas->grab_mouse();
    });
    canvas->mpl_connect(EventType::MotionNotify, [&](const MouseEvent& e) {
        if (canvas->mouse_grabbed()) dragged.push_back(e.pixel());
    });
    const QPointF c = centre(*ax3);
    press(c);
    EXPECT_EQ(canvas->mouse_grabber(), press_id);
    EXPECT_EQ(canvas->rotating_axes(), nullptr);
    move(c + QPointF(60, 20));
    move(c + QPointF(90, 20));
    EXPECT_EQ(dragged.size(), 2u);  // the handler still gets every motion
    release(c + QPointF(90, 20));
    EXPECT_FALSE(canvas->mouse_grabbed());  // the grab lasts one press
    EXPECT_EQ(ax3->elev(), 30.0);
    EXPECT_EQ(ax3->azim(), -60.0);

    // The next press without a grab rotates again.
    grab = false;
    drag(c, c + QPointF(60, 0));
    EXPECT_NE(ax3->azim(), -60.0);
}

TEST_F(RotationFixture, GrabTakenDuringTheDragStopsTheRotation) {
    const QPointF c = centre(*ax3);
    press(c);
    move(c + QPointF(40, 0));
    const double a = ax3->azim();
    EXPECT_NE(a, -60.0);
    canvas->grab_mouse();  // from outside any handler: an anonymous grab
    EXPECT_EQ(canvas->mouse_grabber(), -1);
    EXPECT_FALSE(ax3->rotating());
    move(c + QPointF(120, 0));
    EXPECT_EQ(ax3->azim(), a);
    release(c + QPointF(120, 0));
    EXPECT_FALSE(canvas->mouse_grabbed());
}

TEST_F(RotationFixture, GrabReleaseAndDisconnect) {
    int id = 0;
    id = canvas->mpl_connect(EventType::ButtonPress, [&](const MouseEvent&) { canvas->grab_mouse(); });
    press(centre(*ax3));
    EXPECT_EQ(canvas->mouse_grabber(), id);
    EXPECT_FALSE(canvas->release_mouse(id + 100));  // someone else's id
    EXPECT_TRUE(canvas->mpl_disconnect(id));        // the grabber goes away: so does its grab
    EXPECT_FALSE(canvas->mouse_grabbed());
    EXPECT_FALSE(canvas->release_mouse());
    release(centre(*ax3));
    canvas->grab_mouse(7);
    EXPECT_TRUE(canvas->release_mouse(7));
    EXPECT_FALSE(canvas->mouse_grabbed());
}

TEST_F(RotationFixture, PickHandlerCanGrab) {
    bool picked = false;
    canvas->mpl_connect_pick([&](const PickEvent&) {
        picked = true;
        canvas->grab_mouse();
    });
    // A text fixed in the middle of the 3D axes, dragged by its pick handler.
    ax3->text(0.5, 0.5, "arraste-me", {.coords = Coords::AxesFraction, .ha = "center", .va = "center", .picker = 5.0});
    canvas->draw();
    const QPointF p = centre(*ax3);
    press(p);
    EXPECT_TRUE(picked);
    EXPECT_TRUE(canvas->mouse_grabbed());
    move(p + QPointF(50, 0));
    release(p + QPointF(50, 0));
    EXPECT_EQ(ax3->azim(), -60.0);
}

TEST_F(RotationFixture, ToolbarPanOrZoomModeBlocksTheRotation) {
    NavigationToolbar bar(canvas.get());
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "pan" : "zoom");
        if (mode == 0) bar.pan();
        else bar.zoom();
        drag(centre(*ax3), centre(*ax3) + QPointF(80, 30));
        EXPECT_EQ(ax3->elev(), 30.0);
        EXPECT_EQ(ax3->azim(), -60.0);
        if (mode == 0) bar.pan();  // off again
        else bar.zoom();
    }
    EXPECT_EQ(bar.mode(), NavigationToolbar::Mode::None);
    drag(centre(*ax3), centre(*ax3) + QPointF(80, 30));
    EXPECT_NE(ax3->azim(), -60.0);
}
