// The "Arquivo" tab: its buttons, shortcut card and back button, and their bindings, from the
// buttons and from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include <memory>

#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/scripted_dialogs.h"
#include "ui/panel/sidebar_ui.h"

using namespace kovra;

namespace {

// Gathers the section captions of a page through the object name sectionHeaderText, in the order
// findChildren returns them. Label texts may hold markup, so each is reduced to plain text and the
// tests can compare what a reader sees. The page is dereferenced at once and must not be null.
std::vector<QString> headers(const QWidget* page) {
    std::vector<QString> out;
    for (auto* label : page->findChildren<QLabel*>(QStringLiteral("sectionHeaderText")))
        out.push_back(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    return out;
}

// Members are destroyed in reverse order of declaration, so the window goes before the dialogs
// object it was built with. Keep that order when adding members.
struct FileTab : testing::Test {
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainMenu> window;
    // May be called again within one test. The new window is built before the assignment destroys
    // the old one, so both exist for a moment. The event round lets the show be handled before a
    // test looks at the widgets.
    void open(const char* mode = "theoretical") {
        window = std::make_unique<MainMenu>(mode, dialogs);
        window->show();
        QApplication::processEvents();
    }
    // Looks the sidebar up at every call, so after a rebuild it yields the current one. Needs
    // open() first.
    SidebarUI& side() { return *window->sidebar; }
};

}  // namespace

TEST_F(FileTab, SameButtonsAndCardInBothEnvironments) {
    for (const char* mode : {"theoretical", "experimental"}) {
        SCOPED_TRACE(mode);
        open(mode);
        SidebarUI& s = side();
        EXPECT_EQ(s.tabs->tabText(3), "Arquivo");
        EXPECT_EQ(headers(s._tab_file),
                  (std::vector<QString>{"💾  Projeto .kvr", "📤  Exportar", "⌨  Atalhos do Teclado"}));
        // Listed in the order expected on the page from top to bottom, because the loop below
        // compares neighbouring positions.
        const std::pair<QPushButton*, const char*> buttons[] = {
            {s.save_proj_btn, "💾  Salvar Projeto Como…"},
            {s.quick_save_btn, "⚡  Salvar Rápido  (Ctrl+S)"},
            {s.load_proj_btn, "📂  Abrir Projeto  (Ctrl+O)"},
            {s.export_png, "🖼  Exportar PNG (300 DPI)  (Ctrl+P)"},
            {s.export_pdf, "📄  Exportar PDF Vetorial  (Ctrl+E)"},
            {s.back_btn, "⬅  Voltar ao Menu Principal"},
        };
        // Starts below zero so that a first button placed at y 0 still passes the strict
        // comparison.
        int previous_bottom = -1;
        // A tab widget shows just its current page, so the file page is selected and events are
        // run before positions are read.
        s.tabs->setCurrentIndex(3);
        QApplication::processEvents();
        for (const auto& [button, text] : buttons) {
            ASSERT_NE(button, nullptr) << text;
            EXPECT_EQ(button->text(), QString::fromUtf8(text));
            EXPECT_TRUE(s._tab_file->isAncestorOf(button));
            EXPECT_TRUE(button->font().bold());
            EXPECT_GT(button->y(), previous_bottom) << "top to bottom";
            // The lower edge becomes the limit for the next button. One at y 10 with height 34
            // gives 44, so its successor must start at 45 or further down.
            previous_bottom = button->mapTo(s._tab_file, QPoint(0, button->height())).y();
        }
        EXPECT_EQ(s.save_proj_btn->height(), 34);
        EXPECT_EQ(s.back_btn->height(), 36);
        ASSERT_NE(s._shortcut_card, nullptr);
        EXPECT_EQ(s._shortcut_card->text(),
                  "Ctrl+G   →  Gerar gráfico\nCtrl+A   →  Adicionar curva (overlay)\nCtrl+M   →  Mosaico "
                  "(expandir/gerar)\nCtrl+S   →  Salvar rápido\nCtrl+O   →  Abrir projeto\nCtrl+P   →  Exportar "
                  "PNG\nCtrl+E   →  Exportar PDF\nCtrl+T   →  Caixa de texto\nCtrl+R   →  Seta\nCtrl+L   →  Limpar "
                  "tela\nEsc      →  Menu principal\n2×clique na curva  →  Mover curva\nArrastar seta      →  "
                  "Mover seta");
        // Alignment is a set of flags. Masking it tests the left bit and leaves the vertical part
        // free.
        EXPECT_TRUE(s._shortcut_card->alignment() & Qt::AlignLeft);
    }
}

// Drives both routes to a dialog, the mouse click and the key combination, and expects the same
// kind and title from each.
TEST_F(FileTab, ButtonsAndKeysOpenTheirDialogs) {
    open();
    struct Case {
        // A pointer to member names the field rather than a widget, so the button is fetched from
        // the current sidebar when the case runs.
        QPushButton* SidebarUI::*button;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* kind;
        const char* title;
    };
    // The quick save row expects the same dialog as the save-as row. No file name has been stored
    // at this point, as the check after the loop confirms.
    const Case cases[] = {
        {&SidebarUI::save_proj_btn, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "save_file", "Salvar Projeto"},
        {&SidebarUI::quick_save_btn, Qt::Key_S, Qt::ControlModifier, "save_file", "Salvar Projeto"},
        {&SidebarUI::load_proj_btn, Qt::Key_O, Qt::ControlModifier, "open_file", "Abrir Projeto"},
        {&SidebarUI::export_png, Qt::Key_P, Qt::ControlModifier, "save_file", "Exportar PNG"},
        {&SidebarUI::export_pdf, Qt::Key_E, Qt::ControlModifier, "save_file", "Exportar PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Without this the records would pile up and the second case would count four dialogs
        // instead of two.
        dialogs.shown.clear();
        QTest::mouseClick(side().*c.button, Qt::LeftButton);
        // The keys are sent to the expression entry, so the shortcuts have to work with a text
        // field as the receiver.
        QTest::keyClick(side().expression_entry, c.key, c.mods);
        // One dialog from the click and one from the key. Fewer means a missing binding, more
        // means one that fires twice.
        ASSERT_EQ(dialogs.shown.size(), 2u);
        for (const auto& d : dialogs.shown) {
            EXPECT_EQ(d.kind, c.kind);
            EXPECT_EQ(d.title, c.title);
        }
    }
    EXPECT_EQ(window->current_frame->last_saved_file, "") << "every dialog was cancelled";
}

TEST_F(FileTab, BackButtonRebuildsWithInitialValues) {
    open();
    // Valid until the back button is clicked. The checks after the click go through side() again
    // instead of using this pointer.
    SidebarUI* before = &side();
    before->title_entry->setText(QStringLiteral("perdido"));
    before->dark_mode->setChecked(true);
    window->current_frame->last_saved_file = "/tmp/algum.kvr";
    QTest::mouseClick(before->back_btn, Qt::LeftButton);
    // Several rounds give work queued by the click, and work queued by that in turn, the chance to
    // run before the sidebar is read again.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_NE(window->sidebar, nullptr);
    EXPECT_EQ(side().title_entry->text(), "");
    EXPECT_FALSE(side().dark_mode->isChecked());
    EXPECT_EQ(window->current_frame->last_saved_file, "");
}
