/*
 * Evaluates curve-fitting models over whole arrays of samples and renders fitted parameters as
 * text. A model adjusts parameters that could break its formula, where it has such a step, and
 * then hands a per-sample formula to a shared mapping helper, so the input array is left
 * untouched. The label table ties a model's display name to its parameter names by position, and
 * the report is built from that table. One factory binds fixed constants to the fuller thermal
 * lens model, leaving a function of the samples and the fitted vector.
 */
#include "core/fit_models.h"

#include <algorithm>
#include <cmath>

#include "core/numerics/text_format.h"

namespace kovra {

// Labels follow the order of the model function's parameters after the samples, since
// format_result pairs them with fitted values by index. Reordering either side alone mislabels
// results. Keys are compared exactly, accents included.
const LabelTable PARAM_LABELS = {
    {"Linear", {"a", "b"}},
    {"Quadrático", {"a", "b", "c"}},
    {"Cúbico", {"a", "b", "c", "d"}},
    {"Quártico", {"a", "b", "c", "d", "e"}},
    {"Exp. Decaimento", {"A", "τ", "C"}},
    {"Exp. Crescimento", {"A", "τ", "C"}},
    {"Duplo Exponencial", {"A1", "τ1", "A2", "τ2"}},
    {"Exp. Esticada (KWW)", {"A", "τ", "β"}},
    {"Gaussiano", {"A", "μ", "σ"}},
    {"Duplo Gaussiano", {"A1", "μ1", "σ1", "A2", "μ2", "σ2"}},
    {"Log-Normal", {"A", "μ", "σ"}},
    {"Lorentziano", {"A", "x0", "γ"}},
    {"Duplo Lorentziano", {"A1", "x01", "γ1", "A2", "x02", "γ2"}},
    {"Pseudo-Voigt", {"A", "x0", "σ", "γ", "η"}},
    {"Senoidal", {"A", "ω", "φ", "C"}},
    {"Oscilação Amortecida", {"A", "τ", "ω", "φ", "C"}},
    {"Lei de Potência", {"A", "n", "C"}},
    {"Sigmoide", {"A", "k", "x0"}},
    {"Tangente Hiperbólica", {"A", "k", "x0", "C"}},
    {"Função Erro (Erf)", {"A", "k", "x0", "C"}},
    {"Fano", {"A", "x0", "γ", "q"}},
    {"Hill (Cooperatividade)", {"A", "K", "n"}},
    {"Hipérbole (Michaelis)", {"A", "B"}},
    {"Lente Térmica (Shen)", {"I_p", "θ", "tc"}},
    {"Lente Térmica + Offset", {"I_p", "θ", "tc", "C"}},
    {"Lente Térmica (Shen Completo)", {"I₀", "θ", "tc"}},
};

// The pointer refers to the table's own entry, so the caller must not free it. An unknown name
// gives null.
const std::vector<std::string>* param_labels_for(const std::string& name) {
    for (const auto& [key, labels] : PARAM_LABELS)
        if (key == name) return &labels;
    return nullptr;
}

// Drops the sign and keeps widths and scales at 1e-15 or more, so dividing by them or their
// squares never meets zero: -2 acts as 2, and 0 as 1e-15. A NaN passes through, because the
// comparison inside max is false for it.
double floored(double p) { return std::max(std::abs(p), 1e-15); }

namespace {

template <typename F>
Array map_x(const Array& x, F&& f) {
    Array y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = f(x[i]);
    return y;
}

// A is the peak height, not the area: one s away from mu the value is A·exp(-0.5), about 0.607·A.
// s must be nonzero.
double gauss(double x, double A, double mu, double s) {
    const double d = x - mu;
    return A * std::exp(-(d * d) / (2.0 * (s * s)));
}

// g is the half width at half height: at d = g the value is A·g²/(2g²) = A/2. With g = 0 the
// centre would be 0/0, hence the floored widths in the callers.
double lorentz(double x, double A, double x0, double g) {
    const double d = x - x0;
    return A * (g * g) / (d * d + g * g);
}

// Keeps time zero usable as a divisor; a tiny negative time also becomes +1e-30.
double tiny_time(double t) { return std::abs(t) < 1e-30 ? 1e-30 : t; }

// For positive tc the bracket starts near 1 at tiny t and tends to (1 - theta)² at long times.
// With theta = 0.3 and t = tc it is (1 - 0.3/3)² = 0.81.
double shen_bracket(double t, double theta, double tc) {
    const double b = 1.0 - theta / (1.0 + 2.0 * tc / t);
    return b * b;
}

}  // namespace

Array m_linear(const Array& x, double a, double b) {
    return map_x(x, [&](double v) { return a * v + b; });
}

Array m_quadratic(const Array& x, double a, double b, double c) {
    return map_x(x, [&](double v) { return a * (v * v) + b * v + c; });
}

Array m_cubic(const Array& x, double a, double b, double c, double d) {
    return map_x(x, [&](double v) { return a * std::pow(v, 3.0) + b * (v * v) + c * v + d; });
}

Array m_quartic(const Array& x, double a, double b, double c, double d, double e) {
    return map_x(x, [&](double v) {
        return a * std::pow(v, 4.0) + b * std::pow(v, 3.0) + c * (v * v) + d * v + e;
    });
}

Array m_exp_decay(const Array& x, double A, double tau, double C) {
    const double t = zero_guarded(tau);
    return map_x(x, [&](double v) { return A * std::exp(-v / t) + C; });
}

// Starts at C for x = 0 and approaches A + C; at x = t it has covered about 63% of A.
Array m_exp_growth(const Array& x, double A, double tau, double C) {
    const double t = zero_guarded(tau);
    return map_x(x, [&](double v) { return A * (1.0 - std::exp(-v / t)) + C; });
}

Array m_double_exp(const Array& x, double A1, double tau1, double A2, double tau2) {
    const double t1 = zero_guarded(tau1), t2 = zero_guarded(tau2);
    return map_x(x, [&](double v) { return A1 * std::exp(-v / t1) + A2 * std::exp(-v / t2); });
}

Array m_stretched_exp(const Array& x, double A, double tau, double beta) {
    const double t = floored(tau);
    // A beta outside 0.1 to 3 has no further effect: 5 evaluates as 3. The absolute value below
    // keeps the base of the fractional power non-negative, which would otherwise give NaN.
    const double b = std::clamp(beta, 0.1, 3.0);
    return map_x(x, [&](double v) { return A * std::exp(-std::pow(std::abs(v) / t, b)); });
}

Array m_gaussian(const Array& x, double A, double mu, double sigma) {
    const double s = floored(sigma);
    return map_x(x, [&](double v) { return gauss(v, A, mu, s); });
}

Array m_double_gaussian(const Array& x, double A1, double mu1, double s1, double A2, double mu2,
                        double s2) {
    const double f1 = floored(s1), f2 = floored(s2);
    return map_x(x, [&](double v) { return gauss(v, A1, mu1, f1) + gauss(v, A2, mu2, f2); });
}

Array m_lognormal(const Array& x, double A, double mu, double sigma) {
    const double s = floored(sigma);
    return map_x(x, [&](double v) {
        // The logarithm and the division both need a positive argument, so zero and negative
        // samples are evaluated at 1e-15.
        const double xp = v > 0.0 ? v : 1e-15;
        const double d = std::log(xp) - mu;
        return A * std::exp(-(d * d) / (2.0 * (s * s))) / xp;
    });
}

Array m_lorentzian(const Array& x, double A, double x0, double gamma) {
    const double g = floored(gamma);
    return map_x(x, [&](double v) { return lorentz(v, A, x0, g); });
}

Array m_double_lorentzian(const Array& x, double A1, double x01, double g1, double A2, double x02,
                          double g2) {
    const double f1 = floored(g1), f2 = floored(g2);
    return map_x(x, [&](double v) { return lorentz(v, A1, x01, f1) + lorentz(v, A2, x02, f2); });
}

// Both shapes have unit height at x0, so the peak is A whatever the mix. An eta of 1 is purely
// Lorentzian, 0 purely Gaussian, and values outside that interval are clamped.
Array m_pseudo_voigt(const Array& x, double A, double x0, double sigma, double gamma, double eta) {
    const double e = std::clamp(eta, 0.0, 1.0);
    const double s = floored(sigma), g = floored(gamma);
    return map_x(x, [&](double v) {
        const double d = v - x0;
        const double G = std::exp(-(d * d) / (2.0 * (s * s)));
        const double L = (g * g) / (d * d + g * g);
        return A * (e * L + (1.0 - e) * G);
    });
}

Array m_sinusoidal(const Array& x, double A, double omega, double phi, double C) {
    return map_x(x, [&](double v) { return A * std::sin(omega * v + phi) + C; });
}

Array m_damped_osc(const Array& x, double A, double tau, double omega, double phi, double C) {
    const double t = zero_guarded(tau);
    return map_x(x, [&](double v) { return A * std::exp(-v / t) * std::cos(omega * v + phi) + C; });
}

Array m_power_law(const Array& x, double A, double n, double C) {
    return map_x(x, [&](double v) {
        // Makes the curve odd about zero, apart from C. At v = 0 the factor is 0 and the small
        // shift keeps the power finite for n = -1 (1e15), so the result is C instead of 0·inf =
        // NaN.
        const double sgn = v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
        return A * sgn * std::pow(std::abs(v + 1e-15), n) + C;
    });
}

Array m_sigmoid(const Array& x, double A, double k, double x0) {
    // The value at x0 is A/2. If the exponential overflows to infinity, the quotient simply
    // becomes 0.
    return map_x(x, [&](double v) { return A / (1.0 + std::exp(-k * (v - x0))); });
}

Array m_tanh_func(const Array& x, double A, double k, double x0, double C) {
    return map_x(x, [&](double v) { return A * std::tanh(k * (v - x0)) + C; });
}

Array m_erf_func(const Array& x, double A, double k, double x0, double C) {
    return map_x(x, [&](double v) { return A * std::erf(k * (v - x0)) + C; });
}

// The curve touches zero at eps = -q, equals A·q² at x0 and tends to A far away; with q = 2 the
// value at x0 is 4A.
Array m_fano(const Array& x, double A, double x0, double gamma, double q) {
    const double g = floored(gamma);
    return map_x(x, [&](double v) {
        const double eps = (v - x0) / g;
        return A * ((q + eps) * (q + eps)) / (1.0 + eps * eps);
    });
}

Array m_hill(const Array& x, double A, double K, double n) {
    const double k = floored(K);
    const double kn = std::pow(k, n);
    return map_x(x, [&](double v) {
        // Negative samples count as 0, since a fractional power of a negative number is NaN. At v
        // = k both powers are equal and the result is A/2.
        const double xn = std::pow(v >= 0.0 ? v : 0.0, n);
        return A * xn / (kn + xn);
    });
}

Array m_hyperbola(const Array& x, double A, double B) {
    const double b = zero_guarded(B);
    return map_x(x, [&](double v) { return A * v / (b + v); });
}

Array m_thermal_lens(const Array& t, double I_p, double theta, double tc) {
    return map_x(t, [&](double v) { return I_p * shen_bracket(tiny_time(v), theta, tc); });
}

Array m_thermal_lens_offset(const Array& t, double I_p, double theta, double tc, double C) {
    return map_x(t, [&](double v) { return I_p * shen_bracket(tiny_time(v), theta, tc) + C; });
}

Array m_thermal_lens_shen_full(const Array& t, double I0, double theta, double tc, double m,
                               double M, double V) {
    // geometry and rest do not depend on time, so they are computed once. With m = M = V = 1 they
    // are 10 and 4, and at tt = tc/2 the arctangent's argument is 2/(10 + 4) = 1/7.
    const double geometry = (1.0 + 2.0 * M) * (1.0 + 2.0 * M) + V * V;
    const double rest = 1.0 + 2.0 * m + V * V;
    return map_x(t, [&](double v) {
        const double tt = tiny_time(v);
        const double b =
            1.0 - (theta / 2.0) * std::atan(2.0 * m * V / (geometry * (tc / (2.0 * tt)) + rest));
        return I0 * (b * b);
    });
}

// m, M and V stay fixed during a fit; without M, m takes its place. They are captured by value, so
// the returned function can outlive this call. Its p holds I0, theta and tc, in label order.
ModelFunction make_shen_full(double m, std::optional<double> M, double V) {
    const double big_m = M.value_or(m);
    return [m, big_m, V](const Array& t, const Array& p) {
        return m_thermal_lens_shen_full(t, p.at(0), p.at(1), p.at(2), m, big_m, V);
    };
}

std::string format_result(const std::string& name, const Array& popt, double r2) {
    std::string text = "Modelo: " + name + "\nR² = " + fmt_f(r2, 6) + "\n";
    for (int i = 0; i < 30; ++i) text += "─";
    const auto* labels = param_labels_for(name);
    // The smaller count keeps both index accesses in range. Values beyond the known labels are
    // left out, while an unknown model prints every value as p0, p1 and so on.
    const std::size_t count = labels ? std::min(labels->size(), popt.size()) : popt.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string label = labels ? (*labels)[i] : "p" + std::to_string(i);
        text += "\n  " + label + " = " + fmt_e(popt[i], 5);
    }
    return text;
}

}  // namespace kovra
