// The toolbar's log y and log x toggles and the keys l and k on the canvas.
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "canvas/figure_canvas.h"
#include "canvas/navigation_toolbar.h"
#include "figure/polar/polar_axes.h"
#include "figure/three_d/axes3d.h"

using namespace kovra::fig;

namespace {

// There is no SetUp: a test fills fig first and then calls make, which the button helpers need
// because they search the toolbar. The toolbar is declared after the canvas, so it is also
// destroyed before it.
struct LogToggles : ::testing::Test {
    std::shared_ptr<Figure> fig = std::make_shared<Figure>();
    std::unique_ptr<FigureCanvas> canvas;
    std::unique_ptr<NavigationToolbar> bar;

    // Builds canvas and toolbar for the current fig. Tests that loop over cases replace fig and
    // call this again.
    void make() {
        bar.reset();  // the toolbar lets go of its canvas first
        canvas = std::make_unique<FigureCanvas>(fig);
        canvas->resize(1000, 700);
        bar = std::make_unique<NavigationToolbar>(canvas.get());
        canvas->draw();
    }
    // Finds a button by the start of its tooltip, the same kind of match that selects its icon.
    // The result is null when nothing fits, so the first test asserts on both buttons before using
    // them.
    QToolButton* button(const char* tip_start) const {
        for (auto* b : bar->findChildren<QToolButton*>())
            if (b->toolTip().startsWith(QString::fromUtf8(tip_start))) return b;
        return nullptr;
    }
    QToolButton* log_y() const { return button("Eixo y logarítmico"); }
    QToolButton* log_x() const { return button("Eixo x logarítmico"); }
    // Hands the key to the canvas together with a pointer position, so no real mouse has to be
    // moved over the axes.
    void key(const char* text, QPointF at) {
        KeyEvent e;
        e.key = text;
        e.x = at.x();
        e.y = at.y();
        canvas->dispatch_key(e);
    }
};

}  // namespace

TEST_F(LogToggles, ButtonsFlipTheFirstAxesAndShowItsState) {
    auto ax = fig->add_subplot(1, 2, 1);
    auto other = fig->add_subplot(1, 2, 2);
    ax->plot({1, 10, 100}, {0.1, 1, 10});
    make();
    ASSERT_TRUE(log_y() && log_x());
    EXPECT_TRUE(log_y()->isEnabled());
    EXPECT_FALSE(log_y()->isChecked());
    QTest::mouseClick(log_y(), Qt::LeftButton);
    EXPECT_EQ(ax->yscale(), Scale::Log);
    EXPECT_EQ(ax->xscale(), Scale::Linear);
    // The buttons act on the first axes alone; the second panel stays linear.
    EXPECT_EQ(other->yscale(), Scale::Linear);
    EXPECT_TRUE(log_y()->isChecked());
    EXPECT_TRUE(canvas->draw_pending());
    QTest::mouseClick(log_x(), Qt::LeftButton);
    EXPECT_EQ(ax->xscale(), Scale::Log);
    EXPECT_TRUE(log_x()->isChecked());
    QTest::mouseClick(log_y(), Qt::LeftButton);  // and back
    EXPECT_EQ(ax->yscale(), Scale::Linear);
    EXPECT_FALSE(log_y()->isChecked());
    // A figure cleared and drawn again: nothing to act on.
    fig->clear();
    // The buttons take up the cleared figure's state with this drawing. log_x was still checked
    // until now, so finding it unchecked shows a real reset.
    canvas->draw();
    EXPECT_FALSE(log_y()->isEnabled());
    EXPECT_FALSE(log_x()->isChecked());
}

// The keys act on the axes under the pointer: l on y, k on x.
TEST_F(LogToggles, KeysFlipTheAxesUnderThePointer) {
    struct Case {
        const char* key;
        int panel;  // 0 or 1: which of the two panels the pointer is over
        bool x_log, y_log;
    };
    // The last two cases expect no change: the key text must match exactly, so neither a capital L
    // nor ctrl+l counts as l.
    const Case cases[] = {{"l", 0, false, true}, {"k", 0, true, false}, {"l", 1, false, true}, {"k", 1, true, false},
                          {"L", 0, false, false}, {"ctrl+l", 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " on panel " + std::to_string(c.panel));
        // A fresh figure for each case, so every panel starts linear and no earlier toggle carries
        // over.
        fig = std::make_shared<Figure>();
        std::shared_ptr<Axes> panels[2] = {fig->add_subplot(1, 2, 1), fig->add_subplot(1, 2, 2)};
        make();
        key(c.key, panels[c.panel]->bbox().center());
        const auto& hit = panels[c.panel];
        const auto& missed = panels[1 - c.panel];
        EXPECT_EQ(hit->xscale() == Scale::Log, c.x_log);
        EXPECT_EQ(hit->yscale() == Scale::Log, c.y_log);
        EXPECT_EQ(missed->xscale(), Scale::Linear);
        EXPECT_EQ(missed->yscale(), Scale::Linear);
    }
}

TEST_F(LogToggles, KeyOutsideEveryAxesAndOnTwinsPicksTheDataAxes) {
    auto ax = fig->add_subplot();
    // The twin covers the same area but has its own y axis, so the pointer is over both. The key l
    // must choose the data axes and leave the twin's y scale alone.
    auto twin = fig->twinx(ax);
    make();
    key("l", QPointF(2, 2));  // the figure's corner: no axes there
    EXPECT_EQ(ax->yscale(), Scale::Linear);
    key("l", ax->bbox().center());
    EXPECT_EQ(ax->yscale(), Scale::Log);
    EXPECT_EQ(twin->yscale(), Scale::Linear);
    key("k", ax->bbox().center());  // the twin shares x and follows
    EXPECT_EQ(twin->xscale(), Scale::Log);
}

TEST_F(LogToggles, PolarAndThreeDAxesHaveNoLogToggle) {
    for (const bool polar : {true, false}) {
        SCOPED_TRACE(polar ? "polar" : "3D");
        fig = std::make_shared<Figure>();
        // The casts give both branches the same pointer type, which the conditional operator
        // needs.
        std::shared_ptr<Axes> ax = polar ? std::static_pointer_cast<Axes>(fig->add_subplot_as<PolarAxes>(1, 1, 1))
                                         : std::static_pointer_cast<Axes>(fig->add_subplot_as<Axes3D>(1, 1, 1));
        make();
        EXPECT_FALSE(log_y()->isEnabled());
        EXPECT_FALSE(log_x()->isEnabled());
        // Calls the toggle directly, going past the disabled button: the scale must be protected
        // by the action itself too.
        bar->toggle_log_y();
        key("l", ax->bbox().center());
        key("k", ax->bbox().center());
        EXPECT_EQ(ax->xscale(), Scale::Linear);
        EXPECT_EQ(ax->yscale(), Scale::Linear);
    }
}

// Panning a log axis moves it by decades: the pointer's data value stays under the pointer.
TEST_F(LogToggles, PanAndZoomWorkInLogSpace) {
    auto ax = fig->add_subplot();
    ax->set_yscale(Scale::Log);
    ax->set_ylim(1, 1e4);
    ax->set_xlim(0, 10);
    make();
    bar->pan();
    const QPointF start = ax->data_to_pixel(5, 10);
    // The drag goes from value 10 up to where 100 was, one decade. For 10 to stay under the
    // pointer both limits must fall by a factor of ten, from 1..1e4 to 0.1..1e3.
    const QPointF end = ax->data_to_pixel(5, 100);
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonPress, start, 1));
    canvas->dispatch(canvas->make_mouse_event(EventType::MotionNotify, end, 1));
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonRelease, end, 1));
    EXPECT_NEAR(ax->get_ylim().lo, 0.1, 1e-9);
    EXPECT_NEAR(ax->get_ylim().hi, 1e3, 1e-6);
    bar->zoom();
    // Taken after the pan, in the new limits. The zoom gets no motion event here, so the release
    // position alone has to define the second corner.
    const QPointF a = ax->data_to_pixel(2, 100), b = ax->data_to_pixel(4, 1);
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonPress, a, 1));
    canvas->dispatch(canvas->make_mouse_event(EventType::ButtonRelease, b, 1));
    // Both tolerances are 5 % of the value, since a pixel on a log axis stands for a ratio, not a
    // fixed difference.
    EXPECT_NEAR(ax->get_ylim().lo, 1.0, 0.05);
    EXPECT_NEAR(ax->get_ylim().hi, 100.0, 5.0);
}
