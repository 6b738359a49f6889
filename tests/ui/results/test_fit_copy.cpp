// "Copiar Resultado": the fit of the last experimental drawing on the clipboard as a table.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <cmath>

#include "core/analysis/thermal_lens.h"
#include "ui/draw_fixture.h"
#include "ui/results/result_cells.h"

using namespace kovra;

namespace {

// Drives the copy button the way a user would: a data file is loaded through a scripted file
// dialog, a model is chosen and drawn, the button is clicked and the clipboard is split at tabs
// into rows of cells. The tests compare those cells with a fit computed directly by the engine, or
// expect no rows and a warning when the last drawing has no fit. Loading must come before fitting,
// and fitting before copying.
struct FitCopy : test::DrawWorkspace {
    const char* environment() const override { return "experimental"; }
    void open(const char* name) {
        // Queued before the click, because the dialog takes its answer while the click is being
        // handled; with an empty queue it counts as cancelled.
        dialogs.file_answers.push_back(std::string(KOVRA_TEST_DATA) + "/" + name);
        QTest::mouseClick(side().load_data_btn, Qt::LeftButton);
    }
    void fit(const char* model) {
        side().fit_type->setCurrentText(QString::fromUtf8(model));
        generate();
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(dialogs.count("error"), 0) << last_text();
    }
    // The clipboard after pressing the button, as rows of cells.
    std::vector<QStringList> copy() {
        // A marker text: if it is still there after the click, nothing was copied and the result
        // is an empty list.
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        QTest::mouseClick(side().fit_copy_btn, Qt::LeftButton);
        const QString text = QGuiApplication::clipboard()->text();
        if (text == QStringLiteral("antes")) return {};
        return test::cell_rows(text, '\t');
    }
    static double number(const QString& cell) { return test::cell_number(cell); }
};

TEST_F(FitCopy, CopiesTheDrawnFitAsATable) {
    EXPECT_EQ(side().fit_copy_btn->text(), QStringLiteral("📋  Copiar Resultado"));
    open("gaussiana.csv");
    fit("Gaussiano");
    const auto [x, y] = ws().exp_engine.get_data_xy("Canal 1", "Canal 2");
    // The same data and model fitted again, as the reference for the copied numbers.
    const FitResult expected = ws().exp_engine.apply_fit(x, y, "Gaussiano");
    const auto rows = copy();
    // Model, R², the column headings and one row for each of the three parameters.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (QStringList{"Modelo", "Gaussiano"}));
    EXPECT_EQ(rows[1][0], QStringLiteral("R²"));
    EXPECT_NEAR(number(rows[1][1]), expected.r2, 1e-10);
    EXPECT_EQ(rows[2], (QStringList{"Parâmetro", "Valor", "Erro padrão", "IC 95% (±)"}));
    const QStringList labels = {"A", "μ", "σ"};
    for (int k = 0; k < 3; ++k) {
        const QStringList& row = rows[std::size_t(3 + k)];
        ASSERT_EQ(row.size(), 4);
        EXPECT_EQ(row[0], labels[k]);
        const double value = expected.params[std::size_t(k)];
        // A relative tolerance, since the parameters may differ widely in size.
        EXPECT_NEAR(number(row[1]), value, 1e-9 * std::abs(value));
        const double se = number(row[2]), ci = number(row[3]);
        EXPECT_TRUE(se > 0.0 && se < 0.1 * std::abs(expected.params[std::size_t(k)])) << se;
        // The interval's half-width is the standard error times the 97.5% quantile of Student's t;
        // 197 degrees of freedom are 200 points less 3 parameters.
        EXPECT_NEAR(ci / se, 1.972, 1e-3) << "Student's t for 197 degrees of freedom";
        EXPECT_EQ(row[1].contains(','), false) << "'.' decimals";
    }
    EXPECT_EQ(dialogs.count("warning"), 0);
}

TEST_F(FitCopy, NothingToCopyWithoutAFitInTheLastDrawing) {
    EXPECT_TRUE(copy().empty());
    ASSERT_EQ(dialogs.count("warning"), 1);
    EXPECT_EQ(dialogs.shown.back().title, "Aviso");
    open("gaussiana.csv");
    fit("Linear");
    // at() throws on an empty result, so a failed copy is reported instead of reading a row that
    // does not exist.
    EXPECT_EQ(copy().at(0), (QStringList{"Modelo", "Linear"}));
    fit("Nenhum");  // this drawing has no fit: the earlier one is not offered
    EXPECT_TRUE(copy().empty());
    EXPECT_EQ(dialogs.count("warning"), 2);
}

TEST_F(FitCopy, CompleteShenFitWithItsLabels) {
    open("lente_termica.txt");
    fit("Lente Térmica (Shen Completo)");
    const auto rows = copy();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (QStringList{"Modelo", "Lente Térmica (Shen Completo)"}));
    EXPECT_EQ(rows[3][0], QStringLiteral("I₀"));
    EXPECT_EQ(rows[4][0], QStringLiteral("θ"));
    EXPECT_EQ(rows[5][0], QStringLiteral("tc"));
    // Column 2 is the standard error, which must be a finite number for each parameter.
    for (std::size_t k = 3; k < 6; ++k) EXPECT_TRUE(std::isfinite(number(rows[k][2]))) << k;
}

}  // namespace
