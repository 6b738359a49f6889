// "Exportar Tabela (CSV)" and "Exportar Média (CSV)": the files written, read back, and the
// refusals and the failed write.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "ui/analysis_fixture.h"
#include "ui/results/result_cells.h"

using namespace kovra;
using namespace kovra::test;

namespace {

// Exercises the two CSV exports through their buttons: a click before any result must give a
// warning, then results are produced from data files, saved to a path queued for the save dialog,
// and the file is read back cell by cell. The expected numbers come from the workspace's own
// samples or from a second engine run on the same files. Each test gets a fresh fixture, so the
// temporary folder starts empty and is removed with it.
struct ResultExport : AnalysisWorkspace {
    QTemporaryDir dir;

    std::string target(const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    // Rows of cells of a CSV file without quoted fields (none occur in these files).
    static std::vector<QStringList> read_csv(const std::string& path) {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return cell_rows(QString::fromUtf8(f.readAll()), ',');
    }
    static double number(const QString& cell) { return cell_number(cell); }
    void save_as(const std::string& path, QPushButton* button) {
        // The answer must be queued before the click, since the save dialog takes it while the
        // click is handled.
        dialogs.file_answers.push_back(path);
        click(button);
    }
};

TEST_F(ResultExport, BatchTableWithStandardErrors) {
    EXPECT_EQ(side().batch_export_btn->text(), QStringLiteral("💾  Exportar Tabela (CSV)"));
    click(side().batch_export_btn);
    ASSERT_EQ(of_kind("warning").size(), 1u) << "nothing fitted yet";
    // The refusal comes before the save dialog, so the user is not asked for a path in vain.
    EXPECT_TRUE(of_kind("save_file").empty());

    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) paths.push_back(data_path("lote/amostra_" + std::to_string(i) + ".txt"));
    // The whole vector is one answer: a single dialog that returns three files.
    dialogs.files_answers.push_back(paths);
    click(side().batch_add_btn);
    choose(side().fit_type, "Lente Térmica (Shen)");
    // Picks the columns: only θ and tc are exported, though θ is popt[1] and a parameter precedes
    // it. The scale below multiplies θ by 10.
    side().batch_param_keys->setText(QStringLiteral("θ, tc"));
    side().batch_param_scale->setText(QStringLiteral("θ:10"));
    click(side().batch_fit_btn);
    ASSERT_TRUE(of_kind("error").empty()) << of_kind("error").back().text;

    save_as(target("tabela"), side().batch_export_btn);  // the extension is added
    EXPECT_EQ(of_kind("save_file").back().title, "Exportar Tabela (CSV)");
    const auto rows = read_csv(target("tabela.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (QStringList{"Amostra", "Modelo", "θ", "σ(θ)", "tc", "σ(tc)", "R²"}));
    for (std::size_t i = 0; i < 3; ++i) {
        const SampleResult& s = ws().batch_engine.samples[i];
        ASSERT_EQ(rows[i + 1].size(), 7);
        EXPECT_EQ(rows[i + 1][0].toStdString(), s.label);
        EXPECT_EQ(rows[i + 1][1], QStringLiteral("Lente Térmica (Shen)"));
        // Exact equality requires the file to hold enough digits to give back the same double.
        EXPECT_EQ(number(rows[i + 1][2]), 10.0 * s.popt[1]);
        // The standard error takes the same factor as its parameter, so the relative error is
        // unchanged; tc has no scale entry and is written as fitted.
        EXPECT_EQ(number(rows[i + 1][3]), 10.0 * s.uncertainty.se[1]);
        EXPECT_EQ(number(rows[i + 1][4]), s.popt[2]);
        EXPECT_EQ(number(rows[i + 1][5]), s.uncertainty.se[2]);
        EXPECT_EQ(number(rows[i + 1][6]), *s.r2);
        EXPECT_TRUE(std::isfinite(s.uncertainty.se[2]) && s.uncertainty.se[2] > 0.0);
    }
    EXPECT_TRUE(of_kind("error").empty());
}

TEST_F(ResultExport, AverageWithItsSigma) {
    EXPECT_EQ(side().tl_export_btn->text(), QStringLiteral("💾  Exportar Média (CSV)"));
    click(side().tl_export_btn);
    ASSERT_EQ(of_kind("warning").size(), 1u) << "nothing averaged yet";

    for (const char* f : {"lente_termica_rep1.dat", "lente_termica_rep2.dat", "lente_termica_rep3.dat"}) {
        dialogs.file_answers.push_back(data_path(f));
        click(side().tl_add_file_btn);
    }
    click(side().tl_average_btn);
    ASSERT_TRUE(of_kind("error").empty()) << of_kind("error").back().text;
    ExperimentalEngine engine;
    // A separate engine averages the same files in the same order, so the cells can be compared
    // without a tolerance.
    const TLFilesAverage expected = engine.average_tl_files(
        {data_path("lente_termica_rep1.dat"), data_path("lente_termica_rep2.dat"), data_path("lente_termica_rep3.dat")});

    save_as(target("media.csv"), side().tl_export_btn);
    auto rows = read_csv(target("media.csv"));
    // One row for each time plus the headings; it also keeps the row index below within range.
    ASSERT_EQ(rows.size(), expected.t.size() + 1);
    EXPECT_EQ(rows[0], (QStringList{"t", "média", "σ"}));
    for (std::size_t i = 0; i < expected.t.size(); ++i) {
        EXPECT_EQ(number(rows[i + 1][0]), expected.t[i]);
        EXPECT_EQ(number(rows[i + 1][1]), expected.mean[i]);
        EXPECT_EQ(number(rows[i + 1][2]), expected.std[i]);
    }

    // The cycle average of the loaded file replaces it as the last averaged curve.
    load_data("chopper_ciclos.txt");
    click(side().tl_intra_btn);
    save_as(target("ciclos.csv"), side().tl_export_btn);
    rows = read_csv(target("ciclos.csv"));
    // The headings count as the first row, hence 201 for 200 points.
    EXPECT_EQ(rows.size(), 201u) << "200 points of one period";
    EXPECT_TRUE(of_kind("error").empty());
}

TEST_F(ResultExport, AFailedWriteSaysWhyAndCancelWritesNothing) {
    for (const char* f : {"lente_termica_rep1.dat", "lente_termica_rep2.dat"}) {
        dialogs.file_answers.push_back(data_path(f));
        click(side().tl_add_file_btn);
    }
    click(side().tl_average_btn);
    // The folder nao_existe is never created, so this write has to fail.
    save_as(target("nao_existe/media.csv"), side().tl_export_btn);
    // Stops here if no error was shown, because the next lines read element 0.
    ASSERT_EQ(of_kind("error").size(), 1u);
    EXPECT_EQ(of_kind("error")[0].title, "Erro ao exportar");
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test;
    // the path after it varies with the temporary folder.
    EXPECT_EQ(of_kind("error")[0].text.rfind("A pasta não existe: ", 0), 0u) << of_kind("error")[0].text;

    // Cancelling the dialog writes nothing.
    dialogs.file_answers.push_back(std::nullopt);
    click(side().tl_export_btn);
    // Still the one error from the failed write: cancelling adds none.
    EXPECT_EQ(of_kind("error").size(), 1u);
    // Covers both attempts, as neither the failed write nor the cancelled one may leave a file in
    // the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

}  // namespace
