// The experimental panel: the data sections of the Graph tab and the Análise tab with its
// sub-tabs, menus and initial values; none of it exists in the theoretical environment.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextDocumentFragment>

#include <memory>

#include "ui/panel/sidebar_ui.h"
#include "ui/style/theme.h"
#include "ui/scripted_dialogs.h"

using namespace kovra;

namespace {

// Builds the panel for one environment and compares its data sections and analysis tab with the
// texts, sizes, colours and starting values they must have. Small helpers turn menus, section
// headers and loose labels into plain strings, so that whole lists can be compared at once. Most
// tests just read a fresh panel; a few move a slider or press the colour button with scripted
// dialogs in place. The last one checks that the theoretical panel leaves these pointers null.
std::unique_ptr<SidebarUI> make_panel(const char* mode) { return std::make_unique<SidebarUI>(nullptr, mode); }

// A missing widget or page gives false instead of a crash, so callers can pass the panel's
// pointers without testing them first.
bool is_inside(const QWidget* w, const QWidget* page) { return w && page && page->isAncestorOf(w); }

std::vector<QString> options(const QComboBox* box) {
    std::vector<QString> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i));
    return out;
}

std::vector<QString> headers(const QWidget* page) {
    std::vector<QString> out;
    for (auto* label : page->findChildren<QLabel*>(QStringLiteral("sectionHeaderText")))
        out.push_back(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    return out;
}

// For captions that the tests reach through no pointer of the panel: searches the labels at any
// depth of the page for exactly this text.
bool has_label(const QWidget* page, const QString& text) {
    for (auto* label : page->findChildren<QLabel*>())
        if (label->text() == text) return true;
    return false;
}

}  // namespace

TEST(ExpGraphTab, DataSectionsStandAboveTheAxisRange) {
    auto s = make_panel("experimental");
    const std::vector<QString> expected = {"📂  Arquivo de Dados",     "🗂  Colunas",
                                           "🎨  Formato da Curva",      "⚡  Cálculos Rápidos",
                                           "📏  Intervalo dos Eixos",   "✏️  Anotações no Gráfico"};
    auto got = headers(s->_tab_graph);
    // Cuts the list to the six headers under test, so further sections below them do not matter.
    // With fewer than six the list keeps its size and the comparison fails.
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected);

    EXPECT_EQ(s->file_label->text(), "Nenhum arquivo carregado");
    EXPECT_EQ(s->load_data_btn->text(), "📂  Abrir Arquivo de Dados");
    // The colour is looked for as text in the style sheet, so this checks what the button asks for
    // and not what is painted.
    EXPECT_TRUE(s->load_data_btn->styleSheet().contains(_ACCENT));
    for (QComboBox* column : {s->col_x_selector, s->col_y_selector}) {
        EXPECT_EQ(options(column), std::vector<QString>{"--"});
        EXPECT_EQ(column->currentText(), "--");
        EXPECT_EQ(column->width(), 120);
    }
    EXPECT_EQ(s->legend_label->text(), "Dados");
    EXPECT_EQ(s->legend_label->placeholderText(), "Ex: Amostra 1");
    EXPECT_EQ(s->exp_color_entry->text(), "");
    EXPECT_EQ(s->exp_color_entry->placeholderText(), "auto (paleta)");
    EXPECT_EQ(s->exp_color_entry->width(), 170);
    EXPECT_EQ(s->exp_color_btn->text(), "🎨");
    EXPECT_EQ(s->exp_color_btn->size(), QSize(40, 30));
    EXPECT_EQ(s->exp_marker_size->value(), 6.0);
    EXPECT_EQ(s->exp_marker_size->value_label()->text(), "6 pt");
    // 25 lies beyond the upper end and is held at 20, and the label shows the held value, not the
    // one asked for.
    s->exp_marker_size->set_value(25);
    EXPECT_EQ(s->exp_marker_size->value_label()->text(), "20 pt");
    // The size moves in whole points, so 2.4 settles on 2.
    s->exp_marker_size->set_value(2.4);
    EXPECT_EQ(s->exp_marker_size->value(), 2.0);
    EXPECT_EQ(s->calc_integral_btn->text(), "∫  Calcular Área Total");
    EXPECT_EQ(s->calc_integral_btn->height(), 32);
    // The list type is spelled out because the widgets have different classes, from which no
    // common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{s->file_label, s->col_x_selector, s->legend_label,
                                                      s->exp_line_style, s->exp_marker, s->calc_integral_btn})
        EXPECT_TRUE(is_inside(w, s->_tab_graph));
}

TEST(ExpGraphTab, CurveFormatMenusKeepTheirBlanksAndSymbols) {
    // The runs of blanks belong to the entries and are compared exactly. They line the symbols up:
    // line styles are padded to 11 characters, as in "Contínua" with 8 + 3, and markers to 9, as
    // in "Cruz" with 4 + 5. "Traço-Ponto" and "Triângulo" fill their width already and take one
    // blank more.
    auto s = make_panel("experimental");
    EXPECT_EQ(options(s->exp_line_style),
              (std::vector<QString>{"Contínua   ────", "Tracejada  ─ ─ ─", "Pontilhada ·····", "Traço-Ponto ─·─·",
                                    "Sem linha (pontos)"}));
    EXPECT_EQ(s->exp_line_style->currentText(), "Contínua   ────");
    EXPECT_EQ(options(s->exp_marker),
              (std::vector<QString>{"Nenhum", "Círculo  ●", "Quadrado ■", "Triângulo ▲", "Triângulo ▼", "Diamante ◆",
                                    "Cruz     +", "X        ✕", "Estrela  ★", "Ponto    •"}));
    EXPECT_EQ(s->exp_marker->currentText(), "Nenhum");
}

TEST(ExpGraphTab, ColourPickerReplacesTheEntryOrKeepsItWhenCancelled) {
    auto s = make_panel("experimental");
    test::ScriptedDialogs dialogs;
    // The panel asks through this pointer, so the scripted object answers in place of a real
    // colour window that would block the test.
    s->dialogs = &dialogs;
    s->exp_color_entry->setText(QStringLiteral("navy"));
    s->exp_color_btn->click();  // cancelled: no answer scripted
    EXPECT_EQ(s->exp_color_entry->text(), "navy");
    dialogs.color_answers.push_back(std::string("#12ab34"));
    s->exp_color_btn->click();
    EXPECT_EQ(s->exp_color_entry->text(), "#12ab34");
    // The cancelled request counts as well: both clicks opened the dialog, and just the second one
    // changed the entry.
    ASSERT_EQ(dialogs.count("color"), 2);
    EXPECT_EQ(dialogs.shown[0].title, "Cor da Curva Experimental");
}

TEST(AnalysisTab, FiveSubTabsWithTheirHeaders) {
    auto s = make_panel("experimental");
    ASSERT_NE(s->analysis_subtabs, nullptr);
    EXPECT_TRUE(is_inside(s->analysis_subtabs, s->_tab_analysis));
    // Pairs each sub-tab's title with its section headers, both in the order in which they stand.
    // Other tests rely on this order when they fetch a page by number, 1 for "Pré-proc" and 4 for
    // "Lote".
    const std::vector<std::pair<QString, std::vector<QString>>> expected = {
        {"Ajuste", {"📈  Ajuste Matemático (Fit)", "🔧  Parâmetros e Anotações"}},
        {"Pré-proc",
         {"⚖  Normalização", "〰  Suavização (Smooth)", "∫  Cálculos sobre o Sinal", "📉  Correção de Baseline"}},
        {"Lente Térmica", {"📊  Média — Lente Térmica", "🔁  Média Intra-Arquivo (ciclos)"}},
        {"Raman", {"🔬  Deconvolução Raman", "✏️  Baseline Manual"}},
        {"Lote", {"🧪  Resultados Complexos (Lote)"}},
    };
    // Fatal, because the loop below asks for five pages and would work on null pages if there were
    // fewer.
    ASSERT_EQ(s->analysis_subtabs->count(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s->analysis_subtabs->tabText(i), expected[std::size_t(i)].first);
        QWidget* page = s->analysis_subtabs->widget(i);
        EXPECT_NE(qobject_cast<QScrollArea*>(page), nullptr) << "each sub-tab scrolls";
        EXPECT_EQ(headers(page), expected[std::size_t(i)].second);
    }
}

TEST(AnalysisTab, FitMenuHasThirtySixEntriesAndSevenSeparatorsOfTwentyFiveCharacters) {
    auto s = make_panel("experimental");
    // The 36 entries include the seven separators, which leaves 29 others. Separators are ordinary
    // items of the list, so they take up an index and can be the current text.
    const std::vector<QString> expected = {
        "Nenhum", "Ajuste Inteligente (IA)", "Automático (Melhor Ajuste)", "── Polinomiais ──────────", "Linear",
        "Quadrático", "Cúbico", "Quártico", "── Exponenciais ─────────", "Exp. Decaimento", "Exp. Crescimento",
        "Duplo Exponencial", "Exp. Esticada (KWW)", "── Gaussianas ───────────", "Gaussiano", "Duplo Gaussiano",
        "Log-Normal", "── Lorentzianas ─────────", "Lorentziano", "Duplo Lorentziano", "Pseudo-Voigt",
        "── Oscilações ───────────", "Senoidal", "Oscilação Amortecida", "── Lente Térmica ────────",
        "Lente Térmica (Shen)", "Lente Térmica + Offset", "Lente Térmica (Shen Completo)",
        "── Especiais ────────────", "Lei de Potência", "Sigmoide", "Tangente Hiperbólica", "Função Erro (Erf)",
        "Fano", "Hill (Cooperatividade)", "Hipérbole (Michaelis)"};
    const auto got = options(s->fit_type);
    EXPECT_EQ(got, expected);
    int separators = 0;
    for (const QString& entry : got) {
        // A separator is known by its two leading dashes; the other entries have no such start and
        // are skipped.
        if (!entry.startsWith(QStringLiteral("──"))) continue;
        ++separators;
        // Length is counted in characters, not bytes. For "Polinomiais" that is 2 dashes, a blank,
        // 11 letters, a blank and 10 dashes: 25. A shorter name takes more dashes at the end.
        EXPECT_EQ(entry.size(), 25) << entry.toStdString();
    }
    EXPECT_EQ(separators, 7);
    EXPECT_EQ(s->fit_type->currentText(), "Nenhum");
    EXPECT_EQ(s->fit_type->width(), 290);
    // The parameter box does not start empty: it holds the BOX= line with a line break after it.
    EXPECT_EQ(s->params_box->text(), "BOX=\n");
    EXPECT_EQ(s->params_box->height(), 70);
}

TEST(AnalysisTab, PreprocessingControls) {
    auto s = make_panel("experimental");
    EXPECT_EQ(options(s->norm_type), (std::vector<QString>{"Nenhuma", "Pico  (÷ Máximo)", "Área  (÷ Integral)",
                                                           "Min-Max  ([0, 1])", "Z-Score  (μ=0, σ=1)"}));
    EXPECT_EQ(s->norm_type->currentText(), "Nenhuma");
    EXPECT_EQ(options(s->baseline_method),
              (std::vector<QString>{"Linear  (ponto a ponto)", "Polinomial Grau 3", "ALS  (Asymmetric Least Squares)",
                                    "Mínimo Local"}));
    EXPECT_EQ(s->baseline_method->currentText(), "Linear  (ponto a ponto)");
    // The number stands in the field itself, not just as a hint, so reading the text of an
    // untouched panel gives 100000.
    EXPECT_EQ(s->baseline_lambda->text(), "100000");
    EXPECT_EQ(s->baseline_lambda->placeholderText(), "100000");
    EXPECT_TRUE(has_label(s->analysis_subtabs->widget(1), "Lambda ALS (padrão: 1e5):"));

    EXPECT_EQ(s->smooth_window->value(), 11.0);
    EXPECT_EQ(s->smooth_window->value_label()->text(), "11 pts");
    // A Savitzky-Golay window must be odd, so the slider runs from 3 to 51 in steps of 2. 12 is
    // (12 - 3) / 2 = 4.5 steps up, rounds to 5 and gives 13; 4.2 is 0.6 steps up and gives 5. 2
    // and 60 are held at the ends.
    for (const auto& [asked, held] : std::vector<std::pair<double, double>>{{12, 13}, {2, 3}, {60, 51}, {4.2, 5}}) {
        s->smooth_window->set_value(asked);
        EXPECT_EQ(s->smooth_window->value(), held) << asked;
    }
    // The area button exists twice, on the graph tab and here, and both must carry the same
    // caption.
    EXPECT_EQ(s->calc_integral_btn_analysis->text(), s->calc_integral_btn->text());
}

TEST(AnalysisTab, CheckBoxesStartAsGiven) {
    auto s = make_panel("experimental");
    // One row per box with its caption and starting state. The boxes that start ticked are the
    // thermal-lens band and the two normalisations, so these act unless the user turns them off.
    const struct {
        QCheckBox* box;
        const char* text;
        bool ticked;
    } cases[] = {
        {s->apply_smooth, "Ativar Savitzky-Golay Filter", false},
        {s->show_derivative, "Mostrar Derivada  d/dx", false},
        {s->show_integral, "Mostrar Integral Acumulada", false},
        {s->apply_baseline, "Ativar Correção de Baseline", false},
        {s->tl_show_std, "Mostrar banda de incerteza (±σ)", true},
        {s->tl_intra_normalize, "Normalizar cada ciclo para [0, 1]", true},
        {s->batch_avg_cycles, "Média das quedas (ciclos do chopper)", false},
        {s->batch_square, "Painel quadrado (proporção 1:1)", false},
        {s->batch_normalize, "Normalizar cada espectro [0,1]", true},
    };
    for (const auto& c : cases) {
        // Fatal, so that a box that was not created ends the test with its caption in the message
        // instead of a null dereference.
        ASSERT_NE(c.box, nullptr) << c.text;
        EXPECT_EQ(c.box->text(), c.text);
        EXPECT_EQ(c.box->isChecked(), c.ticked) << c.text;
    }
}

TEST(AnalysisTab, ButtonsAndStatusLabels) {
    auto s = make_panel("experimental");
    // Gives caption, base colour and height of each button. Colours come from the theme's names,
    // except for the three clearing buttons, which share a grey written out here.
    const struct {
        QPushButton* button;
        const char* text;
        const char* color;
        int height;
    } buttons[] = {
        {s->tl_add_file_btn, "➕  Adicionar Arquivo TL", _TEAL, 32},
        {s->tl_average_btn, "📊  Média e Plotar", _GREEN, 32},
        {s->tl_clear_btn, "🗑  Limpar", "#5d6d7e", 32},
        {s->tl_intra_btn, "🔁  Média Intra-Arquivo (ciclos)", _PURPLE, 34},
        {s->raman_deconv_btn, "🔬  Deconvolver Picos", _PURPLE, 32},
        {s->manual_baseline_btn, "✏️  Modo Marcar", _RED, 32},
        {s->manual_baseline_apply_btn, "✅  Aplicar", _GREEN, 32},
        {s->manual_baseline_clear_btn, "🗑  Limpar Pontos", "#5d6d7e", 28},
        {s->batch_add_btn, "➕  Adicionar Amostra(s)", _ORANGE, 32},
        {s->batch_clear_btn, "🗑  Limpar", "#5d6d7e", 32},
        {s->batch_fit_btn, "📊  Ajustar Lote + Tabela", _GREEN, 34},
        {s->batch_calib_btn, "📈  Gerar Curva de Calibração", _ACCENT, 32},
        {s->batch_spectra_btn, "📑  Empilhar e Comparar Espectros", _PURPLE, 32},
        {s->calc_integral_btn_analysis, "∫  Calcular Área Total", _PURPLE, 32},
    };
    for (const auto& b : buttons) {
        ASSERT_NE(b.button, nullptr) << b.text;
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_TRUE(b.button->styleSheet().contains(b.color)) << b.text;
        EXPECT_EQ(b.button->height(), b.height) << b.text;
    }
    // The clear button's style sheet must name a second grey besides its base colour, and its font
    // stays in normal weight.
    EXPECT_TRUE(s->tl_clear_btn->styleSheet().contains("#717d8a"));
    EXPECT_FALSE(s->tl_clear_btn->font().bold());

    EXPECT_EQ(s->tl_files_label->text(), "0 arquivos carregados");
    EXPECT_EQ(s->manual_baseline_label->text(), "0 pontos marcados");
    EXPECT_EQ(s->batch_files_label->text(), "0 amostra(s) no lote");
    EXPECT_TRUE(s->manual_baseline_label->styleSheet().contains(_ORANGE));
    // This sub-heading and the next are plain labels and not section headers, which is why
    // FiveSubTabsWithTheirHeaders finds a single header on this page.
    EXPECT_TRUE(has_label(s->analysis_subtabs->widget(4), "── Curva de Calibração ──"));
    EXPECT_TRUE(has_label(s->analysis_subtabs->widget(4), "── Comparar Espectros ──"));
}

TEST(AnalysisTab, MenusAndEntriesOfTheToolSubTabs) {
    auto s = make_panel("experimental");
    const std::vector<QString> columns = {"0", "1", "2", "3"};
    // The thermal-lens and batch tools have column menus of their own. They offer numbers counted
    // from 0, and start with 0 for X and 1 for Y, the first two columns of a file.
    for (auto [box, initial] : {std::pair{s->tl_col_x, "0"}, std::pair{s->tl_col_y, "1"},
                                std::pair{s->batch_col_x, "0"}, std::pair{s->batch_col_y, "1"}}) {
        EXPECT_EQ(options(box), columns);
        EXPECT_EQ(box->currentText(), initial);
        EXPECT_EQ(box->width(), 55);
    }
    EXPECT_EQ(options(s->raman_n_peaks), (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(s->raman_n_peaks->currentText(), "2");
    EXPECT_EQ(options(s->raman_peak_type), (std::vector<QString>{"Lorentziano", "Gaussiano", "Pseudo-Voigt"}));
    EXPECT_EQ(s->raman_peak_type->currentText(), "Lorentziano");

    // The placeholder is just a hint: a field showing "auto" still returns an empty text, and that
    // is what the tools receive. Values given as initial are real text. batch_geo_m and
    // batch_geo_M are two different fields, told apart by case alone.
    const struct {
        Entry* entry;
        const char* initial;
        const char* placeholder;
    } entries[] = {
        {s->tl_n_cycles, "", "auto"},          {s->batch_param_keys, "", "θ, tc"},
        {s->batch_param_scale, "", "θ:10"},    {s->batch_beam_radius, "", "ex.: 35e-6"},
        {s->batch_n_cycles, "", "auto"},       {s->batch_geo_m, "1.0", ""},
        {s->batch_geo_M, "", "=m"},            {s->batch_geo_V, "1.5", ""},
        {s->batch_calib_key, "θ", "θ"},        {s->batch_calib_scale, "10", "10"},
        {s->batch_calib_cats, "", "1:0, 1:2, 1:1, 2:1, 0:1"},
    };
    for (const auto& e : entries) {
        // The message names the field by its placeholder, which is blank for batch_geo_m and
        // batch_geo_V.
        ASSERT_NE(e.entry, nullptr) << e.placeholder;
        EXPECT_EQ(e.entry->text(), e.initial) << e.placeholder;
        EXPECT_EQ(e.entry->placeholderText(), e.placeholder);
    }
    // Compared exactly, so the slider has to return the very double written as 0.6, without a
    // remainder from its step arithmetic.
    EXPECT_EQ(s->batch_offset->value(), 0.6);
    EXPECT_EQ(s->batch_offset->value_label()->text(), "0.60");
}

TEST(AnalysisTab, AbsentInTheTheoreticalEnvironment) {
    auto s = make_panel("theoretical");
    EXPECT_EQ(s->_tab_analysis, nullptr);
    EXPECT_EQ(s->analysis_subtabs, nullptr);
    // The controls are not built at all, rather than hidden, and their pointers are null. Code
    // that serves both environments must check before touching them. The list includes graph-tab
    // controls too, since the data sections are missing there as well.
    for (QWidget* w : std::initializer_list<QWidget*>{s->fit_type, s->norm_type, s->apply_smooth, s->smooth_window,
                                                      s->file_label, s->load_data_btn, s->col_x_selector,
                                                      s->exp_line_style, s->exp_marker, s->exp_color_entry,
                                                      s->calc_integral_btn, s->batch_geo_M, s->tl_intra_btn})
        EXPECT_EQ(w, nullptr);
}
