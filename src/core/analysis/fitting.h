#pragma once
// Fitting a measured signal with one named model, or choosing the model automatically:
// "Automático (Melhor Ajuste)" keeps the best R² of every model, "Ajuste Inteligente (IA)"
// tries the models that suit the signal's shape first and stops at a good fit.
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/fit_models.h"
#include "core/numerics/parameter_errors.h"
#include "core/types.h"

namespace kovra {

// Fitted parameters (label order), the model function, the display name, R² and the
// parameters' standard errors. The empty result has no parameters, no function, no name, R² NaN
// and no errors.
struct FitResult {
    Array params;
    ModelFunction model;
    std::string name;
    double r2 = std::numeric_limits<double>::quiet_NaN();
    numerics::ParameterErrors uncertainty;
    bool empty() const { return params.empty(); }
};

struct ModelEntry {
    std::string name;
    ModelFunction function;
    std::size_t n_params;
};

// The 25 fitted models in map order (every model but the full Shen one).
const std::vector<ModelEntry>& _all_models();
const ModelEntry* find_model(const std::string& name);

extern const std::vector<std::string> _TL_MODELS;

// Coarse shape of a signal. The last group is what the flags were computed from.
struct Signature {
    bool mono_inc = false;
    bool mono_dec = false;
    bool monotonic = false;
    int n_peaks = 0;
    int n_troughs = 0;
    bool single_peak = false;
    bool multi_peak = false;
    bool oscillatory = false;
    bool exp_like = false;
    bool symmetric = false;
    bool heavy_tail = false;
    bool sigmoid_like = false;
    bool all_positive = false;
    bool tl_like = false;

    Array xc, yc;
    std::vector<std::size_t> peaks, troughs;
    double lin_r2 = 0.0;
    int inflections = 0;
};

std::pair<Array, Array> _coarse(const Array& x, const Array& y, std::size_t n_bins = 48);
Signature _signature(const Array& x, const Array& y);
std::vector<std::string> _priority(const Signature& sig, const std::vector<ModelEntry>& models);
Array _p0_for(const std::string& name, const Array& x, const Array& y);
double _r2(const Array& y, const Array& yp);

// Unbounded Levenberg–Marquardt fit; throws kovra::Error when it fails.
std::pair<Array, double> _try(const ModelFunction& func, const Array& x, const Array& y,
                              const Array& p0, int max_evaluations = 30000);
// The thermal-lens names go through the robust multi-start fit, the rest through _try. A
// multi-start fit asks abandon (when given) while it runs, and fails once it says true.
std::pair<Array, double> _try_smart(const std::string& name, const ModelFunction& func,
                                    const Array& x, const Array& y, const Array& p0,
                                    const std::function<bool()>& abandon = {});

// Standard errors of the parameters p of func fitted to (x, y) by the unbounded fit, from the
// forward-difference Jacobian at p.
numerics::ParameterErrors fit_uncertainty(const ModelFunction& func, const Array& x, const Array& y,
                                          const Array& p);

// One attempt of an automatic choice, for callers that show or check the search.
struct FitAttempt {
    std::string model;
    bool ok = false;
    double r2 = std::numeric_limits<double>::quiet_NaN();
    Array params;
    bool abandoned = false;  // stopped at the checkpoint, far behind the best fit
};

// "Automático (Melhor Ajuste)" fits the models side by side on a few threads, all joined
// before it returns (a thread left without a model helps with the evaluations of the fits
// still running); the choice is made afterwards in map order, as if one ran after another.
// "Ajuste Inteligente (IA)" runs its trials side by side too and takes them in its order, so
// its choice is the one a search of one trial after another makes. In both, a trial still
// running after 1000 evaluations and leaving ten times the unexplained variance of the best
// fit before it (of every trial finished by then, for the first) is abandoned. A signal of
// more than 20000 samples has its model chosen on an evenly strided copy of about 2000
// samples, and the winner refitted on every sample from the copy's optimum. The result carries
// the standard errors of its parameters on (x, y).
FitResult apply_fit(const Array& x, const Array& y, const std::string& fit_type,
                    std::vector<FitAttempt>* tried = nullptr);

}  // namespace kovra
