// Fit results and curves as text: the tab-separated copy of a fit and the CSV files, read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/analysis/fitting.h"
#include "core/analysis/thermal_lens.h"
#include "core/batch/sample_result.h"
#include "core/numerics/text_format.h"
#include "core/results/result_text.h"

namespace kovra {
namespace {

// Turns fits, sample tables and averaged curves into text and checks it, partly against literal
// strings and partly by parsing it again. read_back splits the text with a small parser of its
// own, so the writers are not judged by their own quoting code, and number converts single cells.
// errors and sample build results with invented uncertainties, which lets a test state its
// expected cells without running a fit. INF serves as an unbounded error that has to come through
// as the text inf.
constexpr double INF = std::numeric_limits<double>::infinity();
using Table = std::vector<std::vector<std::string>>;

// Lines split at line feeds, cells at `sep`; quoted cells as RFC 4180 has them.
Table read_back(const std::string& text, char sep) {
    Table rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character. The increment skips
            // the second of the pair, which would otherwise close the cell.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += text[++i];
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') {
            // From here to the closing quote, separators and line feeds belong to the cell.
            quoted = true;
        } else if (c == sep) {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            // The last cell of a line has no separator after it, so the line feed stores it. A
            // line such as "x,," therefore gives three cells, two of them empty.
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
        any = true;
    }
    // A last line without a line feed would never reach the rows, so it is reported here. Empty
    // text is accepted.
    EXPECT_TRUE(!any || text.back() == '\n') << "the last line ends in a line feed";
    return rows;
}

double number(const std::string& cell) {
    const auto v = parse_double(cell);
    EXPECT_TRUE(v.has_value()) << "not a number: " << cell;
    // NaN equals nothing, so a cell that is not a number also fails the caller's comparison.
    return v.value_or(std::nan(""));
}

numerics::ParameterErrors errors(Array se) {
    numerics::ParameterErrors e;
    // The interval is simply twice the error, so 0.015 gives 0.03 and an infinite error stays
    // infinite. This loop must run before se is moved from below.
    for (double v : se) e.ci95.push_back(2.0 * v);
    e.se = std::move(se);
    e.dof = 10;
    return e;
}

TEST(FitSummaryText, TabSeparatedLinesOfTheFit) {
    FitResult fit;
    fit.name = "Gaussiano";
    fit.r2 = 0.9876543210987654;
    fit.params = {2.5, -1e-7, 1234567.125};
    fit.uncertainty = errors({0.015, 3.3e-9, INF});
    const std::string text = fit_summary_tsv(summarize_fit(fit));
    // Numbers are written to ten significant digits: R² is rounded to 0.9876543211, while
    // 1234567.125 has exactly ten digits and stays whole.
    EXPECT_EQ(text,
              "Modelo\tGaussiano\n"
              "R²\t0.9876543211\n"
              "Parâmetro\tValor\tErro padrão\tIC 95% (±)\n"
              "A\t2.5\t0.015\t0.03\n"
              "μ\t-1e-07\t3.3e-09\t6.6e-09\n"
              "σ\t1234567.125\tinf\tinf\n");
    // Read back as a table, every number is the one it came from to 10 digits.
    const Table t = read_back(text, '\t');
    // Three leading lines (model, R² and column heads) and three parameters, so parameter k is in
    // row 3 + k.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_NEAR(number(t[1][1]), fit.r2, 1e-10);
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(t[3 + k].size(), 4u);
        // Exact equality holds because these values need no more than ten digits.
        EXPECT_EQ(number(t[3 + k][1]), fit.params[k]);
        EXPECT_EQ(number(t[3 + k][2]), fit.uncertainty.se[k]);
        EXPECT_EQ(number(t[3 + k][3]), fit.uncertainty.ci95[k]);
    }
}

TEST(FitSummaryText, LabelsByModel) {
    FitResult plain;
    plain.name = "Sem tabela";
    plain.params = {1.0, 2.0};
    // A model name without a label table falls back to p0, p1 and so on, one for each parameter.
    EXPECT_EQ(summarize_fit(plain).labels, (std::vector<std::string>{"p0", "p1"}));
    plain.name = "Lente Térmica + Offset";
    plain.params = {1.0, 0.1, 0.01, 0.0};
    EXPECT_EQ(summarize_fit(plain).labels, (std::vector<std::string>{"I_p", "θ", "tc", "C"}));
    TLFitResult shen;
    shen.params = {1.0, 0.2, 0.003};
    shen.r2 = 0.5;
    const FitSummary s = summarize_shen_full(shen);
    EXPECT_EQ(s.model, "Lente Térmica (Shen Completo)");
    EXPECT_EQ(s.labels, (std::vector<std::string>{"I₀", "θ", "tc"}));
    // A fit that carries no errors shows them as nan rather than misplacing them.
    EXPECT_EQ(read_back(fit_summary_tsv(s), '\t')[3], (std::vector<std::string>{"I₀", "1", "nan", "nan"}));
}

TEST(FitSummaryText, ApplyFitCopiesItsOwnErrors) {
    const Array x = {0, 1, 2, 3, 4, 5}, y = {1.1, 2.9, 5.2, 6.8, 9.1, 11.0};
    const FitResult fit = apply_fit(x, y, "Linear");
    const Table t = read_back(fit_summary_tsv(summarize_fit(fit)), '\t');
    // Three leading lines and the two parameters of the straight line.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], (std::vector<std::string>{"Modelo", "Linear"}));
    EXPECT_NEAR(number(t[3][2]), fit.uncertainty.se[0], 1e-10 * fit.uncertainty.se[0]);
    EXPECT_NEAR(number(t[4][3]), fit.uncertainty.ci95[1], 1e-10 * fit.uncertainty.ci95[1]);
}

TEST(CsvText, Fields) {
    // A comma, a quote, a line feed or a leading space brings on quoting. Empty and non-ASCII text
    // passes unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"amostra_1", "amostra_1"}, {"", ""},          {"a,b", "\"a,b\""},     {"diz \"x\"", "\"diz \"\"x\"\"\""},
        {"dois\nlinhas", "\"dois\nlinhas\""},         {" borda", "\" borda\""}, {"θ", "θ"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(csv_field(in), out) << in;
    // An empty last field still keeps the comma before it, so the number of columns holds.
    EXPECT_EQ(csv_line({"a", "b,c", ""}), "a,\"b,c\",\n");
}

// popt, labels and se run in parallel: entry k of each describes the same parameter.
SampleResult sample(const std::string& label, const std::string& model, Array popt, std::vector<std::string> labels,
                    Array se, double r2) {
    SampleResult s;
    s.label = label;
    s.model = model;
    s.popt = std::move(popt);
    s.plabels = std::move(labels);
    s.uncertainty = errors(std::move(se));
    s.r2 = r2;
    return s;
}

TEST(CsvText, ParameterTableReadBack) {
    std::vector<SampleResult> samples;
    samples.push_back(sample("a,1", "Lente Térmica (Shen)", {1.5, 0.125, 2e-3}, {"I_p", "θ", "tc"},
                             {0.01, 0.002, 1e-5}, 0.99875));
    // Derived values hold numbers as well as text, and they come without an error of their own.
    samples.back().derived.set("D", 1.5e-7);
    samples.back().derived.set("eq", "I(t) = x");
    samples.push_back(sample("=SOMA(1)", "Gaussiano", {3.0, 4.0, 0.5}, {"A", "μ", "σ"}, {0.1, INF, 0.2}, 0.5));
    // Only the label is set, as for a sample without a fit. It must still get a row.
    SampleResult failed;
    failed.label = "falhou";
    samples.push_back(failed);

    // All labels of the first fitted sample: the Gaussian has none of them.
    Table t = read_back(param_table_csv(samples), ',');
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], (std::vector<std::string>{"Amostra", "Modelo", "I_p", "σ(I_p)", "θ", "σ(θ)", "tc", "σ(tc)", "R²"}));
    // The comma in the label survives because the writer quoted the cell.
    EXPECT_EQ(t[1][0], "a,1");
    EXPECT_EQ(t[1][1], "Lente Térmica (Shen)");
    EXPECT_EQ(number(t[1][4]), 0.125);
    EXPECT_EQ(number(t[1][5]), 0.002);
    EXPECT_EQ(number(t[1][8]), 0.99875);
    // A spreadsheet would run a cell that begins with = as a formula, and the leading apostrophe
    // makes it text. The six parameter cells are empty, but R² is still given.
    EXPECT_EQ(t[2], (std::vector<std::string>{"'=SOMA(1)", "Gaussiano", "", "", "", "", "", "", "0.5"}));
    EXPECT_EQ(t[3], (std::vector<std::string>{"falhou", "", "", "", "", "", "", "", ""}));

    // Chosen keys, a derived one and a text one, and a scale that also scales the error.
    t = read_back(param_table_csv(samples, std::vector<std::string>{"θ", "D", "eq", "σ"}, {{"θ", 10.0}, {"σ", -2.0}}),
                  ',');
    EXPECT_EQ(t[0], (std::vector<std::string>{"Amostra", "Modelo", "θ", "σ(θ)", "D", "σ(D)", "eq", "σ(eq)", "σ", "σ(σ)",
                                              "R²"}));
    // The scale of 10 applies to both cells: 0.125 becomes 1.25 and its error 0.002 becomes 0.02.
    EXPECT_EQ(number(t[1][2]), 1.25);
    EXPECT_EQ(number(t[1][3]), 0.02);
    EXPECT_EQ(number(t[1][4]), 1.5e-7);
    // A derived value has no error, so the cell is empty rather than nan or 0.
    EXPECT_EQ(t[1][5], "");
    EXPECT_EQ(t[1][6], "I(t) = x");
    // The scale of -2 turns 0.5 into -1, while the error takes its absolute value: 0.2 * 2 = 0.4.
    EXPECT_EQ(number(t[2][8]), -1.0);
    EXPECT_EQ(number(t[2][9]), 0.4);
    EXPECT_EQ(t[2][2], "") << "the Gaussian has no θ";
    t = read_back(param_table_csv(samples, std::vector<std::string>{"μ"}), ',');
    // Compared as text to pin the format: the CSV writes a whole number as 4.0, unlike the
    // tab-separated copy, which writes 1 for 1.0.
    EXPECT_EQ(t[2], (std::vector<std::string>{"'=SOMA(1)", "Gaussiano", "4.0", "inf", "0.5"}));
}

TEST(CsvText, ParameterTableWithoutFits) {
    std::vector<SampleResult> samples(2);
    samples[0].label = "x";
    samples[1].label = "y";
    // With no fitted sample there are no labels to take columns from, so just the three fixed
    // columns remain.
    EXPECT_EQ(param_table_csv(samples), "Amostra,Modelo,R²\nx,,\ny,,\n");
}

TEST(CsvText, AverageReadBack) {
    const Array t = {0.0, 1e-4, 0.25}, mean = {1.0, 0.875, -3.5e12}, sigma = {0.0, 0.0125, 7.0};
    const Table rows = read_back(average_csv(t, mean, sigma), ',');
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"t", "média", "σ"}));
    for (std::size_t i = 0; i < 3; ++i) {
        // Exact equality: the CSV must give back the same double, from 1e-4 up to -3.5e12.
        EXPECT_EQ(number(rows[i + 1][0]), t[i]);
        EXPECT_EQ(number(rows[i + 1][1]), mean[i]);
        EXPECT_EQ(number(rows[i + 1][2]), sigma[i]);
    }
}

}  // namespace
}  // namespace kovra
