// The Lote sub-tab: adding samples, the fit report with its table, the calibration line and the
// stacked curves, the progress of a batch fit and its Cancel.
#include <QCheckBox>

#include <cmath>
#include <fstream>

#include "core/numerics/text_format.h"
#include "figure/table.h"
#include "ui/analysis_fixture.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/text_manager.h"
#include "ui/busy.h"

using namespace kovra;
using namespace kovra::test;

namespace {

// The order counts: the labels come from the file names, so sample i of the batch is expected to
// be amostra_(i+1).
std::vector<std::string> five_samples() {
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i) paths.push_back(data_path("lote/amostra_" + std::to_string(i) + ".txt"));
    return paths;
}

// Clicks the batch controls with scripted dialogs in place of real ones, then reads the results
// from the engine, the figure and the list of dialogs shown.
struct Batch : AnalysisWorkspace {
    // The answer must be queued before the click, because the file dialog takes it while the click
    // is being handled.
    void add(const std::vector<std::string>& paths) {
        dialogs.files_answers.push_back(paths);
        click(side().batch_add_btn);
    }
    // Gives the first table among the artists of these axes, or null if there is none.
    std::shared_ptr<fig::Table> table_of(const fig::Axes& ax) {
        for (const auto& a : ax.artists())
            if (auto t = std::dynamic_pointer_cast<fig::Table>(a)) return t;
        return nullptr;
    }
    // The header row of the report's lower panel. Without exactly two axes and a table it gives an
    // empty list, which is static so that a reference can be returned. Otherwise the reference
    // points into the table, so compare it before the next plot replaces the figure.
    const std::vector<std::string>& headers() {
        static const std::vector<std::string> none;
        const auto t = figure().axes().size() == 2 ? table_of(*figure().axes()[1]) : nullptr;
        return t ? t->cells().front() : none;
    }
    // Joins title and text of the latest dialog of this kind, or gives an empty string when none
    // was shown.
    std::string last(const char* kind) {
        const auto d = of_kind(kind);
        return d.empty() ? std::string() : d.back().title + " / " + d.back().text;
    }
};

}  // namespace

// One unreadable file among five good ones gives one warning and does not stop the others; the
// closing message counts only those added.
TEST_F(Batch, AddingReportsFailuresPerFileAndCounts) {
    EXPECT_EQ(label_text(side().batch_files_label), "0 amostra(s) no lote");
    auto paths = five_samples();
    // The bad path goes in third, so good files come both before and after it. It leaves no gap:
    // samples[2] is still amostra_3.
    paths.insert(paths.begin() + 2, data_path("nao_existe.txt"));
    add(paths);
    EXPECT_EQ(of_kind("open_files").back().title, "Adicionar amostra(s) ao lote");
    ASSERT_EQ(of_kind("warning").size(), 1u);
    // A result of 0 from rfind means that the text starts with this prefix. The reason that
    // follows it is left open.
    EXPECT_EQ(of_kind("warning")[0].text.rfind("Falha em nao_existe.txt:\nFalha na Extração de Dados: ", 0), 0u)
        << of_kind("warning")[0].text;
    EXPECT_EQ(last("info"), "Lote / 5 amostra(s) adicionada(s).");
    EXPECT_EQ(label_text(side().batch_files_label), "5 amostra(s) no lote");
    EXPECT_EQ(ws().batch_engine.samples[2].label, "amostra_3");
    EXPECT_FALSE(ws().batch_engine.samples[0].fitted());

    // Forgets the earlier dialogs, so that the checks below see only what the next clicks show.
    dialogs.shown.clear();
    click(side().batch_add_btn);  // cancelled
    EXPECT_TRUE(of_kind("info").empty());
    add({data_path("nao_existe.txt")});
    EXPECT_TRUE(of_kind("info").empty());  // nothing added, nothing to announce

    click(side().batch_clear_btn);
    EXPECT_EQ(label_text(side().batch_files_label), "0 amostra(s) no lote");
    EXPECT_EQ(ws().batch_engine.n(), 0u);
}

// Column fields: whole numbers, negative ones from the end; either field unreadable puts both
// back to 0 and 1; a position outside the file takes the first (x) or last (y) column.
TEST_F(Batch, ColumnFieldsAndTheirFallbacks) {
    struct Case {
        const char *x, *y;
        int want_x, want_y;  // columns of the three-column fixture
    };
    // The file has three columns. "-1" counts from the end and gives 2, "-3" gives 0. "7" lies
    // outside, so x takes column 0, and "5" outside gives y column 2. An unreadable field also
    // discards the good one beside it: "a" with "2" gives 0 and 1, not 0 and 2. The last number
    // exceeds a 32-bit int and still counts as outside.
    const Case cases[] = {{"1", "2", 1, 2}, {"-1", "-3", 2, 0}, {"a", "2", 0, 1},
                          {"2", "", 0, 1},  {"7", "5", 0, 2},   {"-4", "-99999999999", 0, 2}};
    const std::string path = testing::TempDir() + "tres_colunas.txt";
    {
        // The first row is 0 10 20, so the first value of column c is 10 * c, which tells the
        // columns apart. The block closes the file before the batch reads it.
        std::ofstream out(path);
        for (int i = 0; i < 5; ++i) out << i << " " << 10 + i << " " << 20 + i << "\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.x) + "|" + c.y);
        // Empties the batch, so that samples[0] is the one read with this case's columns.
        click(side().batch_clear_btn);
        choose(side().batch_col_x, c.x);
        choose(side().batch_col_y, c.y);
        add({path});
        ASSERT_EQ(ws().batch_engine.n(), 1u);
        const auto& s = ws().batch_engine.samples[0];
        EXPECT_EQ(s.x.front(), 10.0 * c.want_x);
        EXPECT_EQ(s.y.front(), 10.0 * c.want_y);
    }
}

// Each refusal must come before any work: no axes are made and no progress dialog opens.
TEST_F(Batch, EmptyBatchAndTooFewSamplesAreRefused) {
    click(side().batch_fit_btn);
    EXPECT_EQ(last("warning"), "Aviso / Adicione amostras ao lote primeiro.");
    click(side().batch_spectra_btn);
    EXPECT_EQ(last("warning"), "Aviso / Adicione amostras ao lote primeiro.");
    // One sample is enough to get past the empty check but not to draw a calibration line, which
    // needs two.
    add({five_samples()[0]});
    click(side().batch_calib_btn);
    EXPECT_EQ(last("warning"), "Aviso / São necessárias ≥2 amostras no lote.");
    EXPECT_TRUE(figure().axes().empty());
    EXPECT_TRUE(of_kind("progress").empty());
}

// Fits five samples and checks the report as a whole: the old annotations gone, the two panels and
// the space between them, the legend, the table's header and the progress shown on the way.
TEST_F(Batch, FitReportLaysOutOverlayAndTableAndKeepsItsLegend) {
    add(five_samples());
    // Annotations of the replaced figure go.
    click(side().batch_spectra_btn);
    // The stacked curves drawn just before supply axes for the box. The arrow goes straight into
    // the list, as the test only needs something there to be removed.
    ws().text_manager->add_box(figure().first_axes());
    ws().arrow_manager->arrows.push_back(std::make_shared<ArrowData>());
    choose(side().fit_type, "Lente Térmica (Shen)");
    click(side().batch_fit_btn);
    ASSERT_TRUE(of_kind("error").empty()) << last("error");
    EXPECT_TRUE(ws().text_manager->boxes.empty());
    EXPECT_TRUE(ws().arrow_manager->arrows.empty());

    ASSERT_EQ(figure().axes().size(), 2u);
    const auto& top = *figure().axes()[0];
    const auto& bottom = *figure().axes()[1];
    const auto rt = figure().axes_rect(top), rb = figure().axes_rect(bottom);
    // Index 1 of a rectangle is its bottom and index 3 its height. The upper panel is 2.2 times as
    // high as the lower one.
    EXPECT_NEAR(rt[3] / rb[3], 2.2, 1e-9);
    // The gap is measured against the mean height of the panels. With heights 2.2 and 1 the mean
    // is 1.6, so the gap must be at least 0.56.
    EXPECT_GE((rt[1] - (rb[1] + rb[3])) / ((rt[3] + rb[3]) / 2), 0.35 - 1e-9);
    // A table taller than its panel stays clear of the panel above, its title above it.
    const QRectF drawn = table_of(bottom)->window_extent();
    // Pixel rows grow downwards, so the table's top must have the larger value. The margin of two
    // title font sizes leaves room for the lower panel's title.
    EXPECT_GT(drawn.top(), top.bbox().bottom() + 2 * bottom.title_style().fontsize);
    EXPECT_EQ(top.get_title(), "Ajuste em lote por amostra");
    EXPECT_EQ(top.title_style().fontsize, 12);
    EXPECT_EQ(top.title_style().pad, 8);
    EXPECT_EQ(bottom.get_title(), "Parâmetros de Ajuste por Amostra");

    // Every sample once, and the fits once, after the styling too.
    std::vector<std::string> legend = {"amostra_1", "amostra_2", "amostra_3", "amostra_4", "amostra_5",
                                       "Ajuste teórico"};
    EXPECT_EQ(legend_texts(top), legend);
    const std::vector<std::string> want_headers = {"Amostra", "I_p", "θ", "tc", "R²"};
    EXPECT_EQ(headers(), want_headers);
    for (const auto& s : ws().batch_engine.samples) EXPECT_EQ(s.model, "Lente Térmica (Shen)");

    // The progress dialog counted the samples.
    ASSERT_EQ(of_kind("progress").size(), 1u);
    // The dialog opens on the first sample already; later labels and values are recorded apart,
    // and both end at 5, the number of samples.
    EXPECT_EQ(of_kind("progress")[0].text, "amostra 1 de 5");
    EXPECT_EQ(dialogs.progress_labels.back(), "amostra 5 de 5");
    EXPECT_EQ(dialogs.progress_values.back(), 5);
}

// The keys choose and order the columns between the fixed first and last ones; the factors change
// only what the table shows, not the fitted values.
TEST_F(Batch, TableKeysAndDisplayFactors) {
    struct Case {
        const char* keys;
        const char* scale;
        std::vector<std::string> headers;
        double theta_factor;
    };
    // An empty key field gives the default columns, but ",," is a list without names and leaves
    // only the two fixed ones. Spaces are trimmed, and both ":" and "=" part a name from its
    // factor. "θ10" has no separator and "dez" is no number, so both leave the factor at 1.
    const Case cases[] = {
        {"", "", {"Amostra", "I_p", "θ", "tc", "R²"}, 1},
        {"θ, ,tc", "θ:10", {"Amostra", "θ", "tc", "R²"}, 10},
        {" θ,,tc ", " tc = 2 , θ = 10 ", {"Amostra", "θ", "tc", "R²"}, 10},
        {",,", "θ10", {"Amostra", "R²"}, 1},
        {"θ", "θ:dez", {"Amostra", "θ", "R²"}, 1},
    };
    add({five_samples()[0], five_samples()[1]});
    choose(side().fit_type, "Lente Térmica (Shen)");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + "|" + c.scale);
        set(side().batch_param_keys, c.keys);
        set(side().batch_param_scale, c.scale);
        click(side().batch_fit_btn);
        EXPECT_EQ(headers(), c.headers);
        const auto t = table_of(*figure().axes()[1]);
        const auto col = std::find(c.headers.begin(), c.headers.end(), "θ");
        // The case ",," has no such column, so there is no cell to compare.
        if (col == c.headers.end()) continue;
        const auto& s = ws().batch_engine.samples[0];
        // Row 0 holds the headers, so row 1 is the first sample. Its fitted value is multiplied
        // here and formatted by the engine's own function, so the texts must match exactly.
        EXPECT_EQ(t->cells()[1][col - c.headers.begin()], BatchEngine::_fmt(s.popt[1] * c.theta_factor));
    }
}

// "Nenhum" does not skip the fit: each sample gets the smart choice. The second half makes the
// geometry unreadable for a model that uses it.
TEST_F(Batch, FitChoiceNoneUsesTheSmartChoiceAndInvalidGeometryFailsTheRun) {
    add({five_samples()[0], five_samples()[1]});
    choose(side().fit_type, "Nenhum");
    click(side().batch_fit_btn);
    for (const auto& s : ws().batch_engine.samples) EXPECT_TRUE(s.fitted());
    // Runs the smart choice directly on the first sample's data; the batch must have settled on
    // the same model.
    const auto smart = ws().exp_engine.apply_fit(ws().batch_engine.samples[0].x, ws().batch_engine.samples[0].y,
                                                 "Ajuste Inteligente (IA)");
    EXPECT_EQ(ws().batch_engine.samples[0].model, smart.name);

    choose(side().fit_type, "Lente Térmica (Shen Completo)");
    set(side().batch_geo_M, "abc");
    click(side().batch_fit_btn);
    // The message names the field at fault, and it comes as one error for the whole run.
    EXPECT_EQ(last("error"), "Erro no ajuste em lote / Geometria inválida: o valor de M não é um número.");
}

// Checks how the general settings reach the batch's figures: the square panel, the dark colours
// and a title typed by the user.
TEST_F(Batch, TitlesSquarePanelAndDarkMode) {
    add({five_samples()[0], five_samples()[1]});
    choose(side().fit_type, "Linear");
    side().batch_square->setChecked(true);
    side().dark_mode->setChecked(true);
    click(side().batch_fit_btn);
    const auto& top = *figure().axes()[0];
    EXPECT_EQ(top.box_aspect(), 1.0);
    EXPECT_EQ(top.title_style().color, "white");
    EXPECT_EQ(figure().axes()[1]->title_style().color, "white");

    set(side().batch_calib_key, "b");
    click(side().batch_calib_btn);
    const auto points = line_labelled(*figure().first_axes(), "Dados");
    ASSERT_NE(points, nullptr);
    // Lightness runs from 0 to 255, so above 200 the points stand out on a dark background.
    EXPECT_GT(points->color().lightness(), 200);

    set(side().title_entry, "Título do painel");
    // The typed title replaces the default one in all three drawings; in the two-panel report it
    // goes to the upper panel.
    for (QPushButton* b : {side().batch_fit_btn, side().batch_calib_btn, side().batch_spectra_btn}) {
        click(b);
        EXPECT_EQ(figure().first_axes()->get_title(), "Título do painel");
    }
}

// With averaging on, a file of repeated cycles changes the report's title. The flag on the sample
// is asserted first, since the title is about that averaging.
TEST_F(Batch, AveragedDecaysNameTheReport) {
    dialogs.files_answers.push_back({data_path("chopper_ciclos.txt")});
    click(side().batch_add_btn);
    choose(side().fit_type, "Lente Térmica (Shen)");
    side().batch_avg_cycles->setChecked(true);
    click(side().batch_fit_btn);
    ASSERT_TRUE(ws().batch_engine.samples[0].averaged);
    EXPECT_EQ(figure().axes()[0]->get_title(), "Lente Térmica — Média das quedas + Ajuste Shen");
}

// Cancels a long fit and, while it runs, tries to clear the batch, type into a field and press
// Escape. The first two must have no effect; Escape is remembered and rebuilds the workspace
// afterwards.
TEST_F(Batch, CancelKeepsTheFitsMadeAndBlocksOtherInputWhileRunning) {
    // Repeats the five files four times, so that a cancel near the start leaves samples without a
    // fit.
    std::vector<std::string> twenty;
    for (int k = 0; k < 4; ++k)
        for (const auto& p : five_samples()) twenty.push_back(p);
    add(twenty);
    choose(side().fit_type, "Linear");
    dialogs.cancel_at = 1;
    // The rebuild destroys this sidebar, so it is watched through a pointer that then turns null.
    QPointer<SidebarUI> old_side(&side());
    bool alive_while_running = false;
    // Called with each progress value; it acts only at 1, in the middle of the run, when the
    // cancel is due too.
    dialogs.while_progress = [&](int value) {
        if (value != 1) return;
        click(old_side->batch_clear_btn);  // held off
        QTest::keyClick(old_side->batch_param_keys, Qt::Key_Escape);
        QTest::keyClick(old_side->batch_param_keys, Qt::Key_X);
        // Both must hold: the sidebar still exists and the rebuild is only pending. Destroying it
        // now would take it away under the running fit.
        alive_while_running = old_side && window->rebuild_pending();
    };
    const std::size_t n = ws().batch_engine.n();
    click(side().batch_fit_btn);
    // Also fails if the callback never saw the value 1, as the flag starts out false.
    EXPECT_TRUE(alive_while_running);
    EXPECT_EQ(ws().batch_engine.n(), n);
    // Neither key may leave text behind: the X was typed into this field during the fit.
    EXPECT_EQ(side().batch_param_keys->text(), "");

    std::size_t fitted = 0;
    for (const auto& s : ws().batch_engine.samples) fitted += s.fitted();
    // The exact number is left open: at least one fit was made before the cancel took hold, and at
    // least one sample was not reached.
    EXPECT_GE(fitted, 1u);
    EXPECT_LT(fitted, n);
    // The fits made stay, the first ones in the batch, and the report shows them.
    for (std::size_t i = 0; i < fitted; ++i) EXPECT_TRUE(ws().batch_engine.samples[i].fitted()) << i;
    ASSERT_EQ(figure().axes().size(), 2u);
    // The busy cursor must be taken off after a cancelled run as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Escape pressed meanwhile rebuilds once the fit has ended.
    EXPECT_FALSE(BusyMonitor::instance().busy());
    // Stops as soon as the old sidebar is gone and gives up after five passes, so a rebuild that
    // never comes fails the check below instead of hanging.
    for (int i = 0; i < 5 && !old_side.isNull(); ++i) QApplication::processEvents();
    EXPECT_TRUE(old_side.isNull());
}

// Draws one fitted parameter against the samples. The scale multiplies the values and the category
// field renames the ticks; changing either must not fit the batch again.
TEST_F(Batch, CalibrationLabelsFactorsAndRefusals) {
    add(five_samples());
    choose(side().fit_type, "Lente Térmica (Shen)");
    set(side().batch_calib_key, "θ");

    struct Case {
        const char* scale;
        const char* cats;
        double factor;
        std::vector<std::string> ticks;
    };
    // Category names are split at commas only, so "1:0" stays whole. "a,,b" drops the blank and
    // fills the rest from the sample labels: a, b, amostra_3 and so on. Seven names for five
    // samples are cut to five. A scale of "0", an empty one and "abc" all count as 1.
    const Case cases[] = {
        {"10", "1:0, 1:2, 1:1, 2:1, 0:1", 10, {"1:0", "1:2", "1:1", "2:1", "0:1"}},
        {"0", "a,,b", 1, {"a", "b", "amostra_3", "amostra_4", "amostra_5"}},
        {"", "", 1, {"amostra_1", "amostra_2", "amostra_3", "amostra_4", "amostra_5"}},
        {"abc", "1,2,3,4,5,6,7", 1, {"1", "2", "3", "4", "5"}},
    };
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + "|" + c.cats);
        set(side().batch_calib_scale, c.scale);
        set(side().batch_calib_cats, c.cats);
        click(side().batch_calib_btn);
        ASSERT_TRUE(of_kind("error").empty()) << last("error");
        const auto ax = figure().first_axes();
        EXPECT_EQ(ax->get_title(), "Calibração: θ vs. Amostra");
        EXPECT_EQ(ax->get_ylabel(), "θ");
        const auto points = line_labelled(*ax, "Dados");
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->ydata().size(), 5u);
        // Sample 3 stands for the rest. The stored fit is unscaled, so the factor must be applied
        // exactly once, also after earlier runs with other factors.
        EXPECT_EQ(points->ydata()[3], ws().batch_engine.samples[3].popt[1] * c.factor);
        EXPECT_EQ(ax->xaxis().fixed_labels, std::optional(c.ticks));
        // The list of dialogs is not emptied between the cases, so this is the total so far. It
        // stays at 1 because later calibrations use the fits already made.
        runs = static_cast<int>(of_kind("progress").size());
    }
    // Only the first calibration fitted the batch.
    EXPECT_EQ(runs, 1);

    set(side().ylabel_entry, "θ (mrad)");
    click(side().batch_calib_btn);
    // A y label typed by the user takes the place of the parameter's name.
    EXPECT_EQ(figure().first_axes()->get_ylabel(), "θ (mrad)");

    set(side().batch_calib_key, "FWHM");
    click(side().batch_calib_btn);
    // No fitted sample has this parameter, which gives a message that quotes the key and suggests
    // valid ones.
    EXPECT_EQ(last("error"), "Erro / Nenhuma amostra possui o parâmetro 'FWHM'.\nVerifique o nome (ex.: θ, tc, D, FWHM).");
    set(side().batch_calib_key, "model");
    click(side().batch_calib_btn);
    // This key fails in another way and is reported under a different title.
    EXPECT_EQ(of_kind("error").back().title, "Erro na calibração");
}

// Draws the samples above one another in one panel, first with the default step and scaling, then
// with both changed.
TEST_F(Batch, SpectraStackTheSamplesInTheirColours) {
    add({five_samples()[0], five_samples()[1], five_samples()[2]});
    click(side().batch_spectra_btn);
    const auto ax = figure().first_axes();
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& line = lines[i];
        EXPECT_EQ(line->linewidth(), 1.2);
        EXPECT_EQ(line->label(), ws().batch_engine.samples[i].label);
        const auto& y = line->ydata();
        // The default step is 0.6 and each normalised curve has its minimum at 0, so the minima
        // lie at 0, 0.6 and 1.2.
        EXPECT_NEAR(*std::min_element(y.begin(), y.end()), 0.6 * i, 1e-12);
    }
    side().batch_offset->set_value(1.5);
    side().batch_normalize->setChecked(false);
    click(side().batch_spectra_btn);
    // Asks the engine for the same stacking directly. The third curve is compared as it is shifted
    // the furthest, by two steps of 1.5, and the values must be identical.
    const auto stacked = ws().batch_engine.stack_spectra(1.5, false);
    EXPECT_EQ(figure().first_axes()->lines()[2]->ydata(), stacked[2].y_shifted);
}
