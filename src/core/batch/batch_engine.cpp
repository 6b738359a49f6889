// The samples of a batch and the fit run over them.
#include "core/batch/batch_engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>

#include "core/analysis/experimental_engine.h"
#include "core/analysis/fitting.h"
#include "core/batch/parallel/sample_runner.h"
#include "core/data/data_file.h"
#include "core/error.h"
#include "core/numerics/text_format.h"

namespace kovra {

namespace {

constexpr const char* FIT_FAILED = "ajuste não convergiu";
// The text of the caught exception is appended to this prefix.
constexpr const char* DECAY_FAILED = "média das quedas falhou: ";

// The FFT planner of the cycle averaging serves one thread at a time.
std::mutex averaging_mutex;

// A value that is already a number passes unchanged and text is parsed. read_shen_geometry turns
// an empty result into an error.
std::optional<double> geometry_number(const GeometryValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    return parse_double(std::get<std::string>(v));
}

bool empty_text(const GeometryValue& v) {
    const std::string* s = std::get_if<std::string>(&v);
    return s && s->empty();
}

// The extra record of a thermal-lens fit as derived quantities, in the record's order.
DerivedMap derived_from(const TLExtra& e) {
    // Absent optionals get no entry at all, so a lookup can tell "not part of this model" from a
    // value of 0.
    DerivedMap d;
    d.set("I_0", e.I_0);
    d.set("I_inf", e.I_inf);
    d.set("Irel", e.Irel);
    d.set("theta", e.theta);
    d.set("tc", e.tc);
    if (e.m) d.set("m", *e.m);
    if (e.M) d.set("M", *e.M);
    if (e.V) d.set("V", *e.V);
    d.set("model", e.model);
    if (e.D) d.set("D", *e.D);
    d.set("eq", e.eq);
    return d;
}

// Names without a label list get numbered labels: three parameters become p0, p1, p2.
std::vector<std::string> labels_for(const std::string& name, std::size_t n_params) {
    if (const auto* labels = param_labels_for(name)) return *labels;
    std::vector<std::string> generic;
    for (std::size_t k = 0; k < n_params; ++k) generic.push_back(fmt::format("p{}", k));
    return generic;
}

bool is_tl_name(const std::string& name) {
    return std::find(_TL_MODELS.begin(), _TL_MODELS.end(), name) != _TL_MODELS.end();
}

}  // namespace

// ---- samples -------------------------------------------------------------------------------

void DerivedMap::set(const std::string& name, DerivedValue value) {
    // Replacing a value keeps its place and a new name goes to the end, so the entries stay in the
    // order of first insertion.
    for (auto& [key, v] : entries_)
        if (key == name) {
            v = std::move(value);
            return;
        }
    entries_.emplace_back(name, std::move(value));
}

// The pointer leads into the stored entries; use it before the map is changed again.
const DerivedValue* DerivedMap::find(std::string_view name) const {
    for (const auto& [key, v] : entries_)
        if (key == name) return &v;
    return nullptr;
}

// Empty both for an unknown name and for an entry holding text, such as "model" or "eq".
std::optional<double> DerivedMap::number(std::string_view name) const {
    const DerivedValue* v = find(name);
    if (!v) return std::nullopt;
    if (const double* d = std::get_if<double>(v)) return *d;
    return std::nullopt;
}

// Drops the fit only. The curves, the averaged flag and the error text stay, which fit_one relies
// on when averaging succeeded but the fit did not.
void SampleResult::clear_fit() {
    model.clear();
    popt.clear();
    plabels.clear();
    r2.reset();
    func = nullptr;
    uncertainty = {};
    derived.clear();
}

BatchEngine::BatchEngine(ExperimentalEngine& engine) : exp(engine) {}

// Stores the points sorted by x, with equal x in their given order. The returned reference points
// into the samples vector, so adding another sample may invalidate it.
SampleResult& BatchEngine::add_sample(const std::string& label, const Array& x, const Array& y,
                                      const std::string& color) {
    if (x.size() != y.size()) throw Error("As curvas x e y da amostra têm tamanhos diferentes.");
    const std::size_t n = x.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // NaN abscissae go last, as an array sort places them.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // A plain < with NaN is not the consistent ordering the sort requires. With this rule x =
        // 3, NaN, 1 becomes 1, 3, NaN.
        if (std::isnan(x[b])) return !std::isnan(x[a]);
        return x[a] < x[b];
    });
    SampleResult s;
    s.label = label;
    s.color = color;
    s.x.resize(n);
    s.y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.x[i] = x[order[i]];
        s.y[i] = y[order[i]];
    }
    // The loaded curves are kept apart because fit_one may replace x and y by an averaged decay.
    s.x_loaded = s.x;
    s.y_loaded = s.y;
    samples.push_back(std::move(s));
    return samples.back();
}

// Negative positions count from the end. With four columns 2 stays 2, −1 gives 3, and 7 or −5
// gives the fallback. The signed wide type keeps the comparison with count correct for negative
// values.
std::size_t column_position(int position, std::size_t count, std::size_t fallback) {
    const long long p = position;
    const long long c = static_cast<long long>(count);
    if (p >= 0 && p < c) return static_cast<std::size_t>(p);
    if (p < 0 && p >= -c) return static_cast<std::size_t>(c + p);
    return fallback;
}

// Cuts only the last extension and accepts both slash styles: "dir/a.b.csv" gives "a.b". A leading
// dot is not taken as an extension, so ".data" stays whole.
std::string label_from_path(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base;
}

// A column outside the table falls back to the first one for x and the last one for y.
SampleResult& BatchEngine::add_from_file(const std::string& path, const std::string& label, int col_x,
                                         int col_y, const std::string& color) {
    const DataTable table = read_data_file(path);
    const std::size_t count = table.column_count();
    const Array& x = table.columns[column_position(col_x, count, 0)];
    const Array& y = table.columns[column_position(col_y, count, count - 1)];
    return add_sample(label.empty() ? label_from_path(path) : label, x, y, color);
}

// ---- fit run -------------------------------------------------------------------------------

ShenSetup read_shen_geometry(const ShenGeometry& geometry) {
    ShenSetup setup;
    const auto read = [&](const char* key) -> std::optional<double> {
        const auto it = geometry.find(key);
        if (it == geometry.end()) return std::nullopt;
        if (std::string(key) == "M" && empty_text(it->second)) return std::nullopt;
        const std::optional<double> v = geometry_number(it->second);
        if (!v) throw Error(fmt::format("Geometria inválida: o valor de {} não é um número.", key));
        return v;
    };
    setup.m = read("m").value_or(1.0);
    setup.M = read("M");
    setup.V = read("V").value_or(1.0);
    return setup;
}

std::vector<SampleResult>& BatchEngine::fit_all(const std::string& fit_type, std::optional<double> beam_radius_m,
                                                bool average_cycles, std::optional<int> n_cycles,
                                                const std::optional<ShenGeometry>& shen_geometry,
                                                const BatchProgress& progress) {
    // Geometry is read before any sample is touched, so a bad value throws with earlier results
    // intact. A given geometry selects the full Shen fit whatever fit_type says.
    std::optional<ShenSetup> shen;
    if (shen_geometry) shen = read_shen_geometry(*shen_geometry);
    else if (fit_type == FULL_SHEN) shen = ShenSetup{};

    // The model map is built here, once, before any worker reads it.
    (void)_all_models();
    batch_parallel::SampleRunOptions run;
    run.on_progress = progress.on_progress;
    run.stop_requested = progress.stop_requested;
    run.threads = progress.threads ? progress.threads : batch_parallel::default_threads();
    if (fit_type == "Automático (Melhor Ajuste)" && !shen) run.threads = 1;
    // Each call writes only to its own sample and the vector is not resized meanwhile, so the
    // samples need no lock. A sample for which fit_one is not called keeps its former state.
    batch_parallel::run_samples(
        samples.size(),
        [&](std::size_t i) { fit_one(samples[i], fit_type, beam_radius_m, average_cycles, n_cycles, shen); }, run);
    return samples;
}

// Resets the sample, optionally replaces its curve by the averaged decay, then takes one of three
// routes: full Shen, thermal-lens model or general fit. Standard exceptions from averaging and
// fitting end up in s.error, so one bad sample does not stop the others.
void BatchEngine::fit_one(SampleResult& s, const std::string& fit_type, std::optional<double> beam_radius_m,
                          bool average_cycles, std::optional<int> n_cycles, const std::optional<ShenSetup>& shen) {
    s.error.clear();
    s.averaged = false;
    // Starting from the loaded curves keeps a repeated run from averaging an already averaged
    // decay.
    s.x = s.x_loaded;
    s.y = s.y_loaded;
    // A run that fails for the sample leaves no earlier numbers behind.
    s.clear_fit();

    if (average_cycles) {
        try {
            // The lock lives only inside this lambda, so averaging is serialised while the fits
            // that follow can overlap. The curves are replaced after it returns, so a failure
            // leaves the loaded ones in place.
            TLDecay decay = [&] {
                const std::lock_guard lock(averaging_mutex);
                return exp.average_tl_decay(s.x, s.y, n_cycles);
            }();
            s.x = std::move(decay.t);
            s.y = std::move(decay.y);
            s.averaged = true;
        } catch (const std::exception& e) {
            s.error = DECAY_FAILED;
            s.error += e.what();
            return;
        }
    }

    // A radius of 0 counts as not given, and no D is computed from it in the thermal-lens branch.
    const bool radius = beam_radius_m && *beam_radius_m != 0.0;
    try {
        if (shen) {
            TLFitResult fit = exp.fit_shen_full(s.x, s.y, shen->m, shen->M, shen->V, beam_radius_m);
            s.model = FULL_SHEN;
            s.func = std::move(fit.model);
            s.popt = std::move(fit.params);
            s.r2 = fit.r2;
            s.uncertainty = std::move(fit.uncertainty);
            s.plabels = {"I₀", "θ", "tc"};
            s.derived = derived_from(fit.extra);
        } else if (is_tl_name(fit_type)) {
            TLFitResult fit = exp.fit_thermal_lens_robust(s.x, s.y, fit_type);
            s.model = fit_type;
            s.func = std::move(fit.model);
            s.popt = std::move(fit.params);
            s.r2 = fit.r2;
            s.uncertainty = std::move(fit.uncertainty);
            s.plabels = labels_for(fit_type, s.popt.size());
            s.derived = derived_from(fit.extra);
            // D = radius² / (4·tc), with the third parameter as tc. A radius of 4e-5 and tc = 0.01
            // give 1.6e-9 / 0.04 = 4e-8. A tc that is zero, negative or NaN adds no D.
            if (radius && s.popt.size() > 2 && s.popt[2] > 0.0)
                s.derived.set("D", *beam_radius_m * *beam_radius_m / (4.0 * s.popt[2]));
        } else {
            FitResult fit = exp.apply_fit(s.x, s.y, fit_type);
            // This route can report failure by an empty result instead of an exception. The fit
            // fields were cleared above, so only the error is left to set.
            if (fit.empty()) {
                s.error = FIT_FAILED;
                return;
            }
            // The name comes from the result, not from the request, and labels and derived values
            // follow it.
            s.model = fit.name;
            s.func = std::move(fit.model);
            s.popt = std::move(fit.params);
            s.r2 = fit.r2;
            s.uncertainty = std::move(fit.uncertainty);
            s.plabels = labels_for(s.model, s.popt.size());
            s.derived = _derive(s.model, s.popt);
        }
    } catch (const std::exception& e) {
        // An exception may arrive after some fields were filled, for example from the derived
        // values, so the partial fit is cleared.
        s.clear_fit();
        s.error = e.what();
    }
}

}  // namespace kovra
