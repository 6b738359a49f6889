// The fitting operations of ExperimentalEngine: thin forwards to fit_models, fitting,
// thermal_lens and raman.
#include "core/analysis/experimental_engine.h"

namespace kovra {

// The kovra:: prefix is needed: once the declarator names the class, its scope is searched first,
// so a plain PARAM_LABELS would bind the reference to itself. Binding copies nothing, so labels
// read through the engine are those of the namespace table, and they must not be read before that
// table has been initialised.
const LabelTable& ExperimentalEngine::PARAM_LABELS = kovra::PARAM_LABELS;
const std::vector<std::string>& ExperimentalEngine::_TL_MODELS = kovra::_TL_MODELS;

// Here too kovra:: picks the free function; a plain m_linear would find this method again and
// recurse without end. The same holds for the forwards below.
Array ExperimentalEngine::m_linear(const Array& x, double a, double b) { return kovra::m_linear(x, a, b); }
Array ExperimentalEngine::m_quadratic(const Array& x, double a, double b, double c) {
    return kovra::m_quadratic(x, a, b, c);
}
Array ExperimentalEngine::m_cubic(const Array& x, double a, double b, double c, double d) {
    return kovra::m_cubic(x, a, b, c, d);
}
Array ExperimentalEngine::m_quartic(const Array& x, double a, double b, double c, double d, double e) {
    return kovra::m_quartic(x, a, b, c, d, e);
}
Array ExperimentalEngine::m_exp_decay(const Array& x, double A, double tau, double C) {
    return kovra::m_exp_decay(x, A, tau, C);
}
// Takes the same three parameters as m_exp_decay but has the other shape: x = 0 yields C here and
// A + C there.
Array ExperimentalEngine::m_exp_growth(const Array& x, double A, double tau, double C) {
    return kovra::m_exp_growth(x, A, tau, C);
}
Array ExperimentalEngine::m_double_exp(const Array& x, double A1, double tau1, double A2, double tau2) {
    return kovra::m_double_exp(x, A1, tau1, A2, tau2);
}
// tau enters by its magnitude and beta is clamped to [0.1, 3] in the model, so beta = 5 draws the
// same curve as beta = 3.
Array ExperimentalEngine::m_stretched_exp(const Array& x, double A, double tau, double beta) {
    return kovra::m_stretched_exp(x, A, tau, beta);
}
Array ExperimentalEngine::m_gaussian(const Array& x, double A, double mu, double sigma) {
    return kovra::m_gaussian(x, A, mu, sigma);
}
// The peaks come as two full triples, amplitude, centre, width. All six are doubles, so a swapped
// pair compiles without a warning and simply gives another curve.
Array ExperimentalEngine::m_double_gaussian(const Array& x, double A1, double mu1, double s1,
                                            double A2, double mu2, double s2) {
    return kovra::m_double_gaussian(x, A1, mu1, s1, A2, mu2, s2);
}
// mu and sigma belong to ln x, not to x: mu = 0 centres the bell factor at x = 1.
Array ExperimentalEngine::m_lognormal(const Array& x, double A, double mu, double sigma) {
    return kovra::m_lognormal(x, A, mu, sigma);
}
Array ExperimentalEngine::m_lorentzian(const Array& x, double A, double x0, double gamma) {
    return kovra::m_lorentzian(x, A, x0, gamma);
}
Array ExperimentalEngine::m_double_lorentzian(const Array& x, double A1, double x01, double g1,
                                              double A2, double x02, double g2) {
    return kovra::m_double_lorentzian(x, A1, x01, g1, A2, x02, g2);
}
// sigma is the Gaussian width and gamma the Lorentzian one, set independently. eta is the
// Lorentzian share and is clamped to [0, 1] in the model.
Array ExperimentalEngine::m_pseudo_voigt(const Array& x, double A, double x0, double sigma,
                                         double gamma, double eta) {
    return kovra::m_pseudo_voigt(x, A, x0, sigma, gamma, eta);
}
Array ExperimentalEngine::m_sinusoidal(const Array& x, double A, double omega, double phi, double C) {
    return kovra::m_sinusoidal(x, A, omega, phi, C);
}
// phi is the phase of a cosine here but of a sine in m_sinusoidal, so a phase taken over from one
// model to the other is off by a quarter period.
Array ExperimentalEngine::m_damped_osc(const Array& x, double A, double tau, double omega,
                                       double phi, double C) {
    return kovra::m_damped_osc(x, A, tau, omega, phi, C);
}
Array ExperimentalEngine::m_power_law(const Array& x, double A, double n, double C) {
    return kovra::m_power_law(x, A, n, C);
}
Array ExperimentalEngine::m_sigmoid(const Array& x, double A, double k, double x0) {
    return kovra::m_sigmoid(x, A, k, x0);
}
Array ExperimentalEngine::m_tanh_func(const Array& x, double A, double k, double x0, double C) {
    return kovra::m_tanh_func(x, A, k, x0, C);
}
Array ExperimentalEngine::m_erf_func(const Array& x, double A, double k, double x0, double C) {
    return kovra::m_erf_func(x, A, k, x0, C);
}
Array ExperimentalEngine::m_fano(const Array& x, double A, double x0, double gamma, double q) {
    return kovra::m_fano(x, A, x0, gamma, q);
}
Array ExperimentalEngine::m_hill(const Array& x, double A, double K, double n) {
    return kovra::m_hill(x, A, K, n);
}
Array ExperimentalEngine::m_hyperbola(const Array& x, double A, double B) {
    return kovra::m_hyperbola(x, A, B);
}
Array ExperimentalEngine::m_thermal_lens(const Array& t, double I_p, double theta, double tc) {
    return kovra::m_thermal_lens(t, I_p, theta, tc);
}
Array ExperimentalEngine::m_thermal_lens_offset(const Array& t, double I_p, double theta, double tc,
                                                double C) {
    return kovra::m_thermal_lens_offset(t, I_p, theta, tc, C);
}
// m, M and V are geometry constants that follow the three fitted parameters; m and M differ by
// case only, so their order needs care. M is required here, whereas make_shen_full can fill it in
// from m.
Array ExperimentalEngine::m_thermal_lens_shen_full(const Array& t, double I0, double theta,
                                                   double tc, double m, double M, double V) {
    return kovra::m_thermal_lens_shen_full(t, I0, theta, tc, m, M, V);
}
// Fixes m, M and V and leaves I0, theta and tc, in that order, as the parameter vector of the
// returned function. An empty M takes the value of m.
ModelFunction ExperimentalEngine::make_shen_full(double m, std::optional<double> M, double V) {
    return kovra::make_shen_full(m, M, V);
}
std::string ExperimentalEngine::format_result(const std::string& name, const Array& popt, double r2) {
    return kovra::format_result(name, popt, r2);
}

// From here on the forwards are const and read no member of the engine, so a result depends on the
// arguments and the free function alone.
FitResult ExperimentalEngine::apply_fit(const Array& x, const Array& y,
                                        const std::string& fit_type) const {
    return kovra::apply_fit(x, y, fit_type);
}
const std::vector<ModelEntry>& ExperimentalEngine::_all_models() const { return kovra::_all_models(); }
std::pair<Array, Array> ExperimentalEngine::_coarse(const Array& x, const Array& y,
                                                    std::size_t n_bins) const {
    return kovra::_coarse(x, y, n_bins);
}
Signature ExperimentalEngine::_signature(const Array& x, const Array& y) const {
    return kovra::_signature(x, y);
}
std::vector<std::string> ExperimentalEngine::_priority(const Signature& sig,
                                                       const std::vector<ModelEntry>& models) const {
    return kovra::_priority(sig, models);
}
Array ExperimentalEngine::_p0_for(const std::string& name, const Array& x, const Array& y) const {
    return kovra::_p0_for(name, x, y);
}
double ExperimentalEngine::_r2(const Array& y, const Array& yp) const { return kovra::_r2(y, yp); }
std::pair<Array, double> ExperimentalEngine::_try(const ModelFunction& func, const Array& x,
                                                  const Array& y, const Array& p0) const {
    return kovra::_try(func, x, y, p0);
}
// Unlike _try it takes the model's name as well as its function. Nothing at this level checks that
// the two belong together, so the caller has to pass a matching pair.
std::pair<Array, double> ExperimentalEngine::_try_smart(const std::string& name,
                                                        const ModelFunction& func, const Array& x,
                                                        const Array& y, const Array& p0) const {
    return kovra::_try_smart(name, func, x, y, p0);
}

TLFitResult ExperimentalEngine::fit_thermal_lens_robust(const Array& x, const Array& y,
                                                        const std::string& model) const {
    return kovra::fit_thermal_lens_robust(x, y, model);
}
// M and beam_radius_m go on as optionals: an empty one reaches the free function still empty, with
// no default filled in here.
TLFitResult ExperimentalEngine::fit_shen_full(const Array& x, const Array& y, double m,
                                              std::optional<double> M, double V,
                                              std::optional<double> beam_radius_m) const {
    return kovra::fit_shen_full(x, y, m, M, V, beam_radius_m);
}
std::string ExperimentalEngine::format_tl_result(const Array& popt, double r2,
                                                 const std::string& model,
                                                 const TLExtra& extra) const {
    return kovra::format_tl_result(popt, r2, model, extra);
}

// n_peaks is a double and is handed on as it is, with no rounding to a whole count at this level.
RamanResult ExperimentalEngine::raman_deconvolution(const Array& x, const Array& y, double n_peaks,
                                                    const std::string& peak_type) const {
    return kovra::raman_deconvolution(x, y, n_peaks, peak_type);
}

}  // namespace kovra
