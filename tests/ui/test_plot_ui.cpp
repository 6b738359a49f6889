// The workspace: canvas and toolbar strip, and the small actions bound to buttons and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "canvas/figure_canvas.h"
#include "canvas/navigation_toolbar.h"
#include "figure/figure.h"
#include "ui/scripted_dialogs.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"

using namespace kovra;
using kovra::test::ScriptedDialogs;

namespace {

// As the window is declared after the dialogs, it is destroyed before them.
struct Workspace : testing::Test {
    ScriptedDialogs dialogs;
    std::unique_ptr<MainMenu> window;
    void SetUp() override {
        window = std::make_unique<MainMenu>("theoretical", dialogs);
        window->show();
        // Lets the layout run, so the canvas has its real size before a test measures it.
        QApplication::processEvents();
    }
    // Looks the frame up at each call, so it stays right after a rebuild has replaced it.
    PlotUI& ws() { return *window->current_frame; }
    SidebarUI& side() { return *window->sidebar; }
};

}  // namespace

TEST_F(Workspace, CanvasFillsWorkspaceAboveToolbarStrip) {
    ASSERT_NE(ws().figure, nullptr);
    ASSERT_NE(ws().canvas, nullptr);
    ASSERT_NE(ws().toolbar, nullptr);
    // Made at 10 × 7 in and 100 dpi; once shown, the figure takes the canvas's size.
    EXPECT_DOUBLE_EQ(ws().figure->dpi(), 100.0);
    // One pixel of tolerance, because the figure stores its size in inches and converting back may
    // round.
    EXPECT_NEAR(ws().figure->width_px(), ws().canvas->width(), 1.0);
    EXPECT_NEAR(ws().figure->height_px(), ws().canvas->height(), 1.0);
    // Compares addresses: the canvas must show the workspace's own figure, not a copy.
    EXPECT_EQ(&ws().canvas->figure(), ws().figure.get());

    const QRect canvas = ws().canvas->geometry();
    const QWidget* strip = ws().toolbar->parentWidget();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 30);
    EXPECT_EQ(canvas.width(), ws().width());
    // The two heights add up exactly, so no margin or gap is left between canvas and strip.
    EXPECT_EQ(canvas.height() + strip->height(), ws().height());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a strip placed
    // directly below starts one past it.
    EXPECT_GE(strip->geometry().top(), canvas.bottom());

    const QSize before = ws().canvas->size();
    window->resize(window->width() + 100, window->height() + 60);
    QApplication::processEvents();
    // All the extra height goes to the canvas, and the strip keeps its own.
    EXPECT_EQ(ws().canvas->size(), before + QSize(100, 60));  // resizes with the workspace
}

TEST(WorkspaceFigure, StartsAtTenBySevenInches) {
    ScriptedDialogs dialogs;
    MainMenu window("theoretical", dialogs);  // never shown: the canvas has not resized it
    EXPECT_DOUBLE_EQ(window.current_frame->figure->width_inches(), 10.0);
    EXPECT_DOUBLE_EQ(window.current_frame->figure->height_inches(), 7.0);
}

TEST_F(Workspace, AnnotationsNeedAGraph) {
    // Empty axes are enough to count as a graph; no curve has to be drawn for the two keys to be
    // accepted.
    ws().figure->add_subplot();
    QTest::keyClick(side().xmin, Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(side().xmin, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(dialogs.count("warning"), 0);

    QTest::keyClick(side().xmin, Qt::Key_L, Qt::ControlModifier);  // clear
    EXPECT_TRUE(ws().figure->axes().empty());
    QTest::keyClick(side().xmin, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(dialogs.count("warning"), 1);
    EXPECT_EQ(dialogs.shown.back().text, "Gere um gráfico primeiro.");
}

TEST_F(Workspace, DrawClearsUnlessOverlay) {
    // Kept as a shared pointer, so the old axes outlive the clearing and the later comparison
    // cannot be fooled by a reused address.
    const auto first = ws().figure->add_subplot();
    side().overlay_mode->setChecked(true);
    QTest::mouseClick(side().plot_button, Qt::LeftButton);
    EXPECT_EQ(ws().figure->axes().size(), 1u);  // drawn on the existing axes

    side().overlay_mode->setChecked(false);
    QTest::keyClick(side().xmin, Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(ws().figure->axes().size(), 1u);  // cleared, then drawn afresh
    EXPECT_NE(ws().figure->axes()[0], first);

    // A second pair of axes makes the outcome visible: a draw that cleared first would leave 1,
    // while an overlay keeps both.
    ws().figure->add_subplot();
    QTest::keyClick(side().xmin, Qt::Key_A, Qt::ControlModifier);  // ticks overlay, then draws
    EXPECT_TRUE(side().overlay_mode->isChecked());
    EXPECT_EQ(ws().figure->axes().size(), 2u);
}

TEST_F(Workspace, RebuildGivesAnEmptyFigure) {
    ws().figure->add_subplot();
    // Just a value to be lost in the rebuild; no file is written or read.
    ws().last_saved_file = "/tmp/projeto.kvr";
    window->back_to_home();
    // The rebuild runs from the event loop, so the old frame may still be in place before these
    // passes.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(ws().figure->axes().empty());
    EXPECT_TRUE(ws().last_saved_file.empty());
}

TEST_F(Workspace, ToolbarSaveGoesThroughDialogs) {
    // The toolbar asks for a path through a callback that can be unset, so it is checked before
    // being called.
    ASSERT_TRUE(ws().toolbar->choose_save_path);
    // Queued answers are used up in order. This one lacks an extension and comes back with .png
    // added; the next call finds no answer left, which counts as cancelling.
    dialogs.file_answers.push_back(std::string("/tmp/figura"));
    EXPECT_EQ(ws().toolbar->choose_save_path(), "/tmp/figura.png");
    EXPECT_EQ(dialogs.shown.back().kind, "save_file");
    EXPECT_EQ(ws().toolbar->choose_save_path(), "");  // cancelled
    // A file that cannot be written is reported through the same dialogs.
    dialogs.file_answers.push_back(std::string("/tmp/kovra_sem_pasta/x/figura.png"));
    ws().toolbar->save_figure();
    EXPECT_EQ(dialogs.shown.back().kind, "error");
    EXPECT_EQ(dialogs.shown.back().title, "Salvar figura");
}

TEST_F(Workspace, MosaicClearButtonClearsTheFigure) {
    ws().figure->add_subplot();
    ASSERT_NE(side().mosaic_clear_btn, nullptr);
    side().mosaic_clear_btn->click();
    EXPECT_TRUE(ws().figure->axes().empty());
}

TEST_F(Workspace, OwnsAnEmptyExperimentalEngine) { EXPECT_FALSE(ws().exp_engine.df.has_value()); }

TEST_F(Workspace, ToolbarButtonsShowIcons) {
    // Direct children alone, so buttons nested inside other widgets of the toolbar do not enter
    // the count.
    const auto buttons = ws().toolbar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 9);  // home, back, forward, pan, zoom, log y, log x, layout, save
    for (const QToolButton* b : buttons) {
        SCOPED_TRACE(b->toolTip().toStdString());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
}

TEST_F(Workspace, ClearingTheFigureClearsTheToolbarReadout) {
    QTest::mouseClick(side().plot_button, Qt::LeftButton);
    ASSERT_EQ(ws().figure->axes().size(), 1u);
    // Refers to axes the figure owns, so it must not be used after the figure is cleared below.
    const auto& ax = *ws().figure->axes()[0];
    // The motion event goes straight to the canvas at the pixel of the data point (1, 0.5), so the
    // test does not depend on the real pointer.
    ws().canvas->dispatch(ws().canvas->make_mouse_event(fig::EventType::MotionNotify, ax.data_to_pixel(1.0, 0.5)));
    ASSERT_TRUE(ws().toolbar->readout().startsWith("x="));
    QTest::keyClick(side().xmin, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(ws().figure->axes().empty());
    // No mouse event follows the clearing, so the empty readout has to come from the clearing
    // itself.
    EXPECT_EQ(ws().toolbar->readout(), "");
}
