// The control panel in both environments: which controls exist and their initial values.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocumentFragment>

#include <algorithm>
#include <memory>

#include "core/error.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/style/theme.h"
#include "ui/panel/vocabularies.h"

using namespace kovra;

namespace {

// The panel has no parent and is never shown here, so the sizes checked in these tests must hold
// without a show.
std::unique_ptr<SidebarUI> make_panel(const char* mode) { return std::make_unique<SidebarUI>(nullptr, mode); }

// Keeps the tab order, so comparing the result checks position as well as wording.
std::vector<QString> tab_titles(const SidebarUI& s) {
    std::vector<QString> out;
    for (int i = 0; i < s.tabs->count(); ++i) out.push_back(s.tabs->tabText(i));
    return out;
}

// What a rich-text caption reads as.
QString plain(const QLabel* label) { return QTextDocumentFragment::fromHtml(label->text()).toPlainText(); }

// Accepts null for either argument and answers false. A missing control therefore fails a positive
// check but passes a negative one. The page counts as inside itself, which isAncestorOf alone
// would deny.
bool is_inside(const QWidget* w, const QWidget* page) {
    return w && page && (w == page || page->isAncestorOf(w));
}

}  // namespace

TEST(SidebarUI, FrameOfBothEnvironments) {
    struct Case {
        const char* mode;
        std::vector<QString> tabs;
        QString badge;
        const char* badge_color;
    };
    // The experimental environment adds its extra tab at the end, so the first four keep their
    // indices in both. Code that addresses a tab by number depends on this.
    const Case cases[] = {
        {"theoretical", {"Gráfico", "Estilo", "Avançado", "Arquivo"}, "📐  Física Teórica", _GREEN},
        {"experimental", {"Gráfico", "Estilo", "Avançado", "Arquivo", "Análise"}, "🔬  Física Experimental", _PURPLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto s = make_panel(c.mode);
        EXPECT_EQ(s->mode, c.mode);
        EXPECT_FALSE(s->_mosaic_expanded);
        EXPECT_EQ(s->width(), 330);
        EXPECT_EQ(s->tabs->width(), 318);
        EXPECT_EQ(tab_titles(*s), c.tabs);
        EXPECT_EQ(plain(s->banner_title), "⚛  KOVRA  v5.4");
        // Title and badge are compared as plain text, so their markup may change without breaking
        // the test.
        EXPECT_EQ(plain(s->environment_badge), c.badge);
        // The colour is looked up as text in the style sheet, so it must appear there in the same
        // spelling as the constant.
        EXPECT_TRUE(s->environment_badge->styleSheet().contains(c.badge_color));
        ASSERT_NE(s->plot_button, nullptr);
        EXPECT_EQ(s->plot_button->text(), "▶  GERAR GRÁFICO  (Ctrl+G)");
        EXPECT_EQ(s->plot_button->height(), 48);
        ASSERT_NE(s->overlay_mode, nullptr);
        EXPECT_EQ(s->overlay_mode->text(), "Sobreposição (Ctrl+A = nova curva)");
        EXPECT_FALSE(s->overlay_mode->isChecked());
        // Generate and overlay sit below the tabs, outside them.
        EXPECT_FALSE(s->tabs->isAncestorOf(s->plot_button));
        EXPECT_FALSE(s->tabs->isAncestorOf(s->overlay_mode));
    }
}

TEST(SidebarUI, UnknownEnvironmentIsRefused) {
    // A near miss of a valid name must throw Error instead of falling back to one of the two
    // environments.
    EXPECT_THROW(SidebarUI(nullptr, "teorico"), Error);
}

TEST(SidebarUI, TheoreticalGraphTabInitialValues) {
    auto s = make_panel("theoretical");
    ASSERT_NE(s->graph_type, nullptr);
    // Has to stop the test on a mismatch, because the loop below reads 19 entries by index from
    // both lists.
    ASSERT_EQ(s->graph_type->count(), 19);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(s->graph_type->itemText(i).toStdString(), GRAPH_TYPES[i]);
    // Pins the separator at index 10 and a mosaic entry at 13, on top of the comparison with
    // GRAPH_TYPES, so reordering that table is noticed too.
    EXPECT_EQ(s->graph_type->itemText(10), "── Mosaico ──────────");
    EXPECT_EQ(s->graph_type->itemText(13), QString::fromUtf8("Mosaico 2\u00d72"));
    EXPECT_EQ(text(s->graph_type), "2D");

    ASSERT_NE(s->polar_degrees, nullptr);
    EXPECT_EQ(s->polar_degrees->text(), "Polar em graus (0–360°)");
    // The fallback is true while the box is expected to be off. A false result thus proves that
    // the state came from the control and not from the fallback.
    EXPECT_FALSE(checked(s->polar_degrees, true));

    ASSERT_NE(s->expression_entry, nullptr);
    EXPECT_EQ(text(s->expression_entry), "sin(x)");
    EXPECT_EQ(s->expression_entry->placeholderText(), "sin(x); cos(x)");
    EXPECT_TRUE(s->expression_entry->font().fixedPitch());

    ASSERT_NE(s->params_box, nullptr);
    EXPECT_EQ(text(s->params_box), "BOX=\n");  // a text box's text ends with a line break
    EXPECT_EQ(s->params_box->height(), 90);
    EXPECT_TRUE(is_inside(s->params_box, s->_tab_graph));

    ASSERT_NE(s->theo_calc_integral_btn, nullptr);
    EXPECT_EQ(s->theo_calc_integral_btn->text(), "∫  Integral Teórica");
    EXPECT_EQ(s->theo_calc_integral_btn->height(), 32);

    // A control that does not belong to the environment is left as a null pointer, which is what
    // the readers and the callers test for.
    EXPECT_EQ(s->apply_limits_exp, nullptr);
}

TEST(SidebarUI, ExperimentalLacksTheoreticalControls) {
    // The counterpart of the previous test: the theoretical controls are null here, and the
    // clipping checkbox exists.
    auto s = make_panel("experimental");
    EXPECT_EQ(s->graph_type, nullptr);
    EXPECT_EQ(s->polar_degrees, nullptr);
    EXPECT_EQ(s->expression_entry, nullptr);
    EXPECT_EQ(s->theo_calc_integral_btn, nullptr);
    // The parameters box belongs to the Análise tab here, never to the Graph tab.
    EXPECT_FALSE(is_inside(s->params_box, s->_tab_graph));
    // The box may be absent in this environment. Its place is checked just when it exists, because
    // is_inside would answer false for null.
    if (s->params_box) { EXPECT_TRUE(is_inside(s->params_box, s->_tab_analysis)); }
    ASSERT_NE(s->apply_limits_exp, nullptr);
    EXPECT_EQ(s->apply_limits_exp->text(), "Recortar dados ao intervalo X");
    EXPECT_FALSE(s->apply_limits_exp->isChecked());
    EXPECT_TRUE(is_inside(s->apply_limits_exp, s->_tab_graph));
}

TEST(SidebarUI, SharedGraphTabControls) {
    for (const char* mode : {"theoretical", "experimental"}) {
        SCOPED_TRACE(mode);
        auto s = make_panel(mode);
        // Holds raw pointers into the panel of this round, so the table has to be rebuilt for each
        // mode.
        const struct {
            Entry* entry;
            const char* text;
            const char* placeholder;
        } ranges[] = {{s->xmin, "-10", "Xmin"}, {s->xmax, "10", "Xmax"}, {s->ymin, "-10", "Ymin"}, {s->ymax, "10", "Ymax"}};
        for (const auto& r : ranges) {
            // Stops before the reads below dereference a missing entry.
            ASSERT_NE(r.entry, nullptr);
            // Text and placeholder are separate: the entry starts with a real value, and the
            // placeholder is what remains to be drawn once it is emptied.
            EXPECT_EQ(text(r.entry), r.text);
            EXPECT_EQ(r.entry->placeholderText(), r.placeholder);
            EXPECT_EQ(r.entry->width(), 90);
            EXPECT_TRUE(is_inside(r.entry, s->_tab_graph));
        }
        ASSERT_NE(s->fix_axis_window, nullptr);
        EXPECT_EQ(s->fix_axis_window->text(), "Fixar janela dos eixos");
        EXPECT_FALSE(s->fix_axis_window->isChecked());
        ASSERT_NE(s->add_textbox_btn, nullptr);
        ASSERT_NE(s->add_arrow_btn, nullptr);
        EXPECT_EQ(s->add_textbox_btn->text(), "+ Texto  (Ctrl+T)");
        EXPECT_EQ(s->add_arrow_btn->text(), "↗ Seta  (Ctrl+R)");
        // The two annotation buttons are told apart by colour, the accent for text and purple for
        // arrows.
        EXPECT_TRUE(s->add_textbox_btn->styleSheet().contains(_ACCENT));
        EXPECT_TRUE(s->add_arrow_btn->styleSheet().contains(_PURPLE));
    }
}

TEST(SidebarUI, SectionHeadersOfTheGraphTab) {
    // Limits the search to the Graph tab, so captions of the other tabs cannot slip into the list.
    const auto headers = [](const SidebarUI& s) {
        std::vector<QString> out;
        for (auto* label : s._tab_graph->findChildren<QLabel*>(QStringLiteral("sectionHeaderText")))
            out.push_back(plain(label));
        return out;
    };
    auto theo = make_panel("theoretical");
    // Compares the whole list, so an extra, missing or reordered section fails.
    EXPECT_EQ(headers(*theo), (std::vector<QString>{"📐  Tipo e Expressão", "📏  Intervalo dos Eixos",
                                                    "✏️  Anotações no Gráfico"}));
    auto exp = make_panel("experimental");
    // For the experimental panel two captions are counted, none of the first and exactly one of
    // the second. Its other sections are left open.
    const auto exp_headers = headers(*exp);
    EXPECT_EQ(std::count(exp_headers.begin(), exp_headers.end(), QString("📐  Tipo e Expressão")), 0);
    EXPECT_EQ(std::count(exp_headers.begin(), exp_headers.end(), QString("📏  Intervalo dos Eixos")), 1);
}

TEST(SidebarUI, EmptiedEntryShowsPlaceholderAndReadsEmpty) {
    auto s = make_panel("theoretical");
    // The entry starts at "-10", so an empty reading afterwards is the effect of clear().
    s->xmin->clear();
    EXPECT_EQ(text(s->xmin), "");
    EXPECT_EQ(s->xmin->placeholderText(), "Xmin");
    EXPECT_TRUE(s->xmin->text().isEmpty());  // the placeholder is drawn, never returned
}

TEST(SidebarUI, ReadersFallBackForAbsentControls) {
    // The casts choose the overload, since a bare nullptr would fit several versions of text().
    // With no control to read, the fallback comes back unchanged.
    EXPECT_EQ(text(static_cast<const QLineEdit*>(nullptr), "fb"), "fb");
    EXPECT_EQ(text(static_cast<const QComboBox*>(nullptr), "2D"), "2D");
    // Without a second argument the fallback is the empty string, so there is not even the line
    // break that an existing, empty text box would give.
    EXPECT_EQ(text(static_cast<const TextBox*>(nullptr)), "");
    EXPECT_TRUE(checked(nullptr, true));
    // The default fallback of checked() is false, so an absent checkbox counts as off unless the
    // caller says otherwise.
    EXPECT_FALSE(checked(nullptr));
    EXPECT_DOUBLE_EQ(value(nullptr, 0.85), 0.85);
}

TEST(SidebarUI, GraphTabCaptionsAndHelpTexts) {
    auto s = make_panel("theoretical");
    std::vector<QString> labels;
    // Takes the texts as stored, without reducing markup, and includes labels that are currently
    // hidden, since findChildren ignores visibility.
    for (const QLabel* l : s->_tab_graph->findChildren<QLabel*>()) labels.push_back(l->text());
    // Matches whole texts. A help text with a different line break or indentation counts as
    // missing, even if its words are the same.
    const auto has = [&](const QString& t) { return std::find(labels.begin(), labels.end(), t) != labels.end(); };
    for (const char* t : {
             "Tipo de Gráfico:", "Parâmetros e Variáveis:", "X:", "Y:",
             "Expressão  (';' = múltiplas curvas  |  mosaic() = grade):",
             "  mosaic(L, C, expr1|Titulo, tipo:expr2, expr3|T|params, ...)\n"
             "  Ex: mosaic(2,2, sin(x)|Seno, cos(x), Contourf:sin(x)*cos(y), Polar:1+cos(x))",
             "sigma=9\nA=sigma**2\nb=x*A  (usa variável x)\nBOX=Texto no gráfico",
             "Texto: duplo-clique p/ editar | arrastar p/ mover\nSeta : Clique 1=origem  Clique 2=destino\n"
             "       arrastar p/ mover | duplo-clique p/ editar"})
        EXPECT_TRUE(has(QString::fromUtf8(t))) << t;
}

TEST(SidebarUI, ButtonColoursAndHoverColours) {
    auto s = make_panel("theoretical");
    // The hover colours are written out here, so changing one in the panel requires changing this
    // table as well.
    const struct {
        QPushButton* button;
        const char* color;
        const char* hover;
    } cases[] = {{s->plot_button, _GREEN, "#2ecc71"},
                 {s->theo_calc_integral_btn, _PURPLE, "#7d3c98"},
                 {s->add_textbox_btn, _ACCENT, "#2471a3"},
                 {s->add_arrow_btn, _PURPLE, "#7d3c98"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        const QString css = c.button->styleSheet();
        // Searches for the exact fragment, including the blank after the colon and the semicolon.
        // Reformatting the style sheet breaks this check even when the colour stays the same.
        EXPECT_TRUE(css.contains(QStringLiteral("background-color: %1;").arg(QLatin1String(c.color))));
        // The hover rule must hold the background colour alone, because the closing brace follows
        // it directly in the searched text.
        EXPECT_TRUE(css.contains(QStringLiteral(":hover { background-color: %1; }").arg(QLatin1String(c.hover))));
    }
    // The corner radius differs by button: 8px on the large plot button, 6px on the smaller
    // annotation button.
    EXPECT_TRUE(s->plot_button->styleSheet().contains("border-radius: 8px"));
    EXPECT_TRUE(s->add_textbox_btn->styleSheet().contains("border-radius: 6px"));
    EXPECT_EQ(s->add_textbox_btn->height(), 34);
}
