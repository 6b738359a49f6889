#pragma once
// The fit model library: 26 named models, their parameter labels, the full Shen thermal-lens
// model with fixed geometry, and the result text of a fit.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"

namespace kovra {

// A model evaluated at every abscissa with its parameters in label order.
using ModelFunction = std::function<Array(const Array& x, const Array& params)>;

// The same evaluation without allocation: out[i] = model(x[i]) for i < n, the parameters in
// label order (as many as the model has). Bit for bit the values of the m_ functions.
using ModelKernel = void (*)(const double* x, std::size_t n, const double* params, double* out);

// The kernel of a model of the fit model map; nullptr for any other name.
ModelKernel model_kernel(const std::string& name);

// A model of the fit model map bound to fixed abscissae, for the many evaluations of one fit.
// It keeps its costly inner terms (the exponentials, powers, sines…) of the last few parameter
// sets, so a call that changes only a linear parameter, as most columns of a difference
// Jacobian do, reuses them. The values are bit for bit those of the m_ functions. One object
// serves one thread at a time; x must outlive it.
class ModelEvaluator {
public:
    virtual ~ModelEvaluator() = default;
    // out[i] = model(x[i]) for every abscissa, the parameters in label order.
    virtual void evaluate(const double* params, double* out) = 0;
    // out[i] = model(x[i]) − y[i] for the n abscissae: evaluate() and the subtraction, bit
    // for bit, in one pass where the evaluator can.
    virtual void residuals(const double* params, const double* y, std::size_t n, double* out) {
        evaluate(params, out);
        for (std::size_t i = 0; i < n; ++i) out[i] = out[i] - y[i];
    }
    // residuals(), returning Σ out[i]² summed in index order as well (the plain sum of the
    // squares, as a norm's loop forms it), in the same pass where the evaluator can.
    virtual double residuals_with_squares(const double* params, const double* y, std::size_t n,
                                          double* out) {
        residuals(params, y, n, out);
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) s += out[i] * out[i];
        return s;
    }
    // Whether several threads may evaluate at once (an evaluator without caches).
    virtual bool shareable() const { return false; }
};

// nullptr for a name outside the fit model map.
std::unique_ptr<ModelEvaluator> make_model_evaluator(const std::string& name, const Array& x);

// Runs body(lo, hi) over pieces of at least min_piece elements (but one) that cover [0, n),
// possibly on other threads, and returns when every piece is done.
using RangeBody = std::function<void(std::size_t lo, std::size_t hi)>;
using RangeRunner = std::function<void(std::size_t n, std::size_t min_piece, const RangeBody& body)>;

// While one is alive on a thread, the evaluators used on that thread run their costly
// element-wise loops (the exponentials, powers, rational kernels…) through its runner. The
// pieces compute the same elements with the same operations, so the values do not change.
class ScopedRangeRunner {
public:
    explicit ScopedRangeRunner(const RangeRunner& runner);
    ~ScopedRangeRunner();
    ScopedRangeRunner(const ScopedRangeRunner&) = delete;
    ScopedRangeRunner& operator=(const ScopedRangeRunner&) = delete;

private:
    const RangeRunner* previous_;
};

// The runner of the innermost ScopedRangeRunner alive on this thread; nullptr when none is.
const RangeRunner* current_range_runner();

// Display name → parameter labels, in menu order (26 models).
using LabelTable = std::vector<std::pair<std::string, std::vector<std::string>>>;
extern const LabelTable PARAM_LABELS;

// Labels of a display name; nullptr when the name is not in PARAM_LABELS.
const std::vector<std::string>* param_labels_for(const std::string& name);

Array m_linear(const Array& x, double a, double b);
Array m_quadratic(const Array& x, double a, double b, double c);
Array m_cubic(const Array& x, double a, double b, double c, double d);
Array m_quartic(const Array& x, double a, double b, double c, double d, double e);
Array m_exp_decay(const Array& x, double A, double tau, double C);
Array m_exp_growth(const Array& x, double A, double tau, double C);
Array m_double_exp(const Array& x, double A1, double tau1, double A2, double tau2);
Array m_stretched_exp(const Array& x, double A, double tau, double beta);
Array m_gaussian(const Array& x, double A, double mu, double sigma);
Array m_double_gaussian(const Array& x, double A1, double mu1, double s1, double A2, double mu2,
                        double s2);
Array m_lognormal(const Array& x, double A, double mu, double sigma);
Array m_lorentzian(const Array& x, double A, double x0, double gamma);
Array m_double_lorentzian(const Array& x, double A1, double x01, double g1, double A2, double x02,
                          double g2);
Array m_pseudo_voigt(const Array& x, double A, double x0, double sigma, double gamma, double eta);
Array m_sinusoidal(const Array& x, double A, double omega, double phi, double C);
Array m_damped_osc(const Array& x, double A, double tau, double omega, double phi, double C);
Array m_power_law(const Array& x, double A, double n, double C);
Array m_sigmoid(const Array& x, double A, double k, double x0);
Array m_tanh_func(const Array& x, double A, double k, double x0, double C);
Array m_erf_func(const Array& x, double A, double k, double x0, double C);
Array m_fano(const Array& x, double A, double x0, double gamma, double q);
Array m_hill(const Array& x, double A, double K, double n);
Array m_hyperbola(const Array& x, double A, double B);
Array m_thermal_lens(const Array& t, double I_p, double theta, double tc);
Array m_thermal_lens_offset(const Array& t, double I_p, double theta, double tc, double C);
Array m_thermal_lens_shen_full(const Array& t, double I0, double theta, double tc, double m,
                               double M, double V);

// The full Shen model of (t, I0, θ, tc) with the geometry fixed; M absent means M = m.
ModelFunction make_shen_full(double m = 1.0, std::optional<double> M = std::nullopt,
                             double V = 1.0);

// "Modelo: …", "R² = …", a rule, then one line per parameter.
std::string format_result(const std::string& name, const Array& popt, double r2);

// Guards used inside the models (the reported parameters stay raw).
inline double zero_guarded(double p) { return p == 0.0 ? 1e-15 : p; }
double floored(double p);

}  // namespace kovra
