// The mosaic section of the "Gráfico" tab: toggling, the graph-type pick and the initial texts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "ui/panel/sidebar_ui.h"

using namespace kovra;

namespace {

// The two captions differ in the arrow alone, which is how the header shows its state.
const QString CLOSED = QStringLiteral("▶  Mosaico de Gráficos  (Ctrl+M)");
const QString OPEN = QStringLiteral("▼  Mosaico de Gráficos  (Ctrl+M)");

// The panel has no parent, so the returned pointer owns it. It is shown because the tests send it
// mouse clicks and key presses.
std::unique_ptr<SidebarUI> make_panel(const char* mode) {
    auto s = std::make_unique<SidebarUI>(nullptr, mode);
    s->resize(330, 900);
    s->show();
    return s;
}

// Picks `entry` of the combo box with the arrow keys, as a user does.
void pick(QComboBox* box, const QString& entry) {
    // findText returns -1 for an unknown entry. The assertion then leaves this helper, not the
    // calling test, which carries on with the failure recorded.
    const int target = box->findText(entry);
    ASSERT_GE(target, 0) << entry.toStdString();
    // The list is walked one key press at a time, so entries between the current one and the
    // target are selected on the way. What a test sees afterwards is the state left by the last
    // step.
    box->setFocus();
    while (box->currentIndex() < target) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > target) QTest::keyClick(box, Qt::Key_Up);
    ASSERT_EQ(box->currentText(), entry);
}

// isHidden reports whether the container itself was hidden, whereas isVisible would also turn
// false when a parent is not on screen.
bool section_open(const SidebarUI& s) { return !s._mosaic_container->isHidden(); }

}  // namespace

TEST(MosaicSection, ClosedAtStartWithItsControls) {
    for (const char* mode : {"theoretical", "experimental"}) {
        SCOPED_TRACE(mode);
        auto s = make_panel(mode);
        // The flag, the container and the caption express one state, so the tests check them
        // together.
        EXPECT_FALSE(s->_mosaic_expanded);
        ASSERT_NE(s->_mosaic_container, nullptr);
        EXPECT_FALSE(section_open(*s));
        EXPECT_TRUE(s->_tab_graph->isAncestorOf(s->_mosaic_container));
        EXPECT_EQ(s->_mosaic_toggle_lbl->text(), CLOSED);

        // Both count boxes offer "1" to "6" and start at "2". The other tests rely on that
        // starting value to notice a change.
        for (QComboBox* counts : {s->mosaic_rows, s->mosaic_cols}) {
            ASSERT_NE(counts, nullptr);
            EXPECT_TRUE(counts->isEditable());
            ASSERT_EQ(counts->count(), 6);
            EXPECT_EQ(counts->itemText(0), "1");
            EXPECT_EQ(counts->itemText(5), "6");
            EXPECT_EQ(text(counts), "2");
        }
        // The reader ends a text box's content with a line break, so an empty box reads as a
        // single "\n".
        EXPECT_EQ(text(s->mosaic_titles), "\n");
        EXPECT_EQ(text(s->mosaic_params), "\n");
        EXPECT_EQ(s->mosaic_expressions->height(), 130);
        EXPECT_EQ(s->mosaic_expressions->lineWrapMode(), QPlainTextEdit::NoWrap);  // one panel per visible line
        EXPECT_FALSE(s->mosaic_share_x->isChecked());
        EXPECT_FALSE(s->mosaic_share_y->isChecked());
        EXPECT_EQ(s->mosaic_share_x->text(), "Compartilhar Eixo X");
        EXPECT_EQ(s->mosaic_share_y->text(), "Compartilhar Eixo Y");
        EXPECT_EQ(text(s->mosaic_xmin), "-10");
        EXPECT_EQ(text(s->mosaic_xmax), "10");
        EXPECT_EQ(s->mosaic_xmin->placeholderText(), "Xmin");
        EXPECT_EQ(s->mosaic_button->text(), "▶  GERAR  (Ctrl+M)");
        EXPECT_EQ(s->mosaic_clear_btn->text(), "🗑 Limpar");
        EXPECT_EQ(s->mosaic_button->height(), 36);
    }
}

TEST(MosaicSection, InitialPanelsPerEnvironment) {
    auto theo = make_panel("theoretical");
    // Each line describes one panel as type, expression and title: "2D:sin(x)|Seno" is a 2D plot
    // of sin(x) titled Seno. The comparison includes the final line break added by the reader.
    EXPECT_EQ(text(theo->mosaic_expressions),
              "2D:sin(x)|Seno\n2D:cos(x)|Cosseno\nContourf:sin(x)*cos(y)|Calor 2D\n"
              "3D Superfície:sin(sqrt(x**2+y**2))|Superfície 3D\n");
    auto exp = make_panel("experimental");
    // The experimental text consists of lines starting with "#" that explain the format, with no
    // ready-made panels.
    EXPECT_EQ(text(exp->mosaic_expressions),
              "# Modo experimental: use o formato\n# col_y|Título\n"
              "# ou deixe vazio para usar a coluna Y selecionada\n");
}

TEST(MosaicSection, HeaderClicksToggle) {
    auto s = make_panel("theoretical");
    QTest::mouseClick(s->_mosaic_toggle_lbl, Qt::LeftButton);
    // Being open also shows that one click did not toggle twice, since a second toggle would have
    // closed the section again.
    EXPECT_TRUE(s->_mosaic_expanded);
    EXPECT_TRUE(section_open(*s));
    EXPECT_EQ(s->_mosaic_toggle_lbl->text(), OPEN);
    // A click on the bar itself, away from the title.
    QTest::mouseClick(s->_mosaic_header, Qt::LeftButton, {}, QPoint(s->_mosaic_header->width() - 3, 3));
    EXPECT_FALSE(s->_mosaic_expanded);
    EXPECT_FALSE(section_open(*s));
    EXPECT_EQ(s->_mosaic_toggle_lbl->text(), CLOSED);
    // Right button does nothing.
    QTest::mouseClick(s->_mosaic_toggle_lbl, Qt::RightButton);
    // The section was closed just before, so a right click that toggled would show up here as
    // open.
    EXPECT_FALSE(s->_mosaic_expanded);
    // The shortcut path.
    s->_toggle_mosaic();
    EXPECT_TRUE(section_open(*s));
}

TEST(MosaicSection, PickingMosaicEntriesOpensAndPresets) {
    auto s = make_panel("theoretical");
    // The sign between the numbers is the multiplication sign U+00D7, not the letter x. findText
    // needs the exact text.
    pick(s->graph_type, QString::fromUtf8("Mosaico 3\u00d74"));
    EXPECT_TRUE(s->_mosaic_expanded);
    EXPECT_EQ(s->_mosaic_toggle_lbl->text(), OPEN);
    EXPECT_EQ(text(s->mosaic_rows), "3");
    EXPECT_EQ(text(s->mosaic_cols), "4");

    // The section is already open for this second pick and has to stay so: picking a mosaic entry
    // opens, it does not toggle.
    pick(s->graph_type, QString::fromUtf8("Mosaico 1\u00d72"));
    EXPECT_TRUE(s->_mosaic_expanded);
    EXPECT_EQ(text(s->mosaic_rows), "1");
    EXPECT_EQ(text(s->mosaic_cols), "2");
}

TEST(MosaicSection, PlainTypesAndSeparatorChangeNothing) {
    auto s = make_panel("theoretical");
    // Five differs from the initial 2, so a handler that reset or overwrote the rows would be
    // caught.
    s->mosaic_rows->setCurrentText("5");
    // pick() passes through the entries in between, and a mosaic entry on the way would open the
    // section. The chosen entries therefore have to be reachable without crossing one.
    for (const char* entry : {"── Mosaico ──────────", "Imshow", "2D"}) {
        SCOPED_TRACE(entry);
        pick(s->graph_type, QString::fromUtf8(entry));
        EXPECT_FALSE(s->_mosaic_expanded);
        EXPECT_EQ(text(s->mosaic_rows), "5");
        EXPECT_EQ(text(s->mosaic_cols), "2");
    }
}

TEST(MosaicSection, SettingGraphTypeFromCodeDoesNotOpen) {
    auto s = make_panel("theoretical");
    s->graph_type->setCurrentText(QString::fromUtf8("Mosaico 2\u00d73"));
    EXPECT_FALSE(s->_mosaic_expanded);
    EXPECT_EQ(text(s->mosaic_rows), "2");
    // The telling check. Applying "2×3" would turn the columns into 3, while the rows would read 2
    // either way.
    EXPECT_EQ(text(s->mosaic_cols), "2");
}

TEST(MosaicSection, MalformedMosaicTextKeepsCounts) {
    auto s = make_panel("theoretical");
    // The cases lack both numbers, the second number with and without the sign, or the first
    // number, and the last has one number too many. Taking the leading part of "2×3×4" would show
    // as 3 columns.
    for (const char* picked : {"Mosaico", "Mosaico 3", "Mosaico 3×", "Mosaico ×4", "Mosaico 2×3×4"}) {
        SCOPED_TRACE(picked);
        // The handler is called directly, so texts that are no entries of the combo box can be
        // tried.
        s->_on_graph_type_changed(QString::fromUtf8(picked));
        EXPECT_TRUE(s->_mosaic_expanded);  // opening comes first
        EXPECT_EQ(text(s->mosaic_rows), "2");
        EXPECT_EQ(text(s->mosaic_cols), "2");
    }
}
