// The main window: environment, "Erro Fatal", shortcuts (inside dialogs too) and the rebuild.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>

#include "ui/scripted_dialogs.h"
#include "ui/busy.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/shortcuts.h"
#include "ui/panel/sidebar_ui.h"

using namespace kovra;
using kovra::test::ScriptedDialogs;

namespace {

// The members are destroyed in reverse order, so the window goes first, while the dialogs object
// it was built with still exists.
struct WindowFixture : testing::Test {
    ScriptedDialogs dialogs;
    std::unique_ptr<MainMenu> window;

    // May be called again in the same test: the new window is fully built before the assignment
    // destroys the previous one, and both use the same dialogs, whose record carries over.
    void open(const char* mode = "theoretical") {
        window = std::make_unique<MainMenu>(mode, dialogs);
        window->show();
    }
    // Reads the pointer afresh at every call, because a rebuild replaces the sidebar. A pointer
    // kept from before the rebuild dangles afterwards.
    SidebarUI* side() const { return window->sidebar; }
    QWidget* focus_target() const { return side()->xmin; }
    // Rebuilds are carried out from the event loop, not inside the call that asks for them.
    // Several passes are made because handling one event may post another that needs the next
    // pass.
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
};

using MainWindow = WindowFixture;

// Sends press and release straight to the given widget, whichever one has the focus.
void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w, k, mods); }

}  // namespace

TEST_F(MainWindow, OpensTheEnvironmentInTwoColumns) {
    for (const char* mode : {"theoretical", "experimental"}) {
        // Names the mode in a failure message, since both modes run through the same checks.
        SCOPED_TRACE(mode);
        open(mode);
        EXPECT_EQ(window->windowTitle(), "KOVRA v5.6");
        EXPECT_EQ(window->minimumSize(), QSize(1400, 850));
        ASSERT_NE(window->sidebar, nullptr);
        ASSERT_NE(window->current_frame, nullptr);
        EXPECT_EQ(window->sidebar->mode, mode);
        EXPECT_EQ(window->current_frame->mode, mode);
        EXPECT_EQ(window->current_frame->app_parent, window.get());
        auto* grid = qobject_cast<QGridLayout*>(window->layout());
        ASSERT_NE(grid, nullptr);
        int row, col, rs, cs;
        // Fills all four outputs, but the checks below need just the column.
        grid->getItemPosition(grid->indexOf(window->sidebar), &row, &col, &rs, &cs);
        EXPECT_EQ(col, 0);
        grid->getItemPosition(grid->indexOf(window->current_frame), &row, &col, &rs, &cs);
        EXPECT_EQ(col, 1);
        EXPECT_EQ(grid->columnStretch(1), 1);
        EXPECT_EQ(grid->rowStretch(0), 1);
        // The record is not cleared between modes, so the second round also covers the first.
        EXPECT_EQ(dialogs.count("error"), 0);
    }
}

TEST_F(MainWindow, InitialSize) {
    open();
    EXPECT_EQ(window->size(), QSize(1700, 950));
}

TEST_F(MainWindow, FailedBuildShowsFatalErrorAndKeepsWindow) {
    // A mode the window cannot build. The failure has to end in one dialog instead of an exception
    // leaving the constructor, which would abort the test here.
    open("nenhum");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_EQ(dialogs.shown[0].title, "Erro Fatal");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The details after it must mention the mode that failed.
    EXPECT_EQ(dialogs.shown[0].text.rfind("Falha ao carregar:\n\n", 0), 0u);
    EXPECT_NE(dialogs.shown[0].text.find("nenhum"), std::string::npos);
    // After a failed build both pointers are null while the window stays open, so code using them
    // must check first.
    EXPECT_EQ(window->sidebar, nullptr);
    EXPECT_EQ(window->current_frame, nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindow, IconFileIsOptional) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = QDir::currentPath();
    // The icon is looked up relative to the current directory, so an empty temporary one gives
    // full control over what the window finds.
    QDir::setCurrent(dir.path());
    // A window without an icon of its own returns the application's. Equal cache keys then mean
    // the very same icon, not merely one that looks alike.
    const QIcon default_icon = QApplication::windowIcon();

    {  // missing: the toolkit's default
        MainMenu w("theoretical", dialogs);
        EXPECT_EQ(w.windowIcon().cacheKey(), default_icon.cacheKey());
    }
    {  // not an image: ignored
        QFile f(dir.filePath("icone.ico"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an icon");
        // Closed before the window is built, so that the bytes are on disk when it reads the file.
        f.close();
        MainMenu w("theoretical", dialogs);
        EXPECT_EQ(w.windowIcon().cacheKey(), default_icon.cacheKey());
        QFile::remove(dir.filePath("icone.ico"));
    }
    // ICO support comes from a Qt image plug-in that may not be installed. Without it the two
    // fallback cases above are still checked.
    if (QImageWriter::supportedImageFormats().contains("ico")) {  // a real icon is used
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(QColor("#3498db"));
        ASSERT_TRUE(img.save(dir.filePath("icone.ico"), "ICO"));
        MainMenu w("theoretical", dialogs);
        EXPECT_FALSE(w.windowIcon().isNull());
        EXPECT_NE(w.windowIcon().cacheKey(), default_icon.cacheKey());
    }
    // Restored before dir goes out of scope and deletes its folder, so the process does not stay
    // in a directory that is gone.
    QDir::setCurrent(old);
}

TEST(ShortcutFilter, MatchesLettersInEitherCase) {
    int hit = 0;
    // S has two bindings that differ in the shift flag, while G has just the unshifted one.
    // Ctrl+Shift+S must pick the shifted binding although it is listed second; Ctrl+Shift+G falls
    // back to the plain one, giving 3.
    ShortcutFilter f({{Qt::Key_S, false, [&] { hit = 1; }},
                      {Qt::Key_S, true, [&] { hit = 2; }},
                      {Qt::Key_G, false, [&] { hit = 3; }},
                      {Qt::Key_Escape, false, [&] { hit = 4; }}});
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int want;  // 0: no binding
    };
    // Letters need Ctrl, and adding Alt rejects them. Escape is the reverse: it matches without
    // modifiers, and with Ctrl it gives 0.
    const Case cases[] = {
        {Qt::Key_G, Qt::ControlModifier, 3},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, 3},  // upper case
        {Qt::Key_S, Qt::ControlModifier, 1},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {Qt::Key_G, Qt::NoModifier, 0},
        {Qt::Key_G, Qt::ShiftModifier, 0},
        {Qt::Key_G, Qt::ControlModifier | Qt::AltModifier, 0},
        {Qt::Key_Z, Qt::ControlModifier, 0},
        {Qt::Key_Escape, Qt::NoModifier, 4},
        {Qt::Key_Escape, Qt::ControlModifier, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << int(c.mods));
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        const ShortcutBinding* b = f.match(e);
        // Reset for each case, so a key without a binding leaves 0 and not the result of the case
        // before. The lookup itself runs nothing; the action is called here.
        hit = 0;
        if (b) b->action();
        EXPECT_EQ(hit, c.want);
    }
}

TEST_F(MainWindow, CtrlShortcutsReachTheWorkspaceFromAnyWidget) {
    open();
    // Right after start-up the figure is empty: text boxes and arrows need a graph first.
    for (auto mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        // Emptied in each round, so the count of 2 below stands for one warning from T and one
        // from R under the current modifiers.
        dialogs.shown.clear();
        key(side()->expression_entry, Qt::Key_T, mods);
        key(side()->graph_type, Qt::Key_R, mods);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        for (const auto& d : dialogs.shown) {
            EXPECT_EQ(d.kind, "warning");
            EXPECT_EQ(d.title, "Aviso");
            EXPECT_EQ(d.text, "Gere um gráfico primeiro.");
        }
    }
    // Ctrl+A is the overlay draw, not "select all" of the entry that has the focus.
    side()->expression_entry->deselect();
    // The selection was dropped just before, so any selected text found below could only come from
    // this key.
    key(side()->expression_entry, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(side()->overlay_mode->isChecked());
    EXPECT_FALSE(side()->expression_entry->hasSelectedText());
    // A plain letter is typing.
    key(side()->expression_entry, Qt::Key_End);
    // The cursor was moved to the end first; otherwise the letter could land elsewhere in the
    // expression, or replace a selection.
    key(side()->expression_entry, Qt::Key_T);
    EXPECT_EQ(side()->expression_entry->text(), "sin(x)t");
}

TEST_F(MainWindow, ButtonsAreBound) {
    open();
    QTest::mouseClick(side()->add_textbox_btn, Qt::LeftButton);
    QTest::mouseClick(side()->add_arrow_btn, Qt::LeftButton);
    EXPECT_EQ(dialogs.count("warning"), 2);
    // Generate must respect a ticked overlay box, and overlaying on a figure that is still empty
    // must not be an error.
    side()->overlay_mode->setChecked(true);
    QTest::mouseClick(side()->plot_button, Qt::LeftButton);
    EXPECT_TRUE(side()->overlay_mode->isChecked());
    EXPECT_EQ(dialogs.count("error"), 0);
}

TEST_F(MainWindow, EscapeRebuildsWithInitialValues) {
    open();
    SidebarUI* s = side();
    // From here to the tab change, every control checked later is moved off its initial value, so
    // a match afterwards can only come from the rebuild.
    s->graph_type->setCurrentIndex(8);
    s->polar_degrees->setChecked(true);
    s->expression_entry->setText("x**2");
    s->params_box->setPlainText("a=1");
    s->xmin->setText("-3");
    s->xmax->clear();
    s->ymin->setText("0");
    s->ymax->setText("1");
    s->fix_axis_window->setChecked(true);
    s->overlay_mode->setChecked(true);
    s->tabs->setCurrentIndex(2);

    // A QPointer turns null when its object is deleted, which lets the test see the deletion; a
    // raw pointer would just dangle.
    QPointer<SidebarUI> old_side(s);
    QPointer<PlotUI> old_frame(window->current_frame);
    key(s->expression_entry, Qt::Key_Escape);
    settle();

    EXPECT_TRUE(old_side.isNull());
    EXPECT_TRUE(old_frame.isNull());
    ASSERT_NE(side(), nullptr);
    ASSERT_NE(window->current_frame, nullptr);
    // Until this line s still points at the deleted sidebar.
    s = side();
    EXPECT_EQ(text(s->graph_type), "2D");
    EXPECT_FALSE(s->polar_degrees->isChecked());
    EXPECT_EQ(text(s->expression_entry), "sin(x)");
    EXPECT_EQ(text(s->params_box), "BOX=\n");
    EXPECT_EQ(text(s->xmin), "-10");
    EXPECT_EQ(text(s->xmax), "10");
    EXPECT_EQ(text(s->ymin), "-10");
    EXPECT_EQ(text(s->ymax), "10");
    EXPECT_FALSE(s->fix_axis_window->isChecked());
    EXPECT_FALSE(s->overlay_mode->isChecked());
    EXPECT_EQ(s->tabs->currentIndex(), 0);

    // The new workspace holds the keys: Ctrl+T still answers, once.
    dialogs.shown.clear();
    key(s->xmin, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(dialogs.count("warning"), 1);
}

TEST_F(MainWindow, RebuildWaitsForTheOpenDialog) {
    open();
    QPointer<SidebarUI> old_side(side());
    QPointer<PlotUI> old_frame(window->current_frame);
    bool alive_inside = false;
    bool done = false;
    dialogs.while_open = [&](const test::ShownDialog&) {
        // std::exchange returns the old value: false for the first dialog, so the body runs, and
        // true for later ones, which return at once.
        if (std::exchange(done, true)) return;
        window->back_to_home();  // e.g. the back button of another window
        key(old_side->xmin, Qt::Key_Escape);
        // Gives the event loop the chance to rebuild while the dialog is open. Both requests must
        // stay pending, because the code that opened the dialog is still running in the old
        // workspace.
        settle();
        alive_inside = old_side && old_frame && window->rebuild_pending();
    };
    key(old_side->xmin, Qt::Key_T, Qt::ControlModifier);  // shows "Aviso" and waits in it
    EXPECT_TRUE(alive_inside);
    // The busy monitor is shared by the whole process, so it has to be released as soon as the
    // dialog closes.
    EXPECT_FALSE(BusyMonitor::instance().busy());
    settle();
    EXPECT_TRUE(old_side.isNull());
    EXPECT_TRUE(old_frame.isNull());
    EXPECT_NE(window->sidebar, nullptr);
    EXPECT_FALSE(window->rebuild_pending());
}

TEST_F(MainWindow, ShortcutsWorkInsideARealModalDialog) {
    open();
    QPointer<SidebarUI> old_side(side());
    QtDialogs qt_dialogs(window.get());
    bool overlay_from_dialog = false, kept_during_dialog = false;
    // Queued before the box opens, because info() blocks in its own event loop; the timer then
    // fires inside that loop, with the box on screen.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        key(box, Qt::Key_A, Qt::ControlModifier);
        overlay_from_dialog = old_side && old_side->overlay_mode->isChecked();
        key(box, Qt::Key_Escape);  // closes the box and asks for the rebuild
        QApplication::processEvents();
        kept_during_dialog = !old_side.isNull();
        // If Escape did not close the box, it is closed here; otherwise info() would not return
        // and the test would hang.
        if (QApplication::activeModalWidget() == box) box->close();
    });
    qt_dialogs.info("Info", "Caixa modal");
    EXPECT_TRUE(overlay_from_dialog);
    EXPECT_TRUE(kept_during_dialog);
    settle();
    EXPECT_TRUE(old_side.isNull());
    ASSERT_NE(side(), nullptr);
    // The box was ticked from inside the dialog, so finding it clear shows a newly built sidebar.
    EXPECT_FALSE(side()->overlay_mode->isChecked());
}

TEST_F(MainWindow, ShowHomeRebuildsOnce) {
    open();
    int opened = 0;
    // Connected after open(), so the first opening is not counted. The two requests that follow
    // come before the event loop runs and must merge into one rebuild.
    QObject::connect(window.get(), &MainMenu::environment_opened, [&] { ++opened; });
    window->show_home();
    window->back_to_home();
    settle();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindow, GenerateStaysInViewAtTheInitialSize) {
    for (const char* mode : {"theoretical", "experimental"}) {
        SCOPED_TRACE(mode);
        open(mode);
        settle();
        const auto in_view = [this](QWidget* w) {
            // The widget's rectangle in sidebar coordinates. isVisible() alone is not enough, as
            // it stays true for a widget that is shown but lies outside the area in view.
            const QRect r(w->mapTo(side(), QPoint(0, 0)), w->size());
            return w->isVisible() && side()->rect().contains(r);
        };
        EXPECT_TRUE(in_view(side()->plot_button));
        EXPECT_TRUE(in_view(side()->overlay_mode));
        // A long page (the mosaic section opened) scrolls under them.
        side()->_toggle_mosaic();
        settle();
        EXPECT_TRUE(in_view(side()->plot_button));
        // Being outside the tabs is what keeps the button from scrolling away with a page.
        EXPECT_FALSE(side()->tabs->isAncestorOf(side()->plot_button));
    }
}
