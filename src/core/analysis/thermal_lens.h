#pragma once
// Robust thermal-lens fits: a bounded multi-start search over a grid of starting points,
// keeping the start with the best R², within a wall-clock budget. The starts run side by side,
// and the outcome is that of running them one after another.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/fit_models.h"
#include "core/numerics/parameter_errors.h"
#include "core/types.h"

namespace kovra {

// Derived quantities of a thermal-lens fit. m, M, V and D belong to the full Shen model only.
struct TLExtra {
    double I_0 = 0.0;
    double I_inf = 0.0;
    double Irel = 0.0;  // NaN when |I_0| ≤ 1e-30
    double theta = 0.0;
    double tc = 0.0;
    std::string model;
    std::string eq;
    std::optional<double> m;
    std::optional<double> M;
    std::optional<double> V;
    std::optional<double> D;
};

struct TLFitResult {
    Array params;
    ModelFunction model;
    double r2 = 0.0;
    std::string eq;
    TLExtra extra;
    // Standard errors of params, from the model's analytic Jacobian at them.
    numerics::ParameterErrors uncertainty;
};

// One start of the grid search, as run.
struct TLStart {
    Array start;
    bool ok = false;
    Array params;
    double r2 = 0.0;
    int evaluations = 0;
};

struct TLSearchOptions {
    // Seconds; the steady clock when empty. Read once before the first start and after each
    // start judged, in order, one reading at a time.
    std::function<double()> clock;
    double budget_seconds = 2.0;
    // The starts judged, in order (those run past the end of the search are not shown).
    std::vector<TLStart>* log = nullptr;
    // Starts run at once: 0 as many as the process has cores, 1 one after another.
    unsigned threads = 0;
    // Asked while the search runs, possibly from several threads at once: true gives it up,
    // and the fit fails with its message (the caller no longer wants the result).
    std::function<bool()> abandon;
};

TLFitResult fit_thermal_lens_robust(const Array& x, const Array& y,
                                    const std::string& model = "Lente Térmica + Offset",
                                    const TLSearchOptions& options = {});

TLFitResult fit_shen_full(const Array& x, const Array& y, double m = 1.0,
                          std::optional<double> M = std::nullopt, double V = 1.0,
                          std::optional<double> beam_radius_m = std::nullopt,
                          const TLSearchOptions& options = {});

// Result box text of the averaging view: model, R², equation, parameters, Irel.
std::string format_tl_result(const Array& popt, double r2, const std::string& model,
                             const TLExtra& extra);

}  // namespace kovra
