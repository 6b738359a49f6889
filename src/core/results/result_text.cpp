/*
 * Turns fits, batches of samples and averaged curves into text that other programs read. Clipboard
 * text starts from a FitSummary, which the two summarize functions fill from different fit types,
 * so fit_summary_tsv handles a single shape. CSV rows go through csv_line, which passes its fields
 * to csv_field, so callers hand over raw text and leave the quoting to it. An error the fit lacks
 * is written as NaN, while a value that does not apply to a sample becomes an empty cell that
 * keeps the columns aligned.
 */
#include "core/results/result_text.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "core/analysis/fit_models.h"
#include "core/analysis/fitting.h"
#include "core/analysis/thermal_lens.h"
#include "core/batch/sample_result.h"
#include "core/numerics/text_format.h"

namespace kovra {

namespace {

// The error of parameter k, or NaN when the fit carries none for it.
double error_at(const numerics::ParameterErrors& e, const Array& values, std::size_t k, bool interval) {
    const Array& v = interval ? e.ci95 : e.se;
    // The sizes must match exactly: with three parameters and an empty error array, k = 0, 1 and 2
    // all give NaN. k itself is not checked, so callers keep it below values.size().
    return v.size() == values.size() ? v[k] : std::numeric_limits<double>::quiet_NaN();
}

// A text cell from outside (a sample's label, taken from its file name): one that a spreadsheet
// would read as a formula gets a leading apostrophe, which keeps it text.
std::string text_cell(const std::string& text) {
    // The test looks at the first character only: "=a1" becomes "'=a1", and a label such as "-5 C"
    // gets the apostrophe too. Empty text is tested first because front() needs a character.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return "'" + text;
    return text;
}

}  // namespace

FitSummary summarize_fit(const FitResult& fit) {
    FitSummary s{fit.name, fit.r2, {}, fit.params, fit.uncertainty};
    const auto* labels = param_labels_for(fit.name);
    // One label is pushed per parameter, so labels and params end up equally long. A label table
    // shorter than the fit is filled up by index: with three labels and four parameters the last
    // one is "p3".
    for (std::size_t k = 0; k < fit.params.size(); ++k)
        s.labels.push_back(labels && k < labels->size() ? (*labels)[k] : "p" + std::to_string(k));
    return s;
}

FitSummary summarize_shen_full(const TLFitResult& fit) {
    return {"Lente Térmica (Shen Completo)", fit.r2, {"I₀", "θ", "tc"}, fit.params, fit.uncertainty};
}

std::string fit_summary_tsv(const FitSummary& fit) {
    const auto number = [](double v) { return fmt_g(v, 10); };
    std::string text = "Modelo\t" + fit.model + "\nR²\t" + number(fit.r2) + "\n";
    text += "Parâmetro\tValor\tErro padrão\tIC 95% (±)\n";
    // A FitSummary can be filled by hand, so the shorter of the two lists bounds the rows.
    const std::size_t n = std::min(fit.labels.size(), fit.params.size());
    for (std::size_t k = 0; k < n; ++k)
        text += fit.labels[k] + "\t" + number(fit.params[k]) + "\t" +
                number(error_at(fit.uncertainty, fit.params, k, false)) + "\t" +
                number(error_at(fit.uncertainty, fit.params, k, true)) + "\n";
    return text;
}

std::string csv_field(const std::string& text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        // An inner quote is written twice, so a "b" comes out as "a ""b""".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k) line += ',';
        line += csv_field(fields[k]);
    }
    return line + "\n";
}

std::string param_table_csv(const std::vector<SampleResult>& samples,
                            const std::optional<std::vector<std::string>>& param_keys,
                            const std::map<std::string, double>& scale) {
    const auto reference = std::find_if(samples.begin(), samples.end(), [](const auto& s) { return s.fitted(); });
    std::vector<std::string> keys;
    // Keys given by the caller win, even an empty list. Without them and without a fitted sample
    // there are no keys, and the header is just "Amostra,Modelo,R²".
    if (param_keys) keys = *param_keys;
    else if (reference != samples.end()) keys = reference->plabels;

    std::vector<std::string> header = {"Amostra", "Modelo"};
    for (const auto& key : keys) {
        header.push_back(key);
        header.push_back("σ(" + key + ")");
    }
    header.push_back("R²");
    std::string text = csv_line(header);

    for (const SampleResult& s : samples) {
        std::vector<std::string> row = {text_cell(s.label)};
        if (!s.fitted()) {
            // Pads the row with empty cells to the width of the header, so that a sample without a
            // fit still has every column.
            row.resize(header.size());
            text += csv_line(row);
            continue;
        }
        row.push_back(s.model);
        for (const auto& key : keys) {
            const auto it = scale.find(key);
            const double factor = it == scale.end() ? 1.0 : it->second;
            const std::size_t n = std::min(s.popt.size(), s.plabels.size());
            // The search stops at n, so a label without a fitted value counts as not found (k ==
            // n) and the key is then tried among the derived values.
            const std::size_t k = static_cast<std::size_t>(std::find(s.plabels.begin(), s.plabels.begin() + n, key) -
                                                           s.plabels.begin());
            if (k < n) {
                row.push_back(repr(s.popt[k] * factor));
                // An error is a width, so it takes the size of the factor without its sign: a
                // factor of -1000 turns 0.002 ± 0.0001 into -2 ± 0.1.
                row.push_back(repr(error_at(s.uncertainty, s.popt, k, false) * std::abs(factor)));
            } else if (const DerivedValue* v = s.derived.find(key)) {
                const double* d = std::get_if<double>(v);
                row.push_back(d ? repr(*d * factor) : text_cell(std::get<std::string>(*v)));
                row.emplace_back();
            } else {
                // This sample's model has no such key; two empty cells stand for the value and its
                // σ.
                row.resize(row.size() + 2);
            }
        }
        row.push_back(s.r2 ? repr(*s.r2) : std::string());
        text += csv_line(row);
    }
    return text;
}

std::string average_csv(const Array& t, const Array& mean, const Array& sigma) {
    std::string text = csv_line({"t", "média", "σ"});
    const std::size_t n = std::min({t.size(), mean.size(), sigma.size()});
    for (std::size_t i = 0; i < n; ++i) text += csv_line({repr(t[i]), repr(mean[i]), repr(sigma[i])});
    return text;
}

}  // namespace kovra
