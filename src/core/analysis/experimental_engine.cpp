/*
 * Gives callers a single class over the data table, signal, baseline and thermal-lens routines,
 * most of which live in other namespaces. Only loading a file changes the table held in df, and
 * column extraction needs that load first. The other operations work on arrays passed in, so a
 * caller usually loads, extracts a sorted x/y pair, then hands it to a correction or an average.
 * Bad input surfaces as Error, except while averaging several files, where an unusable one is
 * passed over.
 */
#include "core/analysis/experimental_engine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/analysis/baseline.h"
#include "core/error.h"
#include "core/analysis/signal.h"
#include "core/analysis/tl_averaging.h"

namespace kovra {

ExperimentalEngine::ExperimentalEngine() = default;
ExperimentalEngine::~ExperimentalEngine() = default;

// ---- data files ----------------------------------------------------------------------------

std::vector<std::string> ExperimentalEngine::load_file(const std::string& filepath) {
    // The read goes into a local first, so if it throws, df still holds the previous table.
    DataTable table = read_data_file(filepath);
    df = std::move(table);
    return df->names;
}

std::pair<Array, Array> ExperimentalEngine::get_data_xy(const std::string& col_x,
                                                        const std::string& col_y) const {
    // With no table loaded both pointers stay null, so that case ends in the same Error as an
    // unknown column name.
    const Array* cx = df ? df->find(col_x) : nullptr;
    const Array* cy = df ? df->find(col_y) : nullptr;
    if (!cx || !cy || cx->size() != cy->size())
        throw Error("Colunas inválidas ou arquivo não carregado.");
    const std::size_t n = cx->size();
    std::vector<std::size_t> order(n);
    // Sorting row indices instead of values lets one permutation reorder both columns, keeping
    // each y with its x. The stable sort leaves rows of equal x in file order.
    std::iota(order.begin(), order.end(), 0);
    // NaN times go last, as an array sort places them.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double xa = (*cx)[a], xb = (*cx)[b];
        // A plain less-than would make NaN equivalent to every number and break the strict weak
        // ordering the sort requires. Here x = {3, NaN, 1} gives the order {2, 0, 1}.
        if (std::isnan(xb)) return !std::isnan(xa);
        return xa < xb;
    });
    Array x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = (*cx)[order[i]];
        y[i] = (*cy)[order[i]];
    }
    return {std::move(x), std::move(y)};
}

// ---- signal --------------------------------------------------------------------------------

double ExperimentalEngine::calculate_integral(const Array& x, const Array& y) const {
    return signal::integral(x, y);
}

std::pair<Array, Array> ExperimentalEngine::calculate_derivative(const Array& x, const Array& y) const {
    return {x, signal::derivative(x, y)};
}

Array ExperimentalEngine::smooth_data(const Array& y, double window) const {
    return signal::smooth(y, window);
}

// ---- baselines -----------------------------------------------------------------------------

Array ExperimentalEngine::correct_baseline(const Array& x, const Array& y, const std::string& method,
                                           double lam) const {
    // The method is found by substring, so a longer display label still matches, and the first hit
    // wins. Only ALS uses lam. A name that matches nothing returns y uncorrected instead of
    // failing.
    Array base;
    if (method.find("Linear") != std::string::npos) base = baseline::linear(x, y);
    else if (method.find("Polinomial") != std::string::npos) base = baseline::cubic_edges(x, y);
    else if (method.find("ALS") != std::string::npos) return _als_baseline(x, y, lam);
    else if (method.find("Mínimo") != std::string::npos) base = baseline::local_minimum(x, y);
    else return y;
    Array out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) out[i] = y[i] - base[i];
    return out;
}

// x plays no part: the smoothness penalty works on neighbouring samples, as if they were evenly
// spaced. Fewer than 3 points, or niter below 1, raises Error.
Array ExperimentalEngine::_als_baseline(const Array& x, const Array& y, double lam, double p,
                                        int niter) const {
    const Array z = baseline::als(y, lam, p, niter);
    Array out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) out[i] = y[i] - z[i];
    return out;
}

// Returns the baseline itself, unlike correct_baseline, which returns the signal with it
// subtracted. Fewer than 2 points raises Error.
Array ExperimentalEngine::compute_manual_baseline(
    const Array& x, const std::vector<std::pair<double, double>>& baseline_points) const {
    return baseline::manual(x, baseline_points);
}

// ---- thermal-lens averaging ----------------------------------------------------------------

TLFilesAverage ExperimentalEngine::average_tl_files(const std::vector<std::string>& file_list,
                                                    int col_x_idx, int col_y_idx) {
    Array common;
    std::vector<Array> contributions;
    for (const auto& path : file_list) {
        // The try covers one file, and its contribution is appended last, so an Error midway
        // leaves the average untouched. Exceptions of other types still reach the caller.
        try {
            // Read into a table of its own: the loaded data file stays what the panel names.
            const DataTable table = read_data_file(path);
            const auto ncols = static_cast<long long>(table.column_count());
            // With 3 columns, -1 becomes 2, while 3 and -4 give no position and the file is
            // skipped.
            auto position = [&](long long idx) -> std::optional<std::size_t> {
                if (idx >= ncols) return std::nullopt;
                if (idx < 0) idx += ncols;
                if (idx < 0) return std::nullopt;
                return static_cast<std::size_t>(idx);
            };
            const auto px = position(col_x_idx), py = position(col_y_idx);
            if (!px || !py) continue;
            const Array& tx = table.columns[*px];
            const Array& ty = table.columns[*py];
            std::vector<std::size_t> order(tx.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return tx[a] < tx[b]; });
            Array t(tx.size()), v(tx.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                t[i] = tx[order[i]];
                v[i] = ty[order[i]];
            }
            // The first usable file sets the common time grid and enters unresampled; later files
            // are evaluated at its times. The order of file_list therefore affects the result.
            if (contributions.empty()) {
                common = std::move(t);
                contributions.push_back(std::move(v));
                continue;
            }
            if (t.size() < 2) continue;  // cannot be interpolated
            Array at(common.size());
            for (std::size_t i = 0; i < common.size(); ++i) at[i] = tl::interp_extrapolate(t, v, common[i]);
            contributions.push_back(std::move(at));
        } catch (const Error&) {
            // A file that cannot be used is skipped without a message.
        }
    }
    // Thrown outside the per-file try, so this one does reach the caller.
    if (contributions.empty()) throw Error("Nenhum arquivo TL válido foi carregado.");
    TLFilesAverage out;
    out.t = common;
    out.n = static_cast<int>(contributions.size());
    const std::size_t m = common.size();
    const double c = static_cast<double>(contributions.size());
    out.mean.assign(m, 0.0);
    out.std.assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        double s = 0.0;
        for (const auto& v : contributions) s += v[i];
        const double mean = s / c;
        double ss = 0.0;
        // Dividing by the file count, values 1 and 3 give mean 2, ss 2 and deviation 1; a single
        // file gives 0 for finite values.
        for (const auto& v : contributions) ss += (v[i] - mean) * (v[i] - mean);
        out.mean[i] = mean;
        out.std[i] = std::sqrt(ss / c);
    }
    return out;
}

TLCycleAverage ExperimentalEngine::average_tl_intra(const Array& x, const Array& y,
                                                    std::optional<int> n_cycles, bool normalize) const {
    tl::CycleAverage r = tl::average_cycles(x, y, n_cycles, normalize);
    return {std::move(r.t), std::move(r.mean), std::move(r.std), r.n_cycles, r.period};
}

TLDecay ExperimentalEngine::average_tl_decay(const Array& x, const Array& y,
                                             std::optional<int> n_cycles) const {
    tl::Decay r = tl::average_decay(x, y, n_cycles);
    return {std::move(r.t), std::move(r.y), std::move(r.std), r.n_cycles, r.period};
}

}  // namespace kovra
