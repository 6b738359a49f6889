/*
 * Fits thermal-lens signals by bounded least squares from a grid of starting points and reports
 * the best fit with its errors, end values and a printable equation. Both fitting functions follow
 * the same path: they estimate amplitude, θ and tc from the data, spread factors around the
 * estimates, and hand the grid, bounds and analytic Jacobian to one search. The search may run
 * starts on several threads but judges them in grid order, so the order of the factors can affect
 * which fit wins. A search that finds nothing, or is abandoned, ends in an Error. Parameters keep
 * the order amplitude, θ, tc and, where present, offset throughout, and the helpers index them by
 * position.
 */
#include "core/analysis/thermal_lens.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "core/error.h"
#include "core/analysis/fitting.h"
#include "core/numerics/least_squares_trf.h"
#include "core/numerics/shen_jacobian.h"
#include "core/numerics/text_format.h"
#include "core/parallel/ordered_tasks.h"

namespace kovra {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const char* const ROBUST_FAILED =
    "Ajuste de Lente Térmica falhou em todos os pontos de partida.\n"
    "Verifique se os dados correspondem a um sinal I(t) de LT.";
const char* const SHEN_FULL_FAILED = "Ajuste Shen completo falhou em todos os pontos de partida.";

// A monotonic clock, so a change of the system time cannot shorten or stretch the search budget.
double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Gives 0 for an empty array, and skips NaN because std::max keeps its first argument when the
// comparison is false.
double max_abs(const Array& y) {
    double a = 0.0;
    for (double v : y) a = std::max(a, std::abs(v));
    return a;
}

struct Grid3 {
    std::vector<double> first, second, third;
};

// The R² starts at −∞ so that the first successful start with a finite R² is accepted, however
// poor it is.
struct SearchOutcome {
    bool found = false;
    Array params;
    double r2 = -INF;
};

// Analytic Jacobian of model − y at the search's abscissae (column-major, one column per
// parameter).
using TLJacobian = std::function<void(const double* p, double* J)>;

// I = I_p·b², b = 1 − θ/u, u = 1 + 2·tc/t (and + C), from the abscissae's inverse_times.
void shen_jacobian(const Array& inv_t, const double* p, double* J, bool offset) {
    const std::size_t m = inv_t.size();
    shen::jacobian_columns(inv_t.data(), m, p[0], p[1], p[2], J, J + m, J + 2 * m);
    // The offset enters the model as a plain sum, so its derivative is 1 at every sample.
    if (offset) std::fill(J + 3 * m, J + 4 * m, 1.0);
}

// I = I0·b², b = 1 − (θ/2)·atan(z), z = 2mV / (G·tc/(2t) + R).
void shen_full_jacobian(const Array& x, const double* p, double* J, double m_, double M, double V) {
    const std::size_t m = x.size();
    const double G = (1.0 + 2.0 * M) * (1.0 + 2.0 * M) + V * V;
    const double R = 1.0 + 2.0 * m_ + V * V;
    for (std::size_t i = 0; i < m; ++i) {
        // Times at or near 0 are replaced by 1e-30 to keep the division by t finite; for positive
        // tc, den then becomes huge and z goes to 0, the start of the signal.
        const double t = std::abs(x[i]) < 1e-30 ? 1e-30 : x[i];
        const double den = G * (p[2] / (2.0 * t)) + R;
        const double z = 2.0 * m_ * V / den;
        const double a = std::atan(z);
        const double b = 1.0 - (p[1] / 2.0) * a;
        const double dz_dtc = -2.0 * m_ * V * (G / (2.0 * t)) / (den * den);
        J[i] = b * b;
        // From dI/dθ = 2·I0·b·(−a/2), where the factors of 2 cancel. The tc column uses the same
        // cancellation and the chain rule through atan, whose derivative is 1/(1 + z²).
        J[m + i] = -p[0] * b * a;
        J[2 * m + i] = -p[0] * b * p[1] * dz_dtc / (1.0 + z * z);
    }
}

// The starts in the order they are judged: I outer, θ middle, tc inner.
std::vector<Array> grid_starts(const Grid3& grid, const Array& extra_start) {
    std::vector<Array> starts;
    for (double i0 : grid.first) {
        for (double th : grid.second) {
            for (double tc : grid.third) {
                Array start = {i0, th, tc};
                // The extra values are appended to each start without multiplying the grid, so an
                // offset adds a parameter but no further starts.
                start.insert(start.end(), extra_start.begin(), extra_start.end());
                starts.push_back(std::move(start));
            }
        }
    }
    return starts;
}

// Thrown by the residuals of a start whose outcome an earlier start has made moot, or of a
// search given up.
struct MootStart {};

// Judges the starts in order, keeping the strictly best R² (the earlier start on ties); stops
// after the first start at which the best R² passes 0.9985, or once the budget is spent. The
// starts run side by side (each on one thread); the outcome and the log are those of running
// them one after another, since each start's fit is independent of the others.
// With an evaluator of the model (bit for bit its values), the residuals are formed without
// allocation; with normal equations (bit for bit those of jac), the Jacobian is not formed.
SearchOutcome grid_search(const ModelFunction& model, ModelEvaluator* evaluator,
                          const TLJacobian& jac, const numerics::NormalEquationsFunction& normal,
                          const Array& x, const Array& y, const Grid3& grid, const Array& extra_start,
                          const Array& lower, const Array& upper, const TLSearchOptions& options) {
    const auto clock = options.clock ? options.clock : std::function<double()>(steady_seconds);
    const double started = clock();
    const std::size_t m = y.size();
    const std::vector<Array> starts = grid_starts(grid, extra_start);
    // Sized before any thread runs: each start writes only its own slot, so no lock or resizing is
    // needed.
    std::vector<TLStart> outcomes(starts.size());
    numerics::TrfOptions trf;
    trf.max_evaluations = 20000;
    trf.normal_equations = normal;

    std::atomic<bool> abandoned{false};
    // Once the callback says true the answer is latched, so every thread sees the search as given
    // up without asking again. The callback can be called from several threads at once. Relaxed
    // ordering is enough because the flag guards no other data.
    const auto given_up = [&] {
        if (!abandoned.load(std::memory_order_relaxed) && options.abandon && options.abandon())
            abandoned.store(true, std::memory_order_relaxed);
        return abandoned.load(std::memory_order_relaxed);
    };

    const parallel::OrderedTask run_start = [&](std::size_t k, const parallel::OrderedStop& stop) {
        const Array& start = starts[k];
        Array p(start.size());
        const numerics::ResidualFunction residuals = [&](const double* params, double* r) {
            // The check sits in the residuals because the solver calls them throughout a fit;
            // throwing is how a start gets out of the solver midway.
            if (stop.moot(k) || given_up()) throw MootStart{};
            if (evaluator) return evaluator->residuals(params, y.data(), m, r);
            p.assign(params, params + start.size());
            const Array yp = model(x, p);
            for (std::size_t i = 0; i < m; ++i) r[i] = yp[i] - y[i];
        };
        const numerics::JacobianFunction jacobian = [&](const double* params, const double*,
                                                        double* J) { jac(params, J); };
        try {
            numerics::TrfResult fit =
                numerics::least_squares_trf(residuals, m, start, lower, upper, trf, jacobian);
            TLStart& logged = outcomes[k];
            // A failed fit keeps R² NaN and no parameters, but its start and evaluation count
            // still reach the log.
            logged = {start, fit.success(), {}, NaN, fit.evaluations};
            if (fit.success()) {
                // R² is computed from the model itself, not from the solver's cost, so it is on
                // the same scale as the R² of other fits.
                logged.r2 = _r2(y, model(x, fit.params));
                logged.params = std::move(fit.params);
            }
        } catch (const MootStart&) {
        }
    };

    SearchOutcome best;
    const parallel::OrderedAccept judge = [&](std::size_t k) {
        // Checked before the slot is read, since a start stopped by the abandonment has left its
        // outcome unfilled.
        if (given_up()) return false;
        const TLStart& outcome = outcomes[k];
        // A NaN R² compares false here, so such a fit can never become the best one.
        if (outcome.ok && outcome.r2 > best.r2) {
            best.found = true;
            best.r2 = outcome.r2;
            best.params = outcome.params;
        }
        // Logged before the stopping test, so the start that ends the search is in the log too.
        if (options.log) options.log->push_back(outcome);
        // The budget also ends a search whose starts all fail.
        return !((outcome.ok && best.r2 > 0.9985) || clock() - started > options.budget_seconds);
    };
    // The evaluator is shared by the threads only where it keeps no caches.
    const unsigned threads = evaluator && !evaluator->shareable() ? 1 : options.threads;
    parallel::run_in_order(starts.size(), threads, run_start, judge);
    // An abandoned search returns nothing even if some starts had already fitted; the callers see
    // found as false and throw.
    if (abandoned.load()) return {};
    return best;
}

// Recomputes residuals and Jacobian at the final parameters, because the search keeps only the
// parameters and R² of its winner.
numerics::ParameterErrors errors_at(const ModelFunction& model, const TLJacobian& jac, const Array& x,
                                    const Array& y, const Array& p) {
    const Array yp = model(x, p);
    Array r(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) r[i] = yp[i] - y[i];
    Array J(y.size() * p.size());
    jac(p.data(), J.data());
    return numerics::parameter_errors(std::move(J), y.size(), p.size(), numerics::sum_of_squares(r.data(), r.size()));
}

// The end values are the fitted curve at the first and last samples, so I_inf is the value at the
// end of the record, not a mathematical limit. The ratio is NaN when the initial value is
// practically 0. Needs a non-empty x, which both callers check first.
void fill_endpoints(TLExtra& extra, const ModelFunction& model, const Array& x, const Array& p) {
    const Array ends = model({x.front(), x.back()}, p);
    extra.I_0 = ends[0];
    extra.I_inf = ends[1];
    extra.Irel = std::abs(extra.I_0) <= 1e-30 ? NaN : extra.I_inf / extra.I_0;
    extra.theta = p[1];
    extra.tc = p[2];
}

}  // namespace

TLFitResult fit_thermal_lens_robust(const Array& x, const Array& y, const std::string& model_name,
                                    const TLSearchOptions& options) {
    // Any other name falls back to the offset model, so the lookup and the evaluator below see
    // only these two names.
    const std::string name =
        (model_name == "Lente Térmica (Shen)" || model_name == "Lente Térmica + Offset")
            ? model_name
            : "Lente Térmica + Offset";
    const bool offset = name.find("+ Offset") != std::string::npos;
    const std::size_t n = y.size();
    if (n == 0 || x.size() != n) throw Error(ROBUST_FAILED);

    // A first sample of exactly 0 gives no scale, so the largest magnitude stands in for it.
    const double I0 = y[0] != 0.0 ? y[0] : max_abs(y);
    const double C0 = *std::min_element(y.begin(), y.end());
    const double ratio = std::abs(I0) <= 1e-30 ? 0.5 : y[n - 1] / I0;
    // The model goes from I_p at early times to I_p·(1 − θ)² at late times, which is solved here
    // for θ: a fall from 1 to 0.81 gives 1 − 0.9 = 0.1. A rising signal gives a negative θ. The
    // floor keeps the square root defined when the ratio is negative.
    const double theta0 = 1.0 - std::sqrt(std::max(ratio, 1e-6));
    const double span = x[n - 1] - x[0];
    const double tc0 = span / 4.0;

    // These lists make 3·5·5 = 75 starts. The negative θ factors also try the opposite direction
    // of change, in case the end samples mislead the estimate.
    Grid3 grid;
    for (double f : {1.0, 1.3, 0.6}) grid.first.push_back(std::abs(I0) * f);
    for (double f : {0.2, 1.0, 1.8, -0.5, -1.0}) grid.second.push_back(theta0 * f);
    for (double f : {0.05, 0.3, 1.0, 3.0, 0.01}) grid.third.push_back(tc0 * f);
    // The lower limit on tc keeps it positive, and the upper one ties it to the length of the
    // record: a span of 8 allows up to 40.
    Array lower = {0.0, -20.0, 1e-12}, upper = {INF, 20.0, 5.0 * span}, extra_start;
    if (offset) {
        lower.push_back(-INF);
        upper.push_back(INF);
        extra_start.push_back(C0);
    }
    const ModelFunction model = find_model(name)->function;
    Array inv_t(n);
    // Depends only on x, so it is computed once and shared by every start. The lambdas below hold
    // it by reference and must not outlive this function; the returned result carries only the
    // model.
    shen::inverse_times(x.data(), n, inv_t.data());
    const TLJacobian jac = [offset, &inv_t](const double* p, double* J) { shen_jacobian(inv_t, p, J, offset); };
    numerics::NormalEquationsFunction normal;
    // Left empty when it does not apply to this length, in which case the solver works from the
    // Jacobian.
    if (shen::normal_equations_apply(n))
        normal = [offset, &inv_t](const double* p, const double* r, double* jtj, double* jtr) {
            shen::normal_equations(inv_t.data(), inv_t.size(), p[0], p[1], p[2], offset, r, jtj, jtr);
        };
    const std::unique_ptr<ModelEvaluator> evaluator = make_model_evaluator(name, x);
    const SearchOutcome best =
        grid_search(model, evaluator.get(), jac, normal, x, y, grid, extra_start, lower, upper, options);
    if (!best.found) throw Error(ROBUST_FAILED);

    const Array& p = best.params;
    std::string eq = "I(t) = " + fmt_e(p[0], 4) + " · [1 − " + fmt_f(p[1], 4) + " / (1 + 2·" +
                     fmt_e(p[2], 4) + "/t)]²";
    if (offset) eq += " + " + fmt_e(p[3], 4);

    TLFitResult result{p, model, best.r2, eq, {}, errors_at(model, jac, x, y, p)};
    fill_endpoints(result.extra, model, x, p);
    result.extra.model = name;
    result.extra.eq = eq;
    return result;
}

TLFitResult fit_shen_full(const Array& x, const Array& y, double m, std::optional<double> M,
                          double V, std::optional<double> beam_radius_m,
                          const TLSearchOptions& options) {
    const std::size_t n = y.size();
    if (n == 0 || x.size() != n) throw Error(SHEN_FULL_FAILED);
    // Without a separate M the two constants are taken as equal. m, M and V stay fixed during the
    // fit; only I0, θ and tc are adjusted.
    const double big_m = M.value_or(m);
    const ModelFunction model = make_shen_full(m, big_m, V);

    const double I0 = y[0] != 0.0 ? y[0] : max_abs(y);
    const double ratio = y[0] != 0.0 ? y[n - 1] / y[0] : 0.7;
    // The factor 2 matches the θ/2 in this model: a ratio of 0.81 gives 2·(1 − 0.9) = 0.2. The
    // floor of 0.05 makes flat or rising signals start from a small positive θ, since a start at 0
    // would be the same for all four factors.
    const double theta0 = std::max(0.05, 2.0 * (1.0 - std::sqrt(std::max(ratio, 1e-6))));
    double span = x[n - 1] - x[0];
    // Keeps the tc starts above 0 and its upper bound above its lower one when the first and last
    // abscissae are equal.
    if (span == 0.0) span = 1.0;
    const double tc0 = span / 4.0;

    // These lists make 2·4·5 = 40 starts, all with positive θ, though the bounds let the solver
    // move to negative values.
    Grid3 grid;
    for (double f : {1.0, 1.2}) grid.first.push_back(std::abs(I0) * f);
    for (double f : {0.3, 1.0, 2.0, 4.0}) grid.second.push_back(theta0 * f);
    for (double f : {0.05, 0.2, 0.6, 1.5, 4.0}) grid.third.push_back(tc0 * f);
    const Array lower = {0.0, -50.0, 1e-12}, upper = {INF, 50.0, 10.0 * span};
    const TLJacobian jac = [&x, m, big_m, V](const double* p, double* J) {
        shen_full_jacobian(x, p, J, m, big_m, V);
    };
    // No evaluator and no normal equations are given, so residuals come from the model function
    // and the solver uses the analytic Jacobian.
    const SearchOutcome best = grid_search(model, nullptr, jac, {}, x, y, grid, {}, lower, upper, options);
    if (!best.found) throw Error(SHEN_FULL_FAILED);

    const Array& p = best.params;
    TLFitResult result{p, model, best.r2, {}, {}, errors_at(model, jac, x, y, p)};
    TLExtra& extra = result.extra;
    fill_endpoints(extra, model, x, p);
    extra.m = m;
    extra.M = big_m;
    extra.V = V;
    extra.model = "Lente Térmica (Shen Completo)";
    // D stays unset without a usable radius. For a radius of 2e-4 and tc = 0.01 it is 4e-8 / 0.04
    // = 1e-6.
    if (beam_radius_m && *beam_radius_m != 0.0 && p[2] > 0.0)
        extra.D = (*beam_radius_m) * (*beam_radius_m) / (4.0 * p[2]);

    std::string eq = "I(t)=I0·[1−(θ/2)·arctan(2mV/(((1+2M)²+V²)(tc/2t)+1+2m+V²))]²\n";
    eq += "I0=" + fmt_e(p[0], 4) + "  θ=" + fmt_f(p[1], 4) + "  tc=" + fmt_e(p[2], 4) + "\n";
    eq += "m=" + fmt_g(m) + "  M=" + fmt_g(big_m) + "  V=" + fmt_g(V);
    if (extra.D) eq += "\nD = ωₑ²/(4·tc) = " + fmt_e(*extra.D, 4);
    result.eq = eq;
    extra.eq = eq;
    return result;
}

// Prints the equation already stored in extra, so extra must come from a finished fit. A parameter
// without a known label is shown by its index, such as p3.
std::string format_tl_result(const Array& popt, double r2, const std::string& model,
                             const TLExtra& extra) {
    std::string text = "Modelo: " + model + "\nR² = " + fmt_f(r2, 6) + "\n" + extra.eq + "\n";
    for (int i = 0; i < 30; ++i) text += "─";
    const auto* labels = param_labels_for(model);
    for (std::size_t i = 0; i < popt.size(); ++i) {
        const std::string label =
            labels && i < labels->size() ? (*labels)[i] : "p" + std::to_string(i);
        text += "\n  " + label + " = " + fmt_e(popt[i], 5);
    }
    text += "\n  Irel = I(∞)/I(0) = " + fmt_e(extra.Irel, 5);
    return text;
}

}  // namespace kovra
