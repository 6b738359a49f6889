// The "Estilo" tab of the control panel: controls per environment, initial values and the palette.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include <cmath>
#include <memory>

#include "ui/panel/sidebar_ui.h"
#include "ui/panel/vocabularies_style.h"

using namespace kovra;

namespace {

// Each test builds and owns its own panel, so no control state passes from one test to the next.
std::unique_ptr<SidebarUI> make_panel(const char* mode) { return std::make_unique<SidebarUI>(nullptr, mode); }

// Section titles in the order findChildren returns them, so comparing the vector checks sequence
// as well as wording. The labels may hold rich text, hence the pass through QTextDocumentFragment,
// which strips the markup and leaves only what the user reads.
std::vector<QString> headers(const QWidget* page) {
    std::vector<QString> out;
    for (auto* label : page->findChildren<QLabel*>(QStringLiteral("sectionHeaderText")))
        out.push_back(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    return out;
}

}  // namespace

TEST(StyleTab, SectionsPerEnvironment) {
    const std::vector<QString> theoretical = {
        "🏷  Títulos e Rótulos", "✒  Fonte e Linha",        "🎨  Cores das Curvas 2D",    "∂  Derivada Teórica",
        "🌈  Mapa de Cores (Colormap)", "🖥  Opções Visuais", "📊  Visibilidade dos Eixos", "📋  Legenda"};
    // The experimental tab is described as the theoretical one less a single section: index 3 of
    // the eight is "Derivada Teórica", which leaves seven headers in the same order.
    std::vector<QString> experimental = theoretical;
    experimental.erase(experimental.begin() + 3);

    auto theo = make_panel("theoretical");
    EXPECT_EQ(headers(theo->_tab_style), theoretical);
    ASSERT_NE(theo->show_derivative_theo, nullptr);
    EXPECT_EQ(theo->show_derivative_theo->text(), "Mostrar d/dx no eixo secundário (Y2)");
    EXPECT_FALSE(theo->show_derivative_theo->isChecked());

    auto exp = make_panel("experimental");
    EXPECT_EQ(headers(exp->_tab_style), experimental);
    // The derivative checkbox is not built in this environment and its pointer stays null, so code
    // shared by both environments has to test it before use.
    EXPECT_EQ(exp->show_derivative_theo, nullptr);
}

TEST(StyleTab, InitialValuesInBothEnvironments) {
    for (const char* mode : {"theoretical", "experimental"}) {
        SCOPED_TRACE(mode);
        auto s = make_panel(mode);
        // Placeholders are hints, not content: every entry must start with empty text and still
        // show its hint. The ancestor check further down also ties each entry to the style tab
        // rather than to another page.
        const struct {
            Entry* entry;
            const char* placeholder;
        } entries[] = {{s->title_entry, "Título"},
                       {s->xlabel_entry, "Rótulo X"},
                       {s->ylabel_entry, "Rótulo Y"},
                       {s->zlabel_entry, "Rótulo Z"},
                       {s->curve_colors_entry, "blue, red, green …"}};
        for (const auto& e : entries) {
            ASSERT_NE(e.entry, nullptr);
            EXPECT_TRUE(e.entry->text().isEmpty());
            EXPECT_EQ(e.entry->placeholderText(), e.placeholder);
            EXPECT_TRUE(s->_tab_style->isAncestorOf(e.entry));
        }
        EXPECT_TRUE(s->curve_colors_entry->font().fixedPitch());

        // The line width row runs from 0.5 in 31 steps over a span of 7.5, so 2.0 falls between
        // two positions: (2.0 - 0.5) * 31 / 7.5 = 6.2, and the nearest is step 6. The slider then
        // holds about 1.952, which the label rounds to "2.0 px". That is why the label and the
        // held value are checked separately.
        const struct {
            SliderRow* row;
            const char* label;
            double value;
        } sliders[] = {{s->font_size_slider, "14 pt", 14.0},
                       {s->linewidth_slider, "2.0 px", 0.5 + 6 * 7.5 / 31},  // no position at 2.0
                       {s->legend_fontsize_slider, "10 pt", 10.0}};
        for (const auto& r : sliders) {
            ASSERT_NE(r.row, nullptr);
            EXPECT_EQ(r.row->value_label()->text(), r.label);
            EXPECT_NEAR(r.row->value(), r.value, 1e-12);
        }
        // The step counts decide which values a slider can hold, so changing one also moves the
        // values restored from saved projects.
        EXPECT_EQ(s->font_size_slider->steps(), 28);
        EXPECT_EQ(s->linewidth_slider->steps(), 31);
        EXPECT_EQ(s->legend_fontsize_slider->steps(), 22);

        const struct {
            QCheckBox* box;
            const char* text;
            bool ticked;
        } checks[] = {{s->dark_mode, "Modo Escuro", false},
                      {s->show_grid, "Mostrar Grade", false},
                      {s->box_style, "Borda Completa (Box Style)", false},
                      {s->show_colorbar, "Barra de Cores (Colorbar)", true},
                      {s->show_x_labels, "Mostrar números do Eixo X", true},
                      {s->show_y_labels, "Mostrar números do Eixo Y", true},
                      {s->show_z_labels, "Mostrar números do Eixo Z (3D)", true},
                      {s->show_legend, "Mostrar Legenda", true},
                      {s->legend_frame_cb, "Exibir borda (frame)", true},
                      {s->legend_shadow_cb, "Sombra", false}};
        for (const auto& c : checks) {
            ASSERT_NE(c.box, nullptr);
            EXPECT_EQ(c.box->text(), c.text);
            // The caption is added to the message because all ten boxes fail on this same line.
            EXPECT_EQ(c.box->isChecked(), c.ticked) << c.text;
        }

        ASSERT_NE(s->cmap_selector, nullptr);
        // An assertion rather than an expectation, since the loop below indexes CMAPS with
        // positions taken from the combo box.
        ASSERT_EQ(s->cmap_selector->count(), int(CMAPS.size()));
        for (int i = 0; i < s->cmap_selector->count(); ++i)
            EXPECT_EQ(s->cmap_selector->itemText(i).toStdString(), CMAPS[std::size_t(i)]);
        EXPECT_EQ(text(s->cmap_selector), "viridis");
        // The loop compares the combo box with CMAPS itself and would follow any reordering of
        // that list. This literal pins one position independently of it.
        EXPECT_EQ(s->cmap_selector->itemText(19), "cubehelix");

        ASSERT_NE(s->legend_position, nullptr);
        // Eleven entries put the last one at index 10, which is checked below.
        ASSERT_EQ(s->legend_position->count(), 11);
        EXPECT_EQ(text(s->legend_position), "best");
        EXPECT_EQ(s->legend_position->itemText(10), "center");
    }
}

TEST(StyleTab, PaletteGridHasFortyButtonsInFiveRows) {
    auto s = make_panel("theoretical");
    // The loop below reads 40 buttons by index, so a shorter vector has to stop the test here.
    ASSERT_EQ(s->_palette_buttons.size(), 40u);
    EXPECT_EQ(s->_palette_buttons.front()->property("paletteColor").toString(), "#2980b9");
    EXPECT_EQ(s->_palette_buttons.back()->property("paletteColor").toString(), "peru");
    // The tab may hold several grid layouts. The palette's is the one that knows the first swatch,
    // as indexOf() gives -1 for a widget that a layout does not contain.
    const QGridLayout* grid = nullptr;
    for (auto* g : s->_tab_style->findChildren<QGridLayout*>())
        if (g->indexOf(s->_palette_buttons.front()) >= 0) grid = g;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(grid->columnCount(), 8);
    for (std::size_t i = 0; i < 40; ++i) {
        QPushButton* b = s->_palette_buttons[i];
        EXPECT_EQ(b->property("paletteColor").toString().toStdString(), PALETTE_COLORS[i]);
        EXPECT_EQ(b->size(), QSize(22, 22));
        EXPECT_TRUE(b->text().isEmpty());
        // Buttons fill the grid row by row, eight to a row: button 13 belongs in row 1, column 5,
        // and button 39 in row 4, column 7. The starting -1 matches no cell.
        int row = -1, col = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(b), &row, &col, &rs, &cs);
        EXPECT_EQ(row, int(i) / 8);
        EXPECT_EQ(col, int(i) % 8);
    }
}

TEST(StyleTab, ClickingSwatchesAppendsColours) {
    auto s = make_panel("experimental");
    s->show();
    // Looks a swatch up by its "paletteColor" property, since the buttons carry no text. Gives
    // null for a colour that is not in the palette.
    const auto swatch = [&](const char* name) -> QPushButton* {
        for (auto* b : s->_palette_buttons)
            if (b->property("paletteColor").toString() == name) return b;
        return nullptr;
    };
    ASSERT_NE(swatch("black"), nullptr);
    QTest::mouseClick(swatch("black"), Qt::LeftButton);
    QTest::mouseClick(swatch("white"), Qt::LeftButton);
    EXPECT_EQ(s->curve_colors_entry->text(), "black, white");

    // The blanks after the comma are trimmed, and the comma already there serves as the separator,
    // so the new colour follows it directly.
    s->curve_colors_entry->setText("crimson,   ");
    QTest::mouseClick(swatch("navy"), Qt::LeftButton);
    EXPECT_EQ(s->curve_colors_entry->text(), "crimson,navy");
}

TEST(StyleTab, AppendColorJoinsWithCommaAndBlank) {
    // Outer blanks are dropped first. If nothing remains, the colour stands alone; if the rest
    // ends in a comma, the colour is joined without a blank; otherwise ", " goes between. Blanks
    // inside the list stay, so "red, green,  " becomes "red, green,navy".
    const struct {
        const char* before;
        const char* color;
        const char* after;
    } cases[] = {
        {"", "#2980b9", "#2980b9"},
        {"   ", "#2980b9", "#2980b9"},
        {"#2980b9", "#e74c3c", "#2980b9, #e74c3c"},
        {"  red  ", "gold", "red, gold"},
        {"red,", "navy", "red,navy"},
        {"red, green,  ", "navy", "red, green,navy"},
    };
    // One panel serves all the cases because setText() replaces the whole entry before each call.
    auto s = make_panel("theoretical");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        s->curve_colors_entry->setText(c.before);
        s->_append_color(c.color);
        EXPECT_EQ(s->curve_colors_entry->text(), c.after);
    }
}
