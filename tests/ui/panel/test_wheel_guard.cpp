// The mouse wheel over combo boxes and sliders: it scrolls the panel unless the control has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QTabWidget>
#include <QWheelEvent>
#include <functional>

#include "ui/panel/sidebar_ui.h"

using namespace kovra;

namespace {

// One wheel click down over the middle of `w`, delivered as the window system delivers it.
void wheel_down(QWidget* w) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() would clear the mark that the event comes from the window system.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(w, &event);
}

struct Case {
    const char* name;
    int tab;
    std::function<QWidget*(SidebarUI&)> control;  // what the wheel turns
    std::function<QString(SidebarUI&)> setting;
};

}  // namespace

TEST(WheelGuard, UnfocusedControlsScrollThePanelFocusedOnesChange) {
    const Case cases[] = {
        {"graph_type", 0, [](SidebarUI& s) { return s.graph_type; },
         [](SidebarUI& s) { return s.graph_type->currentText(); }},
        {"cmap_selector", 1, [](SidebarUI& s) { return s.cmap_selector; },
         [](SidebarUI& s) { return s.cmap_selector->currentText(); }},
        {"mosaic_rows", 0, [](SidebarUI& s) { return s.mosaic_rows; },
         [](SidebarUI& s) { return s.mosaic_rows->currentText(); }},
        {"font_size_slider", 1, [](SidebarUI& s) { return s.font_size_slider->slider(); },
         [](SidebarUI& s) { return QString::number(s.font_size_slider->value()); }},
        {"resolution_slider", 2, [](SidebarUI& s) { return s.resolution_slider->slider(); },
         [](SidebarUI& s) { return QString::number(s.resolution_slider->value()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SidebarUI panel(nullptr, "theoretical");
        panel.resize(330, 420);  // shorter than every tab: the column scrolls
        panel.tabs->setCurrentIndex(c.tab);
        if (std::string(c.name) == "mosaic_rows") panel._toggle_mosaic();
        panel.show();
        panel.activateWindow();
        QApplication::setActiveWindow(&panel);
        QApplication::processEvents();
        QWidget* control = c.control(panel);
        panel.ensureWidgetVisible(control);
        QApplication::processEvents();
        QScrollBar* bar = panel.verticalScrollBar();
        ASSERT_LT(bar->value(), bar->maximum());
        ASSERT_NE(QApplication::focusWidget(), control);
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);

        const QString before = c.setting(panel);
        const int scrolled = bar->value();
        wheel_down(control);
        EXPECT_EQ(c.setting(panel), before);
        EXPECT_GT(bar->value(), scrolled);

        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const int held = bar->value();
        wheel_down(control);
        EXPECT_NE(c.setting(panel), before);
        EXPECT_EQ(bar->value(), held);
    }
}
