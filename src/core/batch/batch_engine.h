#pragma once
// BatchEngine: an ordered set of samples fitted alike through the shared experimental engine,
// their parameter table, parameter series, calibration line and stacked curves.
//
//   BatchEngine batch(exp_engine);
//   batch.add_from_file("lote/amostra_1.txt");
//   batch.fit_all("Lente Térmica (Shen)", 5e-5);
//   const auto [headers, rows] = batch.build_param_table();
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/batch/calibration.h"
#include "core/batch/sample_result.h"
#include "core/batch/spectra_stack.h"
#include "core/types.h"

namespace kovra {

class ExperimentalEngine;

// One entry of the full Shen geometry ("m", "M", "V"): a number or the text of one.
using GeometryValue = std::variant<double, std::string>;
using ShenGeometry = std::map<std::string, GeometryValue>;

// The geometry read from its map: m and V default to 1, M absent means M = m.
struct ShenSetup {
    double m = 1.0;
    std::optional<double> M;
    double V = 1.0;
};
// Throws Error naming the entry when a value is not a number (an empty M counts as absent).
ShenSetup read_shen_geometry(const ShenGeometry& geometry);

// How a fit run reports its progress and learns that it should stop. Both callables may be
// empty; both are called on the thread that called fit_all.
struct BatchProgress {
    // Called with (0, total) first and then with the count of samples done as each finishes.
    std::function<void(int done, int total)> on_progress;
    // Asked before the first sample and after each one; true starts no further sample: the
    // samples fitted so far keep their results and the others stay as they were.
    std::function<bool()> stop_requested;
    // Samples fitted at once (0: as many as the fitting engine's threads; 1: one after another).
    // "Automático (Melhor Ajuste)" runs its samples one after another, as it fits its models
    // side by side already.
    unsigned threads = 0;
};

// Headers and rows of text of the parameter table.
struct ParamTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

class BatchEngine {
public:
    static constexpr const char* FULL_SHEN = "Lente Térmica (Shen Completo)";

    explicit BatchEngine(ExperimentalEngine& exp);

    // The shared engine; the plot workspace owns it.
    ExperimentalEngine& exp;
    // In the order of addition.
    std::vector<SampleResult> samples;

    std::size_t n() const { return samples.size(); }
    void clear() { samples.clear(); }

    // Appends a sample with its points reordered by ascending x (a stable sort). Throws Error
    // when x and y differ in length.
    SampleResult& add_sample(const std::string& label, const Array& x, const Array& y,
                             const std::string& color = "");
    // Reads the file into a table of its own (the engine's data table stays as it is). A
    // position counts from the end when negative; one outside −count … count−1 takes the
    // first column for x and the last for y. The label defaults to the file's base name
    // without its last extension. Read errors pass unchanged.
    SampleResult& add_from_file(const std::string& path, const std::string& label = "", int col_x = 0,
                                int col_y = 1, const std::string& color = "");

    // Fits every sample alike, several at once. A failing sample gets its error text and no fit,
    // and the run goes on; only a geometry value that is not a number fails the call, before
    // any sample is touched.
    std::vector<SampleResult>& fit_all(const std::string& fit_type,
                                       std::optional<double> beam_radius_m = std::nullopt,
                                       bool average_cycles = false,
                                       std::optional<int> n_cycles = std::nullopt,
                                       const std::optional<ShenGeometry>& shen_geometry = std::nullopt,
                                       const BatchProgress& progress = {});

    // FWHM, x0 and tau of the peak and exponential models.
    static DerivedMap _derive(const std::string& name, const Array& popt);

    // Keys absent: every label of the first fitted sample.
    ParamTable build_param_table(const std::optional<std::vector<std::string>>& param_keys = std::nullopt,
                                 bool include_r2 = true, const std::vector<std::string>& derived_keys = {},
                                 const std::map<std::string, double>& scale = {}, int decimals = 4) const;

    // Exponent form with max(2, d−1) decimals for v ≠ 0 with |v| < 0.001 or |v| ≥ 10000, else
    // d decimals; nan, inf, -inf; a text as itself.
    static std::string _fmt(double v, int decimals = 4);
    static std::string _fmt(const DerivedValue& v, int decimals = 4);

    // One value per sample (NaN where missing) and the labels. Throws Error when the key names
    // a text-valued derived entry.
    std::pair<Array, std::vector<std::string>> parameter_series(const std::string& key,
                                                                double scale = 1.0) const;
    Calibration calibration(const Array& values, const std::vector<std::string>& categories = {},
                            const Array& errors = {}) const;
    std::vector<StackedTrace> stack_spectra(double offset_frac = 0.6, bool normalize = true) const;

private:
    void fit_one(SampleResult& s, const std::string& fit_type, std::optional<double> beam_radius_m,
                 bool average_cycles, std::optional<int> n_cycles, const std::optional<ShenSetup>& shen);
};

// The label of a file: its base name without the folder and the last extension.
std::string label_from_path(const std::string& path);

// Column index for a position among `count` columns; `fallback` when outside −count … count−1.
std::size_t column_position(int position, std::size_t count, std::size_t fallback);

}  // namespace kovra
