// Thermal-lens averaging through the Lente Térmica sub-tab: the file list, the mean of the
// files with its band and fit, and the mean cycle of the loaded file.
#include <QCheckBox>

#include <cmath>
#include <fstream>

#include "core/numerics/text_format.h"
#include "figure/patches.h"
#include "ui/analysis_fixture.h"

using namespace kovra;
using namespace kovra::test;

namespace {

// Runs both thermal-lens averages from their buttons and inspects the drawing and the dialogs. For
// the mean of several files, add_files fills the workspace's list one dialog answer at a time,
// then the average button draws mean, ±σ band and fit on a single axes. The cycle mean works
// instead on the file loaded with load_data and its two selected columns. Expected numbers that
// depend on a fit or on cycle detection are taken from the drawing or the engine rather than
// written down.
struct TLAveraging : AnalysisWorkspace {
    void add_files(const std::vector<std::string>& names) {
        for (const auto& n : names) {
            // The answer is queued right before its click, so names and clicks stay paired and the
            // files enter the list in the given order.
            dialogs.file_answers.push_back(data_path(n));
            click(side().tl_add_file_btn);
        }
    }
    std::shared_ptr<fig::Axes> only_axes() {
        // EXPECT and not ASSERT, because a fatal assertion returns void and cannot stand in a
        // function with a result. With a wrong count the test still goes on with the first axes.
        EXPECT_EQ(figure().axes().size(), 1u);
        return figure().first_axes();
    }
};

}  // namespace

TEST_F(TLAveraging, FileListCountsEveryAddAndClearsWithoutTouchingTheFigure) {
    EXPECT_EQ(label_text(side().tl_files_label), "0 arquivos carregados");
    add_files({"lente_termica_rep1.dat"});
    EXPECT_EQ(dialogs.shown.back().title, "Adicionar arquivo de Lente Térmica");
    EXPECT_EQ(label_text(side().tl_files_label), "1 arquivo carregado");
    add_files({"lente_termica_rep1.dat"});
    EXPECT_EQ(label_text(side().tl_files_label), "2 arquivos carregados");
    click(side().tl_add_file_btn);  // cancelled
    // No answer was queued for the last click, so the dialog counted as cancelled and the list
    // keeps its two entries.
    EXPECT_EQ(ws()._tl_files.size(), 2u);

    click(side().tl_average_btn);
    const auto ax = only_axes();
    // The same file twice counts twice.
    EXPECT_NE(line_labelled(*ax, "Média  (n=2)"), nullptr);
    click(side().tl_clear_btn);
    EXPECT_EQ(label_text(side().tl_files_label), "0 arquivos carregados");
    EXPECT_TRUE(ws()._tl_files.empty());
    // Clearing empties the list and resets the label, while the drawn average stays: the figure
    // still holds the same axes object.
    EXPECT_EQ(figure().first_axes(), ax);

    click(side().tl_average_btn);
    EXPECT_EQ(dialogs.shown.back().kind, "warning");
    EXPECT_EQ(dialogs.shown.back().text, "Adicione ao menos 1 arquivo TL.");
}

TEST_F(TLAveraging, MeanOfThreeFilesWithBandRobustFitLevelsAndBox) {
    load_data("gaussiana.csv");
    // A copy, not a reference, so that a table swapped in by the averaging would show up in the
    // comparison further down.
    const DataTable loaded = *ws().exp_engine.df;
    set(side().title_entry, "Título do painel");
    add_files({"lente_termica_rep1.dat", "lente_termica_rep2.dat", "lente_termica_rep3.dat"});
    click(side().tl_average_btn);
    ASSERT_EQ(dialogs.count("error"), 0) << dialogs.shown.back().text;
    const auto ax = only_axes();

    // The averaged files never replace the loaded data.
    EXPECT_EQ(ws().exp_engine.df->columns, loaded.columns);
    EXPECT_EQ(ws()._exp_file, data_path("gaussiana.csv"));

    // Bands come back in drawing order, which is why index 0 is the ±σ band and index 1 the
    // tolerance band. The second has an empty label.
    const auto bands = of_kind(*ax, fig::ArtistKind::FillBetween);
    ASSERT_EQ(bands.size(), 2u);  // ±σ and the fit tolerance
    EXPECT_EQ(bands[0]->label(), "Incerteza ±σ  (n=3)");
    EXPECT_EQ(bands[0]->zorder(), 2);
    EXPECT_EQ(bands[1]->label(), "");
    EXPECT_EQ(bands[1]->zorder(), 5);

    const auto mean = line_labelled(*ax, "Média  (n=3)");
    ASSERT_NE(mean, nullptr);
    EXPECT_EQ(mean->linewidth(), 3.2);
    EXPECT_EQ(mean->color(), QColor("#2980b9"));
    EXPECT_EQ(mean->marker(), fig::Marker::Circle);

    const auto fit = line_labelled(*ax, "Ajuste LT  (R²=");
    ASSERT_NE(fit, nullptr);
    // The fitted curve is sampled at 3000 points from the first to the last x of the mean.
    // FitChoicesPickTheirFit uses this length to tell fitted lines from others.
    EXPECT_EQ(fit->xdata().size(), 3000u);
    EXPECT_EQ(fit->xdata().front(), mean->xdata().front());
    EXPECT_EQ(fit->xdata().back(), mean->xdata().back());
    EXPECT_EQ(fit->zorder(), 6);

    // The offset model's fit (the search has a wall-clock budget, so its numbers are read back
    // from the drawing): levels at the fitted curve's ends, R² of the label in the box.
    const auto i0 = line_labelled(*ax, "I(0)  = "), iinf = line_labelled(*ax, "I(∞) = ");
    ASSERT_NE(i0, nullptr);
    ASSERT_NE(iinf, nullptr);
    // The tolerance is relative, 1e-9 of the curve's end value, so it works at whatever scale the
    // signal has. I(∞) is compared with the last drawn sample, the level at the right end of the
    // curve.
    EXPECT_NEAR(i0->ydata().front(), fit->ydata().front(), 1e-9 * std::abs(fit->ydata().front()));
    EXPECT_NEAR(iinf->ydata().front(), fit->ydata().back(), 1e-9 * std::abs(fit->ydata().back()));
    // The label is rebuilt from the height of the line itself, so text and drawing cannot drift
    // apart: four decimals in exponent form.
    EXPECT_EQ(i0->label(), "I(0)  = " + fmt_e(i0->ydata().front(), 4));
    EXPECT_EQ(iinf->label(), "I(∞) = " + fmt_e(iinf->ydata().front(), 4));
    EXPECT_EQ(i0->linestyle(), fig::LineStyle::Dotted);
    const auto texts = texts_of(*ax);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Modelo: Lente Térmica + Offset\nR² = ", 0), 0u) << texts[0];
    // The offset is taken from size() because ² occupies two bytes in UTF-8: the prefix has five
    // characters but six bytes.
    const std::size_t at = texts[0].find("R² = ") + std::string("R² = ").size();
    // Reads from the end of the prefix up to the next line break. Should there be none, npos minus
    // the offset is still a huge length and substr stops at the end of the text.
    const auto r2 = parse_double(texts[0].substr(at, texts[0].find('\n', at) - at));
    ASSERT_TRUE(r2);
    // Ties the legend to the box: the number parsed from the box, written with five decimals, must
    // give the legend text exactly.
    EXPECT_EQ(fit->label(), "Ajuste LT  (R²=" + fmt_f(*r2, 5) + ")");

    // The view's own title replaces the panel's.
    EXPECT_EQ(ax->get_title(), "Lente Térmica — Média de 3 medição(ões)");
    EXPECT_EQ(ax->title_style().fontsize, 12);
}

TEST_F(TLAveraging, SingleFileHasNoBandAndTheBandFollowsItsBox) {
    add_files({"lente_termica_rep2.dat"});
    // A separator row is no fit, so no tolerance band is drawn. Any FillBetween found below could
    // then only be the ±σ band.
    choose(side().fit_type, "── Polinomiais ──────────");
    click(side().tl_average_btn);
    auto ax = only_axes();
    EXPECT_TRUE(of_kind(*ax, fig::ArtistKind::FillBetween).empty());
    EXPECT_NE(line_labelled(*ax, "Média  (n=1)"), nullptr);
    EXPECT_EQ(ax->get_title(), "Lente Térmica — Média de 1 medição(ões)");

    add_files({"lente_termica_rep3.dat"});
    // With two files there is a spread to show, so the missing band is now due to the check box
    // and not to the file count.
    side().tl_show_std->setChecked(false);
    click(side().tl_average_btn);
    EXPECT_TRUE(of_kind(*figure().first_axes(), fig::ArtistKind::FillBetween).empty());
}

// What each fit choice draws over the mean: the robust thermal-lens fit (offset model unless
// the plain Shen model is chosen), the general fit, or nothing, never with a message.
TEST_F(TLAveraging, FitChoicesPickTheirFit) {
    struct Case {
        const char* choice;
        const char* fit_label;  // prefix; nullptr: no fitted line
        const char* tl_model;   // model of the robust fit, when there is one
    };
    // Two rows expect no fitted line: the separator, and "Lente Térmica (Shen Completo)", which is
    // a real menu entry. Both automatic choices end at the offset model.
    const Case cases[] = {
        {"Ajuste Inteligente (IA)", "Ajuste LT  (R²=", "Lente Térmica + Offset"},
        {"Automático (Melhor Ajuste)", "Ajuste LT  (R²=", "Lente Térmica + Offset"},
        {"Lente Térmica (Shen)", "Ajuste LT  (R²=", "Lente Térmica (Shen)"},
        {"── Lente Térmica ────────", nullptr, nullptr},
        {"Lente Térmica (Shen Completo)", nullptr, nullptr},
        {"Exp. Decaimento", "Fit: Exp. Decaimento  R²=", nullptr},
    };
    add_files({"lente_termica_rep1.dat", "lente_termica_rep2.dat"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // Emptied for each case, so that a message left by one choice is not blamed on the next.
        dialogs.shown.clear();
        choose(side().fit_type, c.choice);
        click(side().tl_average_btn);
        EXPECT_TRUE(dialogs.shown.empty());
        const auto ax = figure().first_axes();
        const auto mean = line_labelled(*ax, "Média");
        ASSERT_NE(mean, nullptr);
        std::size_t fitted = 0;
        // Counts by length and not by label, adding 1 for each line with 3000 samples. An
        // unexpected fit under some other label would thus be noticed too.
        for (const auto& l : ax->lines()) fitted += l->xdata().size() == 3000;
        EXPECT_EQ(fitted, c.fit_label ? 1u : 0u);
        if (!c.fit_label) {
            EXPECT_TRUE(texts_of(*ax).empty());
            continue;
        }
        EXPECT_NE(line_labelled(*ax, c.fit_label), nullptr);
        ASSERT_EQ(texts_of(*ax).size(), 1u);
        // The line break closes the prefix, so a longer model name that merely begins with the
        // expected one does not pass.
        if (c.tl_model) EXPECT_EQ(texts_of(*ax)[0].rfind(std::string("Modelo: ") + c.tl_model + "\n", 0), 0u);
    }
}

TEST_F(TLAveraging, ColumnFieldsCountFromTheEndAndRefuseWhatIsNoColumn) {
    struct Case {
        const char* x;
        const char* y;
        const char* error;  // nullptr: averaged
    };
    // The file has two columns, so a negative index i stands for i + 2: -1 gives 1 and -2 gives 0,
    // while -3 gives -1 and is refused like 2. The eleven-digit values exceed a 32-bit int and
    // must be reported as a missing column, not wrap round to a valid one. Text that is no whole
    // number gets its own message, quoting what was typed.
    const Case cases[] = {
        {"-2", "-1", nullptr},
        {"0", "-3", "Nenhum arquivo TL válido foi carregado."},
        {"0", "2", "Nenhum arquivo TL válido foi carregado."},
        {"0", "99999999999", "Nenhum arquivo TL válido foi carregado."},
        {"0", "-99999999999", "Nenhum arquivo TL válido foi carregado."},
        {"x", "1", "Índice de coluna inválido: 'x' não é um número inteiro."},
        {"0", "1.5", "Índice de coluna inválido: '1.5' não é um número inteiro."},
    };
    add_files({"lente_termica_rep1.dat"});
    choose(side().fit_type, "── Polinomiais ──────────");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " " + c.y);
        // Starts each case with a bare figure, so that empty axes after an error prove that
        // nothing was drawn.
        figure().clear();
        dialogs.shown.clear();
        choose(side().tl_col_x, c.x);
        choose(side().tl_col_y, c.y);
        click(side().tl_average_btn);
        if (c.error) {
            // Fatal on purpose: the next lines call back() on the list of dialogs, which is
            // undefined when it is empty.
            ASSERT_EQ(dialogs.count("error"), 1);
            EXPECT_EQ(dialogs.shown.back().title, "Erro na Média TL");
            EXPECT_EQ(dialogs.shown.back().text, c.error);
            EXPECT_TRUE(figure().axes().empty());
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_EQ(figure().axes().size(), 1u);
        }
    }
}

TEST_F(TLAveraging, FailedRobustFitLeavesTheMeanAndANote) {
    const std::string path = testing::TempDir() + "tl_dois_pontos.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the averaging opens it. Its single row gives a mean to draw but too little to
    // fit.
    std::ofstream(path) << "0.001 1.0\n";
    dialogs.file_answers.push_back(path);
    click(side().tl_add_file_btn);
    click(side().tl_average_btn);
    // A failed fit is reported as a text on the axes and not in an error dialog, and the mean
    // stays visible.
    EXPECT_EQ(dialogs.count("error"), 0);
    const auto ax = only_axes();
    EXPECT_NE(line_labelled(*ax, "Média  (n=1)"), nullptr);
    const auto texts = texts_of(*ax);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Ajuste falhou:\n", 0), 0u) << texts[0];
    // Something must follow the heading: the note has to carry a reason for the failure.
    EXPECT_GT(texts[0].size(), std::string("Ajuste falhou:\n").size());
}

TEST_F(TLAveraging, CycleAverageNeedsTheLoadedFileAndItsColumns) {
    click(side().tl_intra_btn);
    EXPECT_EQ(dialogs.shown.back().kind, "warning");
    EXPECT_EQ(dialogs.shown.back().text, "Carregue um arquivo de dados primeiro (aba Gráfico).");

    load_data("chopper_ciclos.txt");
    // Index -1 deselects the entry, leaving the Y column without a text. The file is loaded by
    // now, so the missing column is what stops the run.
    side().col_y_selector->setCurrentIndex(-1);
    click(side().tl_intra_btn);
    EXPECT_EQ(dialogs.shown.back().title, "Erro na Média TL Intra-Arquivo");
    EXPECT_EQ(dialogs.shown.back().text, "Selecione as colunas X e Y na aba Gráfico.");
    EXPECT_TRUE(figure().axes().empty());
}

TEST_F(TLAveraging, CycleAverageDrawsItsOwnLabelsTitleAndReport) {
    load_data("chopper_ciclos.txt");
    set(side().title_entry, "Título do painel");
    set(side().xlabel_entry, "x do painel");
    set(side().ylabel_entry, "y do painel");
    // The engine is asked directly with the same columns to get the reference period and cycle
    // count. No count is passed, which lets it use the cycles it finds.
    const auto [x, y] = ws().exp_engine.get_data_xy("Canal 1", "Canal 2");
    const auto automatic = ws().exp_engine.average_tl_intra(x, y, std::nullopt, true);
    // With a single detected cycle the automatic rows would expect no band and could not be told
    // from the row that asks for one cycle.
    ASSERT_GT(automatic.n_cycles, 1);
    const std::string period = fmt_g(automatic.period, 4);

    struct Case {
        const char* count;
        bool normalize;
        int cycles;
    };
    // An empty count and one that is no number both fall back to the automatic count. "1" limits
    // the mean to one cycle, which has no spread and so no band.
    const Case cases[] = {{"", true, automatic.n_cycles}, {"abc", true, automatic.n_cycles}, {"1", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        dialogs.shown.clear();
        set(side().tl_n_cycles, c.count);
        side().tl_intra_normalize->setChecked(c.normalize);
        click(side().tl_intra_btn);
        const auto ax = only_axes();
        const std::string n = std::to_string(c.cycles);
        // The panel's title and axis texts set above must not appear: this view writes its own.
        EXPECT_EQ(ax->get_xlabel(), "Tempo (relativo ao início do ciclo)");
        EXPECT_EQ(ax->get_ylabel(), c.normalize ? "Intensidade normalizada" : "Intensidade");
        // The period is the same in all three cases, because limiting the cycles used does not
        // change the period that is detected.
        EXPECT_EQ(ax->get_title(), "Média Intra-Arquivo  |  Período detectado: " + period + " s  |  " + n + " ciclos");
        const auto mean = line_labelled(*ax, "Média  (n=" + n + " ciclos)");
        ASSERT_NE(mean, nullptr);
        // The mean cycle has 200 points whether one cycle or many went into it.
        EXPECT_EQ(mean->xdata().size(), 200u);
        const auto bands = of_kind(*ax, fig::ArtistKind::FillBetween);
        ASSERT_EQ(bands.size(), c.cycles > 1 ? 1u : 0u);
        if (!bands.empty()) EXPECT_EQ(bands[0]->label(), "±σ  (n=" + n + " ciclos)");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "info");
        EXPECT_EQ(dialogs.shown[0].title, "Média TL Intra");
        // Each caption is padded to 19 characters so that the values line up: "Ciclos usados:" has
        // 14 and takes 5 blanks, "Normalizado:" has 12 and takes 7.
        EXPECT_EQ(dialogs.shown[0].text, "Período detectado: " + period + " s\nCiclos usados:     " + n +
                                             "\nNormalizado:       " + (c.normalize ? "Sim" : "Não"));
    }
}
