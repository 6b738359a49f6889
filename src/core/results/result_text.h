#pragma once
// Fit results and curves as text for other programs: a fit as tab-separated lines for the
// clipboard, the batch parameter table and an averaged curve as CSV. Numbers are written with
// '.' decimals, in the CSV files with every digit that tells the double apart (as repr), in the
// copied fit with 10 significant digits (%.10g); an infinite error as inf.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/numerics/parameter_errors.h"
#include "core/types.h"

namespace kovra {

struct FitResult;
struct TLFitResult;
struct SampleResult;

// One fit as the copy of its result shows it.
struct FitSummary {
    std::string model;
    double r2 = 0.0;
    std::vector<std::string> labels;  // one per parameter
    Array params;
    numerics::ParameterErrors uncertainty;
};

// Labels from the model's label table ("p0", "p1", … for a name without one).
FitSummary summarize_fit(const FitResult& fit);
// The full Shen fit: labels "I₀", "θ", "tc".
FitSummary summarize_shen_full(const TLFitResult& fit);

// "Modelo\t<name>", "R²\t<r2>", a header "Parâmetro\tValor\tErro padrão\tIC 95% (±)", then one
// line per parameter: label, value, standard error, half-width of the 95 % interval. Every line
// ends in a line feed.
std::string fit_summary_tsv(const FitSummary& fit);

// One CSV field: quoted (inner quotes doubled) when it holds a comma, a quote, a line break or
// blanks at either end.
std::string csv_field(const std::string& text);
// Fields joined by commas, ended by a line feed.
std::string csv_line(const std::vector<std::string>& fields);

// The batch parameter table with standard errors: "Amostra", "Modelo", then per key its value
// and "σ(key)", then "R²". Keys and scale factors as in the table shown (keys absent: every
// label of the first fitted sample); a key that names a derived quantity has no error (empty
// cell), a text-valued one is written as its text; a sample without a fit has empty cells. A
// label (or text) that a spreadsheet would take for a formula (=, +, -, @ first) is written
// with a leading apostrophe.
std::string param_table_csv(const std::vector<SampleResult>& samples,
                            const std::optional<std::vector<std::string>>& param_keys = std::nullopt,
                            const std::map<std::string, double>& scale = {});

// An averaged curve: "t,média,σ" and one line per point.
std::string average_csv(const Array& t, const Array& mean, const Array& sigma);

}  // namespace kovra
