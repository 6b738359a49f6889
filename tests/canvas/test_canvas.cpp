// The canvas widget: events with data coordinates, picks (curve vs legend), connections by id,
// deferred and failed drawings, the navigation toolbar.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "canvas/figure_canvas.h"
#include "canvas/navigation_toolbar.h"
#include "figure/figure_error.h"

using namespace kovra::fig;

namespace {

// One axes with a diagonal curve and a legend in the upper left, away from the curve, so that a
// press can hit either one alone. SetUp draws once, so each test starts from a finished picture.
// The canvas is never shown; events are sent or dispatched to it directly.
struct CanvasFixture : ::testing::Test {
    std::shared_ptr<Figure> fig = std::make_shared<Figure>();
    std::unique_ptr<FigureCanvas> canvas;
    std::shared_ptr<Axes> ax;
    std::shared_ptr<Line2D> line;

    void SetUp() override {
        ax = fig->add_subplot();
        line = ax->plot({0, 10}, {0, 10}, {.label = "reta", .picker = 8.0});
        // Fixes both axes to 0..10, the range on which the tests' pixel positions and expected
        // limits are built.
        ax->set_xlim(0, 10);
        ax->set_ylim(0, 10);
        ax->legend({.loc = "upper left", .picker = 5.0});
        canvas = std::make_unique<FigureCanvas>(fig);
        canvas->resize(1000, 700);
        canvas->draw();
    }
};

}  // namespace

TEST_F(CanvasFixture, MouseEventsCarryAxesAndDataCoordinates) {
    std::vector<MouseEvent> got;
    // Only the press handler's id is kept. The motion handler stays connected to the end, so the
    // last check also shows that a press does not arrive as motion.
    const int id = canvas->mpl_connect(EventType::ButtonPress, [&](const MouseEvent& e) { got.push_back(e); });
    canvas->mpl_connect(EventType::MotionNotify, [&](const MouseEvent& e) { got.push_back(e); });
    // Rounding to a whole pixel shifts the point by up to half a pixel. On axes more than 250
    // pixels across that is under 0.02 data units, the tolerance used below.
    const QPoint p = ax->data_to_pixel(2.5, 7.5).toPoint();
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, p);
    ASSERT_GE(got.size(), 1u);
    const MouseEvent& press = got.front();
    EXPECT_EQ(press.type, EventType::ButtonPress);
    EXPECT_EQ(press.button, 1);
    EXPECT_FALSE(press.dblclick);
    EXPECT_EQ(press.inaxes, ax);
    ASSERT_TRUE(press.xdata && press.ydata);
    EXPECT_NEAR(*press.xdata, 2.5, 0.02);
    EXPECT_NEAR(*press.ydata, 7.5, 0.02);
    // Outside every axes: no axes, no data coordinates.
    got.clear();
    QTest::mousePress(canvas.get(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_EQ(got.size(), 1u);
    // Buttons are numbered 1 for left and 3 for right, unlike Qt's own flag, where the right
    // button is 2.
    EXPECT_EQ(got[0].button, 3);
    EXPECT_EQ(got[0].inaxes, nullptr);
    EXPECT_FALSE(got[0].xdata);
    EXPECT_TRUE(canvas->mpl_disconnect(id));
    // The id is already gone, so a second disconnect reports false instead of failing.
    EXPECT_FALSE(canvas->mpl_disconnect(id));
    got.clear();
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, p);
    EXPECT_TRUE(got.empty());
}

TEST_F(CanvasFixture, DoubleClickIsASecondPressWithTheFlag) {
    std::vector<MouseEvent> presses;
    canvas->mpl_connect(EventType::ButtonPress, [&](const MouseEvent& e) { presses.push_back(e); });
    const QPoint p = ax->data_to_pixel(5, 5).toPoint();
    QTest::mouseDClick(canvas.get(), Qt::LeftButton, {}, p);
    // A simulated double click may record a plain press first, so only the last press has to carry
    // the flag.
    ASSERT_FALSE(presses.empty());
    EXPECT_TRUE(presses.back().dblclick);
    EXPECT_EQ(presses.back().button, 1);
}

TEST_F(CanvasFixture, PicksTellCurvesFromLegends) {
    std::vector<PickEvent> picks;
    canvas->mpl_connect_pick([&](const PickEvent& e) { picks.push_back(e); });
    // The point (5, 5) lies on the curve and the press lands 6 pixels below it. The distance to
    // the sloping line is shorter still, which is inside the pick radius. The final true is the
    // double-click flag, which must reach the pick's mouseevent.
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonPress, ax->data_to_pixel(5, 5) + QPointF(0, 6), 1, true));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].artist, line);
    EXPECT_FALSE(picks[0].is_legend());
    EXPECT_TRUE(picks[0].mouseevent.dblclick);
    picks.clear();
    const QPointF in_legend = ax->get_legend()->window_extent().center();
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonPress, in_legend, 3));
    ASSERT_FALSE(picks.empty());
    EXPECT_TRUE(picks[0].is_legend());
    EXPECT_EQ(picks[0].mouseevent.button, 3);
    picks.clear();
    // Far from the curve (beyond 8 pt) nothing is picked.
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonPress, ax->data_to_pixel(8, 2), 1));
    EXPECT_TRUE(picks.empty());
}

TEST_F(CanvasFixture, HandlersMayDisconnectThemselves) {
    int calls = 0, id = 0;
    // The lambda captures id by reference, so it reads the value stored after mpl_connect
    // returned. Removing a handler while it is being called must leave the dispatch intact, and
    // the second release then finds nobody to call.
    id = canvas->mpl_connect(EventType::ButtonRelease, [&](const MouseEvent&) { ++calls; canvas->mpl_disconnect(id); });
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonRelease, {10, 10}, 1));
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonRelease, {10, 10}, 1));
    EXPECT_EQ(calls, 1);
}

TEST_F(CanvasFixture, DrawIdleIsDeferredAndCoalesced) {
    int draws = 0;
    canvas->mpl_connect_plain(EventType::Draw, [&] { ++draws; });
    canvas->draw_idle();
    canvas->draw_idle();
    // Neither request draws on the spot; the drawing waits for the event loop, which first runs
    // inside the QTRY macro below.
    EXPECT_EQ(draws, 0);
    EXPECT_TRUE(canvas->draw_pending());
    QTRY_COMPARE_WITH_TIMEOUT(draws, 1, 2000);
    // Gives a second queued drawing the chance to run, so a count still at 1 shows that the two
    // requests were merged.
    QApplication::processEvents();
    EXPECT_EQ(draws, 1);
}

TEST_F(CanvasFixture, BeforeDrawHandlersChangeTheDrawingAboutToBeMade) {
    // A handler that moves the curve just before each drawing: the drawing shows the new place.
    canvas->mpl_connect_plain(EventType::BeforeDraw, [&] { line->set_ydata({5, 5}); });
    canvas->draw();
    const auto& runs = line->drawn_runs();
    ASSERT_FALSE(runs.empty());
    // The curve began at y = 0 for x = 0. Its first drawn point can lie at 5 only if the handler
    // ran before the curve was drawn.
    EXPECT_NEAR(runs[0][0].y(), ax->data_to_pixel(0, 5).y(), 1e-6);
}

TEST_F(CanvasFixture, FailedDrawingKeepsThePreviousPicture) {
    // A copy by value, so the later comparisons look at the picture's content as it was before the
    // failure.
    const QImage before = canvas->last_image();
    ASSERT_FALSE(before.isNull());
    // An artist whose drawing throws, as an undrawable state found late would.
    struct Broken : Artist {
        Broken() : Artist(1.0) {}
        ArtistKind kind() const override { return ArtistKind::Other; }
        void draw(const RenderContext&) override { throw FigureError("falha de desenho"); }
    };
    auto broken = ax->add_artist(std::make_shared<Broken>());
    EXPECT_THROW(canvas->draw(), FigureError);
    EXPECT_EQ(canvas->last_image(), before);
    // A deferred drawing has no caller to throw to, so its failure must end up in last_error. The
    // pending flag must clear as well, or the canvas would seem to wait for a drawing forever.
    canvas->draw_idle();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas->draw_pending(), 2000);
    EXPECT_EQ(canvas->last_error(), QString("falha de desenho"));
    EXPECT_EQ(canvas->last_image(), before);
    // With the throwing artist gone, the same canvas has to draw again; a failure leaves no
    // lasting state behind.
    broken->remove();
    EXPECT_NO_THROW(canvas->draw());
    EXPECT_NE(canvas->last_image(), QImage());
}

TEST_F(CanvasFixture, ResizeFollowsTheWidgetAndHighDensityDrawsAtTheRatio) {
    canvas->resize(800, 500);
    // A hidden widget gets no resize event until it is shown, so the test sends one by hand.
    QResizeEvent ev(QSize(800, 500), QSize(1000, 700));
    QApplication::sendEvent(canvas.get(), &ev);
    // The figure follows at 100 logical pixels per inch: 800 × 500 becomes 8 × 5 inches.
    EXPECT_NEAR(fig->width_inches(), 8.0, 1e-9);
    EXPECT_NEAR(fig->height_inches(), 5.0, 1e-9);
    canvas->draw();
    const double ratio = canvas->devicePixelRatioF();
    // The picture is measured in device pixels: a ratio of 2 would make it 1600 wide for a widget
    // of 800.
    EXPECT_EQ(canvas->last_image().width(), static_cast<int>(std::lround(800 * ratio)));
}

TEST_F(CanvasFixture, ToolbarZoomBackForwardHomeAndReadout) {
    NavigationToolbar bar(canvas.get());
    EXPECT_EQ(bar.height(), NavigationToolbar::HEIGHT);
    bar.zoom();
    EXPECT_EQ(bar.mode(), NavigationToolbar::Mode::Zoom);
    // Opposite corners of the zoom rectangle, taken while the limits are still 0..10. Dragging
    // from (2, 8) to (4, 6) should leave x at 2..4 and y starting at 6.
    const QPointF a = ax->data_to_pixel(2, 8), b = ax->data_to_pixel(4, 6);
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonPress, a, 1));
    canvas->dispatch(canvas->make_mouse_event(EventType::MotionNotify, b, 1));
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonRelease, b, 1));
    EXPECT_NEAR(ax->get_xlim().lo, 2.0, 0.02);
    EXPECT_NEAR(ax->get_xlim().hi, 4.0, 0.02);
    EXPECT_NEAR(ax->get_ylim().lo, 6.0, 0.02);
    EXPECT_TRUE(bar.readout().contains("x="));
    // Walks the view history: back returns to 0..10, forward to the zoomed view, and home to the
    // first view again.
    bar.back();
    EXPECT_NEAR(ax->get_xlim().hi, 10.0, 1e-9);
    bar.forward();
    EXPECT_NEAR(ax->get_xlim().hi, 4.0, 0.02);
    bar.home();
    EXPECT_NEAR(ax->get_xlim().hi, 10.0, 1e-9);
    bar.pan();
    EXPECT_EQ(bar.mode(), NavigationToolbar::Mode::Pan);
    // Computed after home, because the pixel of a data point changes with the limits.
    const QPointF c = ax->data_to_pixel(5, 5);
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonPress, c, 1));
    // A tenth of the axes' width is one data unit. The content follows the pointer to the right,
    // so 0..10 becomes -1..9. The release at the starting point must not undo this.
    canvas->dispatch(canvas->make_mouse_event(EventType::MotionNotify, c + QPointF(ax->bbox().width() / 10, 0), 1));
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonRelease, c, 1));
    EXPECT_NEAR(ax->get_xlim().lo, -1.0, 1e-6);
}

TEST_F(CanvasFixture, ToolbarSavesAndReportsBadExtensions) {
    NavigationToolbar bar(canvas.get());
    QString error;
    bar.report_error = [&](const QString& m) { error = m; };
    // Supplies the path without a dialog, with an extension that has to be refused. The refusal
    // must come through report_error, not as an exception out of save_figure.
    bar.choose_save_path = [] { return QStringLiteral("/tmp/kovra_canvas_test.xyz"); };
    bar.save_figure();
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CanvasFixture, KeyEventsReachTheirHandlersWithTheKeyText) {
    std::vector<std::string> keys;
    const int id = canvas->mpl_connect_key(EventType::KeyPress, [&](const KeyEvent& e) { keys.push_back(e.key); });
    QTest::keyClick(canvas.get(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(canvas.get(), Qt::Key_R);
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    // The modifier itself arrives first, as its own key.
    EXPECT_EQ(keys, (std::vector<std::string>{"control", "ctrl+t", "r", "escape"}));
    // A handler that takes a MouseEvent cannot serve a key event, and the mismatch is refused when
    // connecting, not when the first key arrives.
    EXPECT_THROW(canvas->mpl_connect(EventType::KeyPress, [](const MouseEvent&) {}), FigureError);
    canvas->mpl_disconnect(id);
    canvas->set_cursor(Qt::SizeAllCursor);
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeAllCursor);
    canvas->set_cursor(Qt::ArrowCursor);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
}
