/*
 * Evaluates the curve models used for fitting, and names and prints their parameters. A small
 * struct per model turns a parameter array into a function of one abscissa; the m_ functions and
 * the plain kernels loop over it. For repeated evaluation on one abscissa array,
 * make_model_evaluator picks an object that keeps costly inner terms between parameter sets, or
 * runs a direct loop where the model is cheap. Long ranges are split through a runner that
 * ScopedRangeRunner installs for the current thread. The paths are written to agree bit for bit,
 * so an expression changed in a struct must be changed in its evaluator too.
 */
#include "core/analysis/fit_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/numerics/fast_math.h"
#include "core/numerics/text_format.h"

namespace kovra {

// The labels stand in the order in which the model structs read p[0], p[1] and so on, and
// format_result pairs them by index. The names are lookup keys compared byte for byte with those
// in rational_kernels, model_kernel and make_model_evaluator, accents included, so a renamed model
// must be renamed in all of them. "Lente Térmica (Shen Completo)" has labels but no kernel,
// because its geometry constants are not in the parameter vector.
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

// The returned pointer refers into the constant table, so it stays valid for the rest of the
// program and must not be freed.
const std::vector<std::string>* param_labels_for(const std::string& name) {
    for (const auto& [key, labels] : PARAM_LABELS)
        if (key == name) return &labels;
    // An unknown name is an ordinary case: format_result then falls back to p0, p1 and so on.
    return nullptr;
}

// Turns a width into a positive number of at least 1e-15: −2 gives 2 and 0 gives 1e-15. The bound
// is large enough for the square, 1e-30, to stay above zero, so neither bell_rate nor lorentz
// divides by zero. A NaN passes through, as the comparison inside std::max is false for it.
double floored(double p) { return std::max(std::abs(p), 1e-15); }

namespace {

// exp(−(x − μ)²/(2σ²)) as exp((x − μ)²·c) with c = bell_rate(σ), and exp(−x/τ) as exp(x·r)
// with r = decay_rate(τ): a product per abscissa instead of a quotient.
double bell_rate(double s) { return -1.0 / (2.0 * (s * s)); }
// The minus sign sits in the rate, so callers multiply by it directly: t = 2 gives −0.5, and an
// abscissa of 4 then has the exponent −2. A zero t has to be guarded by the caller.
double decay_rate(double t) { return -1.0 / t; }

// With σ = 2 the rate c is −1/8; at a distance of 2 from mu the exponent is 4 · (−1/8) = −0.5, one
// standard deviation from the centre, and the value about 0.607.
double bell(double x, double mu, double c) {
    const double d = x - mu;
    return fast_math::exp((d * d) * c);
}

// The value is A at the centre and A/2 at a distance g: with g = 2 and d = 2 it is A · 4 / 8. g
// must not be zero, or the centre itself becomes 0/0; the models pass a floored width.
double lorentz(double x, double A, double x0, double g) {
    const double d = x - x0;
    return A * (g * g) / (d * d + g * g);
}

// Times closer to zero than 1e-30, small negative ones included, become +1e-30, so that 2·tc/t in
// shen_bracket has no zero divisor. With tc = 1 that quotient is 2e30, the θ term vanishes and the
// bracket is 1, which makes the signal at t = 0 equal to its amplitude.
double tiny_time(double t) { return std::abs(t) < 1e-30 ? 1e-30 : t; }

// Squares 1 − θ/(1 + 2·tc/t). For θ = 0.2 the bracket starts at 1 for t near 0, is 0.9² = 0.81 at
// t = 2·tc, where the divisor is 2, and tends to 0.8² = 0.64 for long times. t must already have
// gone through tiny_time.
double shen_bracket(double t, double theta, double tc) {
    const double b = 1.0 - theta / (1.0 + 2.0 * tc / t);
    return b * b;
}

// Each model as a value of one abscissa, its guards applied once per parameter set. The array
// functions and the kernels share these, so both give the same bits.
struct Linear {
    // As in the structs that follow, the constructor copies what it needs out of p, so the array
    // has to live only until the object is built, and it must hold as many values as the model has
    // labels. Calling the object changes nothing in it.
    double a, b;
    explicit Linear(const double* p) : a(p[0]), b(p[1]) {}
    double operator()(double v) const { return a * v + b; }
};
struct Quadratic {
    double a, b, c;
    explicit Quadratic(const double* p) : a(p[0]), b(p[1]), c(p[2]) {}
    double operator()(double v) const { return a * (v * v) + b * v + c; }
};
// The cube comes from std::pow, not from v·v·v, which can round differently. CubicEvaluator stores
// the same std::pow result, and the two must stay alike.
struct Cubic {
    double a, b, c, d;
    explicit Cubic(const double* p) : a(p[0]), b(p[1]), c(p[2]), d(p[3]) {}
    double operator()(double v) const { return a * std::pow(v, 3.0) + b * (v * v) + c * v + d; }
};
// Follows the cubic: std::pow for the third and fourth powers, a plain product for the square, the
// same mix as in QuarticEvaluator.
struct Quartic {
    double a, b, c, d, e;
    explicit Quartic(const double* p) : a(p[0]), b(p[1]), c(p[2]), d(p[3]), e(p[4]) {}
    double operator()(double v) const {
        return a * std::pow(v, 4.0) + b * std::pow(v, 3.0) + c * (v * v) + d * v + e;
    }
};
// With A = 2, τ = 4 and C = 1 the rate is −0.25, so v = 4 gives 2·e⁻¹ + 1, about 1.736. C is the
// level left when the exponential has died away.
struct ExpDecay {
    double A, r, C;
    explicit ExpDecay(const double* p) : A(p[0]), r(decay_rate(zero_guarded(p[1]))), C(p[2]) {}
    double operator()(double v) const { return A * fast_math::exp(v * r) + C; }
};
// Starts at C for v = 0 and, for a positive τ, rises towards A + C; A is the height of the rise,
// not the final level.
struct ExpGrowth {
    double A, r, C;
    explicit ExpGrowth(const double* p) : A(p[0]), r(decay_rate(zero_guarded(p[1]))), C(p[2]) {}
    double operator()(double v) const { return A * (1.0 - fast_math::exp(v * r)) + C; }
};
struct DoubleExp {
    double A1, r1, A2, r2;
    explicit DoubleExp(const double* p)
        : A1(p[0]), r1(decay_rate(zero_guarded(p[1]))), A2(p[2]), r2(decay_rate(zero_guarded(p[3]))) {}
    double operator()(double v) const { return A1 * fast_math::exp(v * r1) + A2 * fast_math::exp(v * r2); }
};
// |v| keeps the base of std::pow from being negative, which with a fractional exponent would give
// NaN; the curve is therefore symmetric about 0. Outside [0.1, 3] the clamp makes the value
// independent of β, so a difference step taken entirely out there sees no change.
struct StretchedExp {
    double A, t, b;
    explicit StretchedExp(const double* p) : A(p[0]), t(floored(p[1])), b(std::clamp(p[2], 0.1, 3.0)) {}
    double operator()(double v) const { return A * fast_math::exp(-std::pow(std::abs(v) / t, b)); }
};
// c is a negative rate, not the width: σ is floored and folded into it once here, and its sign is
// lost in doing so.
struct Gaussian {
    double A, mu, c;
    explicit Gaussian(const double* p) : A(p[0]), mu(p[1]), c(bell_rate(floored(p[2]))) {}
    double operator()(double v) const { return A * bell(v, mu, c); }
};
struct DoubleGaussian {
    double A1, mu1, c1, A2, mu2, c2;
    explicit DoubleGaussian(const double* p)
        : A1(p[0]), mu1(p[1]), c1(bell_rate(floored(p[2]))), A2(p[3]), mu2(p[4]), c2(bell_rate(floored(p[5]))) {}
    double operator()(double v) const { return A1 * bell(v, mu1, c1) + A2 * bell(v, mu2, c2); }
};
// An abscissa at or below zero is replaced by 1e-15, so the logarithm is about −34.5 instead of
// undefined. There is no 1/(σ·√(2π)) factor, so A is not the area under the curve.
struct LogNormal {
    double A, mu, c;
    explicit LogNormal(const double* p) : A(p[0]), mu(p[1]), c(bell_rate(floored(p[2]))) {}
    double operator()(double v) const {
        const double xp = v > 0.0 ? v : 1e-15;
        return A * bell(std::log(xp), mu, c) / xp;
    }
};
struct Lorentzian {
    double A, x0, g;
    explicit Lorentzian(const double* p) : A(p[0]), x0(p[1]), g(floored(p[2])) {}
    double operator()(double v) const { return lorentz(v, A, x0, g); }
};
// f1 and f2 are the floored widths of the two peaks, not their rates. The parameters are two
// triples, p[0..2] and p[3..5], which DoubleLorentzianEvaluator relies on to tell which peak has
// moved.
struct DoubleLorentzian {
    double A1, x01, f1, A2, x02, f2;
    explicit DoubleLorentzian(const double* p)
        : A1(p[0]), x01(p[1]), f1(floored(p[2])), A2(p[3]), x02(p[4]), f2(floored(p[5])) {}
    double operator()(double v) const { return lorentz(v, A1, x01, f1) + lorentz(v, A2, x02, f2); }
};
// Both shapes are 1 at x0, so the peak height is A whatever the mixing: e = 0.25 gives A·(0.25 +
// 0.75). e = 1 leaves the Lorentzian alone and e = 0 the Gaussian. The two widths are independent
// parameters.
struct PseudoVoigt {
    double A, x0, c, g, e;
    explicit PseudoVoigt(const double* p)
        : A(p[0]), x0(p[1]), c(bell_rate(floored(p[2]))), g(floored(p[3])), e(std::clamp(p[4], 0.0, 1.0)) {}
    double operator()(double v) const {
        const double d = v - x0;
        const double G = fast_math::exp((d * d) * c);
        const double L = (g * g) / (d * d + g * g);
        return A * (e * L + (1.0 - e) * G);
    }
};
struct Sinusoidal {
    double A, omega, phi, C;
    explicit Sinusoidal(const double* p) : A(p[0]), omega(p[1]), phi(p[2]), C(p[3]) {}
    double operator()(double v) const { return A * std::sin(omega * v + phi) + C; }
};
// Uses a cosine where Sinusoidal uses a sine, so v = 0 gives A·cos φ + C.
struct DampedOsc {
    double A, r, omega, phi, C;
    explicit DampedOsc(const double* p)
        : A(p[0]), r(decay_rate(zero_guarded(p[1]))), omega(p[2]), phi(p[3]), C(p[4]) {}
    double operator()(double v) const { return A * fast_math::exp(v * r) * std::cos(omega * v + phi) + C; }
};
// The sign of v is put back after the power, which makes the curve odd around C: v = −2 with A =
// 1, n = 2 and C = 0 gives about −4. The 1e-15 shift matters at v = 0 with a negative exponent:
// for n = −1 the power is 1e15, and times the zero sign it leaves C, where std::pow(0, −1) would
// be infinite and the product NaN.
struct PowerLaw {
    double A, n, C;
    explicit PowerLaw(const double* p) : A(p[0]), n(p[1]), C(p[2]) {}
    double operator()(double v) const {
        const double sgn = v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
        return A * sgn * std::pow(std::abs(v + 1e-15), n) + C;
    }
};
// Runs between 0 and A and passes A/2 at x0. A positive k makes it rise with v for positive A, a
// negative k makes it fall.
struct Sigmoid {
    double A, k, x0;
    explicit Sigmoid(const double* p) : A(p[0]), k(p[1]), x0(p[2]) {}
    double operator()(double v) const { return A / (1.0 + fast_math::exp(-k * (v - x0))); }
};
// C is the middle level, reached at x0, and the curve spans C − A to C + A, so A is half the step
// height; in Sigmoid it is the whole.
struct Tanh {
    double A, k, x0, C;
    explicit Tanh(const double* p) : A(p[0]), k(p[1]), x0(p[2]), C(p[3]) {}
    double operator()(double v) const { return A * std::tanh(k * (v - x0)) + C; }
};
struct Erf {
    double A, k, x0, C;
    explicit Erf(const double* p) : A(p[0]), k(p[1]), x0(p[2]), C(p[3]) {}
    double operator()(double v) const { return A * std::erf(k * (v - x0)) + C; }
};
// Touches zero at eps = −q and tends to A far from x0. For q = 2 the value at x0 is 4·A, and the
// maximum, 6.25·A/1.25 = 5·A, lies at eps = 0.5, so x0 is not the position of the peak.
struct Fano {
    double A, x0, g, q;
    explicit Fano(const double* p) : A(p[0]), x0(p[1]), g(floored(p[2])), q(p[3]) {}
    double operator()(double v) const {
        const double eps = (v - x0) / g;
        return A * ((q + eps) * (q + eps)) / (1.0 + eps * eps);
    }
};
// K^n does not depend on the abscissa and is formed once. K counts by magnitude, and a negative
// abscissa is taken as 0, since a negative base with a fractional n would give NaN. K = 2, n = 2,
// v = 4 gives 16/(4 + 16), that is 0.8·A.
struct Hill {
    double A, n, kn;
    explicit Hill(const double* p) : A(p[0]), n(p[2]), kn(std::pow(floored(p[1]), p[2])) {}
    double operator()(double v) const {
        const double xn = std::pow(v >= 0.0 ? v : 0.0, n);
        return A * xn / (kn + xn);
    }
};
// Reaches A/2 at v = b and three quarters of A at v = 3·b. The guard on b keeps v = 0 from
// becoming 0/0. A negative b puts a pole at v = −b.
struct Hyperbola {
    double A, b;
    explicit Hyperbola(const double* p) : A(p[0]), b(zero_guarded(p[1])) {}
    double operator()(double v) const { return A * v / (b + v); }
};
// The guard here concerns the abscissa, not a parameter, so it runs in operator() and not in the
// constructor.
struct ThermalLens {
    double I_p, theta, tc;
    explicit ThermalLens(const double* p) : I_p(p[0]), theta(p[1]), tc(p[2]) {}
    double operator()(double v) const { return I_p * shen_bracket(tiny_time(v), theta, tc); }
};
struct ThermalLensOffset {
    double I_p, theta, tc, C;
    explicit ThermalLensOffset(const double* p) : I_p(p[0]), theta(p[1]), tc(p[2]), C(p[3]) {}
    double operator()(double v) const { return I_p * shen_bracket(tiny_time(v), theta, tc) + C; }
};

template <typename F>
Array map_x(const Array& x, F&& f) {
    Array y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = f(x[i]);
    return y;
}

// Packs the arguments into an array in the order given and builds the model from it. The model
// sees a bare pointer, so the compiler does not notice too few arguments; each call must pass as
// many as the struct reads.
template <typename Model, typename... P>
Array evaluate(const Array& x, P... params) {
    const double p[] = {params...};
    return map_x(x, Model(p));
}

// When a range is cut into pieces this runs once per piece and rebuilds the model from the same
// parameters, which repeats the guards but gives the same values.
template <typename Model>
void kernel(const double* x, std::size_t n, const double* params, double* out) {
    const Model model(params);
    for (std::size_t i = 0; i < n; ++i) out[i] = model(x[i]);
}

// The models made of +, −, ×, ÷ and comparisons alone are evaluated directly, the residuals
// in the same pass as the values (the value rounded, then y subtracted: the bits of the two
// passes).
using ResidualKernel = void (*)(const double* x, const double* y, std::size_t n, const double* params,
                                double* out);

// The sign is model minus data, as in the other residual loops here; a loop with the opposite sign
// would keep the square sum but turn round the differences built from it.
template <typename Model>
void residual_kernel(const double* x, const double* y, std::size_t n, const double* params, double* out) {
    const Model model(params);
    for (std::size_t i = 0; i < n; ++i) out[i] = model(x[i]) - y[i];
}

// The residuals and Σ r_i² in index order: the values of a group of four are formed side by
// side, their squares then added one after another.
using SquaresKernel = double (*)(const double* x, const double* y, std::size_t n, const double* params,
                                 double* out);

template <typename Model>
inline double squares_kernel_body(const double* x, const double* y, std::size_t n, const double* params,
                                  double* out) {
    // With n = 10 the first loop handles indices 0–3 and 4–7, the second 8 and 9. The four
    // differences go into the local r before out is written, so the compiler can compute them
    // together. The additions to s stay in index order because floating-point addition is not
    // associative: four partial sums would be faster but could change the last bits.
    const Model model(params);
    double s = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        double r[4];
        for (std::size_t k = 0; k < 4; ++k) r[k] = model(x[i + k]) - y[i + k];
        for (std::size_t k = 0; k < 4; ++k) out[i + k] = r[k];
        for (std::size_t k = 0; k < 4; ++k) s += r[k] * r[k];
    }
    for (; i < n; ++i) {
        const double r = model(x[i]) - y[i];
        out[i] = r;
        s += r * r;
    }
    return s;
}

template <typename Model>
double squares_kernel(const double* x, const double* y, std::size_t n, const double* params, double* out) {
    return squares_kernel_body<Model>(x, y, n, params, out);
}

// The three loops of one model, built for the same instruction set. A value-initialised {} has
// null pointers, which is how rational_kernels reports an unknown name; test values before
// calling.
struct RationalKernels {
    ModelKernel values;
    ResidualKernel residuals;
    SquaresKernel squares = nullptr;
};

#if defined(__GNUC__) && defined(__x86_64__)
// The same loops with the wider registers: lane by lane the same operations, so the same bits
// (no fused multiply-add is enabled).
template <typename Model>
__attribute__((target("avx2"), flatten)) void kernel_avx2(const double* x, std::size_t n,
                                                         const double* params, double* out) {
    // flatten inlines the model's operator into this function, so the arithmetic itself is
    // compiled for AVX2 and the loop can be vectorised; left as a call, it would handle one
    // abscissa at a time.
    const Model model(params);
    for (std::size_t i = 0; i < n; ++i) out[i] = model(x[i]);
}
template <typename Model>
__attribute__((target("avx2"), flatten)) void residual_kernel_avx2(const double* x, const double* y,
                                                                  std::size_t n, const double* params,
                                                                  double* out) {
    const Model model(params);
    for (std::size_t i = 0; i < n; ++i) out[i] = model(x[i]) - y[i];
}
template <typename Model>
__attribute__((target("avx2"), flatten)) double squares_kernel_avx2(const double* x, const double* y,
                                                                   std::size_t n, const double* params,
                                                                   double* out) {
    return squares_kernel_body<Model>(x, y, n, params, out);
}
template <typename Model>
RationalKernels rational() {
    // The processor is asked once per model type, at the first call. The test has to come before
    // any AVX2 function runs, since those instructions are illegal on a processor without them.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return {kernel_avx2<Model>, residual_kernel_avx2<Model>, squares_kernel_avx2<Model>};
    return {kernel<Model>, residual_kernel<Model>, squares_kernel<Model>};
}
#else
template <typename Model>
RationalKernels rational() {
    return {kernel<Model>, residual_kernel<Model>, squares_kernel<Model>};
}
#endif

// The kernels of the rational models of the map; {} for any other name.
RationalKernels rational_kernels(const std::string& name) {
    // Built at the first call, with the instruction set already chosen for each entry. A model
    // that needs std::pow, an exponential or another library function does not belong here, as its
    // cost lies in that call and not in the loop.
    static const std::pair<const char*, RationalKernels> KERNELS[] = {
        {"Linear", rational<Linear>()},
        {"Quadrático", rational<Quadratic>()},
        {"Lorentziano", rational<Lorentzian>()},
        {"Duplo Lorentziano", rational<DoubleLorentzian>()},
        {"Fano", rational<Fano>()},
        {"Hipérbole (Michaelis)", rational<Hyperbola>()},
        {"Lente Térmica (Shen)", rational<ThermalLens>()},
        {"Lente Térmica + Offset", rational<ThermalLensOffset>()},
    };
    for (const auto& [key, k] : KERNELS)
        if (name == key) return k;
    return {};
}

}  // namespace

// Looks up the plain loop, without the AVX2 choice made by rational_kernels. Returns null for an
// unknown name and for the full Shen model, so the result must be tested before use.
ModelKernel model_kernel(const std::string& name) {
    static const std::pair<const char*, ModelKernel> KERNELS[] = {
        {"Linear", kernel<Linear>},
        {"Quadrático", kernel<Quadratic>},
        {"Cúbico", kernel<Cubic>},
        {"Quártico", kernel<Quartic>},
        {"Exp. Decaimento", kernel<ExpDecay>},
        {"Exp. Crescimento", kernel<ExpGrowth>},
        {"Duplo Exponencial", kernel<DoubleExp>},
        {"Exp. Esticada (KWW)", kernel<StretchedExp>},
        {"Gaussiano", kernel<Gaussian>},
        {"Duplo Gaussiano", kernel<DoubleGaussian>},
        {"Log-Normal", kernel<LogNormal>},
        {"Lorentziano", kernel<Lorentzian>},
        {"Duplo Lorentziano", kernel<DoubleLorentzian>},
        {"Pseudo-Voigt", kernel<PseudoVoigt>},
        {"Senoidal", kernel<Sinusoidal>},
        {"Oscilação Amortecida", kernel<DampedOsc>},
        {"Lei de Potência", kernel<PowerLaw>},
        {"Sigmoide", kernel<Sigmoid>},
        {"Tangente Hiperbólica", kernel<Tanh>},
        {"Função Erro (Erf)", kernel<Erf>},
        {"Fano", kernel<Fano>},
        {"Hill (Cooperatividade)", kernel<Hill>},
        {"Hipérbole (Michaelis)", kernel<Hyperbola>},
        {"Lente Térmica (Shen)", kernel<ThermalLens>},
        {"Lente Térmica + Offset", kernel<ThermalLensOffset>},
    };
    for (const auto& [key, k] : KERNELS)
        if (name == key) return k;
    return nullptr;
}

namespace {

// Each thread has its own pointer, null at first. Helper threads do not inherit the one set by the
// caller, so an over_range reached on a helper that has set none runs in one go. The pointer does
// not own the runner.
thread_local const RangeRunner* current_runner = nullptr;

// body(lo, hi) over [0, n): in pieces through the thread's runner, or at once. A piece must
// outlast the handing out by far: with the vectorised exponential a term of a few thousand
// abscissae takes a few microseconds, less than the helpers' synchronisation costs.
constexpr std::size_t TERM_PIECE = 4096, KERNEL_PIECE = 8192;

// Whether over_range() below hands [0, n) out in pieces.
bool in_pieces(std::size_t n, std::size_t min_piece) {
    // Needs a runner that holds a callable, and enough work for at least two full pieces: with
    // KERNEL_PIECE = 8192 a range of 16384 is split and one of 16383 is not.
    return current_runner && *current_runner && n >= 2 * min_piece;
}

// body may run for several ranges at once, so it must write only to indices in its own [lo, hi)
// and must not change shared state.
template <typename Body>
void over_range(std::size_t n, std::size_t min_piece, const Body& body) {
    if (in_pieces(n, min_piece)) {
        // The wrapper refers to body, and body to the caller's locals, so the runner has to finish
        // the pieces before it returns; the callers also read the filled arrays straight
        // afterwards.
        const RangeBody piece = [&](std::size_t lo, std::size_t hi) { body(lo, hi); };
        (*current_runner)(n, min_piece, piece);
    } else {
        body(0, n);
    }
}

// The values of one inner term for the last few parameter sets it depends on. A key is the
// exact bits of those parameters, so a hit returns exactly what a new evaluation would give.
template <std::size_t K>
class TermCache {
public:
    using Key = std::array<double, K>;

    // Returns the kept values for key, or has fill compute them into the least recently used slot.
    // n is not part of the key, so one cache serves a single abscissa array of fixed length. The
    // pointer stays good until its slot is reused: with four slots the entry just returned
    // survives the next three misses, and callers use it within one evaluation.
    template <typename Fill>
    const double* get(const Key& key, std::size_t n, Fill&& fill, std::size_t min_piece = TERM_PIECE) {
        ++clock_;
        // Empty slots carry stamp 0 and used ones at least 1, so the search for the smallest stamp
        // takes the empty slots first and the oldest entry after that.
        Slot* victim = &slots_[0];
        for (Slot& slot : slots_) {
            // The stamp is tested first because the key of an empty slot stands for no stored
            // values. Comparing bytes instead of using == keeps 0.0 and −0.0 apart and lets a NaN
            // find its own entry.
            if (slot.stamp != 0 && std::memcmp(slot.key.data(), key.data(), sizeof(Key)) == 0) {
                slot.stamp = clock_;
                return slot.values.data();
            }
            if (slot.stamp < victim->stamp) victim = &slot;
        }
        victim->key = key;
        victim->stamp = clock_;
        // Allocates at the first use of a slot; later calls have the same length and reuse the
        // storage.
        victim->values.resize(n);
        double* values = victim->values.data();
        over_range(n, min_piece, [&](std::size_t lo, std::size_t hi) { fill(values, lo, hi); });
        return values;
    }

private:
    // The base point and a parameter's two neighbours of a difference Jacobian fit in.
    static constexpr std::size_t SLOTS = 4;
    struct Slot {
        Key key{};
        std::uint64_t stamp = 0;  // 0: empty
        Array values;
    };
    std::array<Slot, SLOTS> slots_;
    std::uint64_t clock_ = 0;
};

// The two Lorentzian terms of "Duplo Lorentziano" apart. The start and the trial steps
// (residuals_with_squares) keep each term's values with its parameters; a difference column
// moves one parameter only, so it takes the other term from there and forms one term (one
// division per abscissa instead of two). The sum is the model's, term 1 + term 2, so the bits
// do not change. Only residuals_with_squares writes the kept terms, and it never runs beside
// the columns of the same fit: the columns may run on several threads at once.
struct LorentzTerm {
    // Repeats the width guard and the formula of one peak of DoubleLorentzian. They have to stay
    // identical, since the residuals may come from this term or from the rational kernel.
    double A, x0, g;
    explicit LorentzTerm(const double* p) : A(p[0]), x0(p[1]), g(floored(p[2])) {}
    double operator()(double v) const { return lorentz(v, A, x0, g); }
};

// The set of loops for one instruction set, filled by two_lorentz_loops() in the order of the
// fields.
struct TwoLorentzLoops {
    // t1, t2 = the terms, out = (t1 + t2) − y; returns Σ out² in index order.
    double (*both)(const double* x, const double* y, std::size_t n, const double* p, double* t1,
                   double* t2, double* out);
    // out = (term(p) + kept) − y when the first term is new, (kept + term(p)) − y otherwise;
    // p is the new term's three parameters.
    void (*first_new)(const double* x, const double* y, std::size_t n, const double* p,
                      const double* kept, double* out);
    void (*second_new)(const double* x, const double* y, std::size_t n, const double* p,
                       const double* kept, double* out);
};

// p is split at index 3 into the two peaks. Besides the residuals, the pass stores both terms at
// the same indices, ready for the difference columns that follow. The square sum is kept in index
// order, as in squares_kernel_body.
inline double two_lorentz_both(const double* x, const double* y, std::size_t n, const double* p,
                               double* t1, double* t2, double* out) {
    const LorentzTerm first(p), second(p + 3);
    double s = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        double r[4];
        for (std::size_t k = 0; k < 4; ++k) {
            const double a = first(x[i + k]), b = second(x[i + k]);
            t1[i + k] = a;
            t2[i + k] = b;
            r[k] = (a + b) - y[i + k];
        }
        for (std::size_t k = 0; k < 4; ++k) out[i + k] = r[k];
        for (std::size_t k = 0; k < 4; ++k) s += r[k] * r[k];
    }
    for (; i < n; ++i) {
        t1[i] = first(x[i]);
        t2[i] = second(x[i]);
        out[i] = (t1[i] + t2[i]) - y[i];
        s += out[i] * out[i];
    }
    return s;
}

// First says which peak is the new one and is fixed at compile time, so the loop carries no
// branch. The one new term costs one division per abscissa, and the kept one is just read.
template <bool First>
inline void two_lorentz_one(const double* x, const double* y, std::size_t n, const double* p,
                            const double* kept, double* out) {
    const LorentzTerm term(p);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = term(x[i]);
        out[i] = (First ? t + kept[i] : kept[i] + t) - y[i];
    }
}

// An ordinary function for the baseline instruction set around the shared inline body, so that the
// table can hold its address next to that of the AVX2 twin.
double two_lorentz_both_base(const double* x, const double* y, std::size_t n, const double* p,
                             double* t1, double* t2, double* out) {
    return two_lorentz_both(x, y, n, p, t1, t2, out);
}
template <bool First>
void two_lorentz_one_base(const double* x, const double* y, std::size_t n, const double* p,
                          const double* kept, double* out) {
    two_lorentz_one<First>(x, y, n, p, kept, out);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"), flatten)) double two_lorentz_both_avx2(
    const double* x, const double* y, std::size_t n, const double* p, double* t1, double* t2, double* out) {
    return two_lorentz_both(x, y, n, p, t1, t2, out);
}
template <bool First>
__attribute__((target("avx2"), flatten)) void two_lorentz_one_avx2(const double* x, const double* y,
                                                                  std::size_t n, const double* p,
                                                                  const double* kept, double* out) {
    two_lorentz_one<First>(x, y, n, p, kept, out);
}
#endif

// The choice is the one made by rational(): AVX2 if the processor has it, the baseline otherwise.
// The <true> version must come before the <false> one, to match first_new and second_new.
TwoLorentzLoops two_lorentz_loops() {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return {two_lorentz_both_avx2, two_lorentz_one_avx2<true>, two_lorentz_one_avx2<false>};
#endif
    return {two_lorentz_both_base, two_lorentz_one_base<true>, two_lorentz_one_base<false>};
}

class DoubleLorentzianEvaluator final : public ModelEvaluator {
public:
    explicit DoubleLorentzianEvaluator(const Array& x)
        : x_(x), loops_(two_lorentz_loops()), kernels_(rational_kernels("Duplo Lorentziano")),
          first_(x.size()), second_(x.size()) {}

    // Does not touch the kept terms, so a plain evaluation between two steps does not spoil them.
    void evaluate(const double* p, double* out) override {
        over_range(x_.size(), KERNEL_PIECE, [&](std::size_t lo, std::size_t hi) {
            kernels_.values(x_.data() + lo, hi - lo, p, out + lo);
        });
    }
    // evaluate and residuals read the members without changing them, so several threads may call
    // them at once. residuals_with_squares writes the kept terms and is the exception.
    bool shareable() const override { return true; }

    void residuals(const double* p, const double* y, std::size_t n, double* out) override {
        // Say (1, 0, 2, 3, 5, 1) is kept and p is (1, 0, 2, 3.1, 5, 1). The first three values
        // match and the last three do not, so second_new forms peak 2 from p + 3 and adds the kept
        // peak 1. If both halves match, peak 1 is formed again, with the same result. If neither
        // does, the full kernel below runs.
        if (n == x_.size() && kept_) {
            const bool same_first = std::memcmp(p, key_.data(), 3 * sizeof(double)) == 0;
            const bool same_second = std::memcmp(p + 3, key_.data() + 3, 3 * sizeof(double)) == 0;
            if (same_first || same_second) {
                const auto one = same_second ? loops_.first_new : loops_.second_new;
                const double* q = same_second ? p : p + 3;
                const double* kept = same_second ? second_.data() : first_.data();
                over_range(n, KERNEL_PIECE, [&](std::size_t lo, std::size_t hi) {
                    one(x_.data() + lo, y + lo, hi - lo, q, kept + lo, out + lo);
                });
                return;
            }
        }
        over_range(n, KERNEL_PIECE, [&](std::size_t lo, std::size_t hi) {
            kernels_.residuals(x_.data() + lo, y + lo, hi - lo, p, out + lo);
        });
    }

    // Records the parameters and refills both terms, so key_, first_ and second_ describe the same
    // point when it returns. A later residuals() call depends on that agreement.
    double residuals_with_squares(const double* p, const double* y, std::size_t n, double* out) override {
        // The kept terms have the length of x, so another n goes to the base class and leaves them
        // as they are.
        if (n != x_.size()) return ModelEvaluator::residuals_with_squares(p, y, n, out);
        std::memcpy(key_.data(), p, sizeof key_);
        kept_ = true;
        if (!in_pieces(n, KERNEL_PIECE))
            return loops_.both(x_.data(), y, n, p, first_.data(), second_.data(), out);
        // The partial sums returned by the pieces are dropped: adding them up would group the
        // additions differently and could alter the last bits. The squares are summed again below,
        // over the finished residuals and in index order.
        over_range(n, KERNEL_PIECE, [&](std::size_t lo, std::size_t hi) {
            loops_.both(x_.data() + lo, y + lo, hi - lo, p, first_.data() + lo, second_.data() + lo, out + lo);
        });
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) s += out[i] * out[i];
        return s;
    }

private:
    // A reference, not a copy: the abscissa array must outlive the evaluator and keep its length
    // and values. Most other evaluators here depend on that as well.
    const Array& x_;
    TwoLorentzLoops loops_;
    RationalKernels kernels_;
    std::array<double, 6> key_{};
    // False until residuals_with_squares has run for the full length; before that key_ and the
    // term arrays describe no point.
    bool kept_ = false;
    Array first_, second_;
};

class KernelEvaluator final : public ModelEvaluator {
public:
    KernelEvaluator(RationalKernels kernels, const Array& x) : kernels_(kernels), x_(x) {}
    void evaluate(const double* p, double* out) override {
        over_range(x_.size(), KERNEL_PIECE, [&](std::size_t lo, std::size_t hi) {
            kernels_.values(x_.data() + lo, hi - lo, p, out + lo);
        });
    }
    // The object holds the loops and the abscissae but no cache, so calls from several threads do
    // not disturb each other.
    bool shareable() const override { return true; }
    void residuals(const double* p, const double* y, std::size_t n, double* out) override {
        if (!kernels_.residuals) return ModelEvaluator::residuals(p, y, n, out);
        over_range(n, KERNEL_PIECE, [&](std::size_t lo, std::size_t hi) {
            kernels_.residuals(x_.data() + lo, y + lo, hi - lo, p, out + lo);
        });
    }
    double residuals_with_squares(const double* p, const double* y, std::size_t n, double* out) override {
        // The square kernel makes a single pass over the whole range and so is used when the range
        // is not cut up. Otherwise the base class does the work, since joining the sums of pieces
        // would change the order of addition.
        if (!kernels_.squares || in_pieces(n, KERNEL_PIECE))
            return ModelEvaluator::residuals_with_squares(p, y, n, out);
        return kernels_.squares(x_.data(), y, n, p, out);
    }

private:
    RationalKernels kernels_;
    const Array& x_;
};

// Models of the form out = combine(terms): each evaluator below writes the same expression as
// its model above, with the transcendental parts taken from caches.
//
// Derived::values(p) gives the value at index i as a function of i (its terms fetched once);
// the values, the residuals and their square sum are then one pass each, with the bits of the
// passes of ModelEvaluator.
template <class Derived>
class FusedEvaluator : public ModelEvaluator {
public:
    // Derived must offer size() and values(p). values(p) comes before the loop because it may fill
    // caches, and for the same reason one evaluator must not be used by two threads at once.
    void evaluate(const double* p, double* out) final {
        Derived& self = static_cast<Derived&>(*this);
        const auto value = self.values(p);
        const std::size_t n = self.size();
        for (std::size_t i = 0; i < n; ++i) out[i] = value(i);
    }
    // n must not exceed Derived::size(), as the cached terms have that length.
    void residuals(const double* p, const double* y, std::size_t n, double* out) final {
        const auto value = static_cast<Derived&>(*this).values(p);
        for (std::size_t i = 0; i < n; ++i) out[i] = value(i) - y[i];
    }
    // The loop has the same shape as squares_kernel_body, with the cached terms in place of the
    // model. It runs on the calling thread; the part that may be split is the filling of a term
    // inside TermCache::get.
    double residuals_with_squares(const double* p, const double* y, std::size_t n, double* out) final {
        const auto value = static_cast<Derived&>(*this).values(p);
        double s = 0.0;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            double r[4];
            for (std::size_t k = 0; k < 4; ++k) r[k] = value(i + k) - y[i + k];
            for (std::size_t k = 0; k < 4; ++k) out[i + k] = r[k];
            for (std::size_t k = 0; k < 4; ++k) s += r[k] * r[k];
        }
        for (; i < n; ++i) {
            const double r = value(i) - y[i];
            out[i] = r;
            s += r * r;
        }
        return s;
    }
};
class CubicEvaluator final : public ModelEvaluator {
public:
    // The cubes depend on the abscissae alone, so std::pow runs once per point here and not at all
    // in evaluate.
    explicit CubicEvaluator(const Array& x) : x_(x), cube_(x.size()) {
        for (std::size_t i = 0; i < x.size(); ++i) cube_[i] = std::pow(x[i], 3.0);
    }
    void evaluate(const double* p, double* out) override {
        const double a = p[0], b = p[1], c = p[2], d = p[3];
        for (std::size_t i = 0; i < x_.size(); ++i) {
            const double v = x_[i];
            out[i] = a * cube_[i] + b * (v * v) + c * v + d;
        }
    }

private:
    const Array& x_;
    Array cube_;
};

// Keeps both higher powers, taken from std::pow as in Quartic; the square is cheap enough to form
// each time.
class QuarticEvaluator final : public ModelEvaluator {
public:
    explicit QuarticEvaluator(const Array& x) : x_(x), fourth_(x.size()), cube_(x.size()) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            fourth_[i] = std::pow(x[i], 4.0);
            cube_[i] = std::pow(x[i], 3.0);
        }
    }
    void evaluate(const double* p, double* out) override {
        const double a = p[0], b = p[1], c = p[2], d = p[3], e = p[4];
        for (std::size_t i = 0; i < x_.size(); ++i) {
            const double v = x_[i];
            out[i] = a * fourth_[i] + b * cube_[i] + c * (v * v) + d * v + e;
        }
    }

private:
    const Array& x_;
    Array fourth_, cube_;
};

// exp(−x/τ) with τ zero-guarded, cached by τ.
class Decay {
public:
    explicit Decay(const Array& x) : x_(x) {}
    // The key is τ as given, and the guard is applied while filling, so a lookup costs one
    // comparison of bits per slot. The exponents are written to e first and then exponentiated in
    // place, piece by piece. Agreement with ExpDecay rests on the array form of fast_math::exp
    // giving the same bits as the scalar form.
    const double* operator()(double tau) {
        return cache_.get({tau}, x_.size(), [&](double* e, std::size_t lo, std::size_t hi) {
            const double r = decay_rate(zero_guarded(tau));
            for (std::size_t i = lo; i < hi; ++i) e[i] = x_[i] * r;
            fast_math::exp(e + lo, e + lo, hi - lo);
        });
    }

private:
    const Array& x_;
    TermCache<1> cache_;
};

// exp(−(x − μ)²/(2σ²)) with σ floored, cached by (μ, σ).
class Bell {
public:
    explicit Bell(const Array& x) : x_(x) {}
    // The amplitude is left out of the key, so a step in A alone finds its values ready.
    // LogNormalEvaluator uses the same class on logarithms instead of abscissae.
    const double* operator()(double mu, double sigma) {
        return cache_.get({mu, sigma}, x_.size(), [&](double* e, std::size_t lo, std::size_t hi) {
            const double c = bell_rate(floored(sigma));
            for (std::size_t i = lo; i < hi; ++i) {
                const double d = x_[i] - mu;
                e[i] = (d * d) * c;
            }
            fast_math::exp(e + lo, e + lo, hi - lo);
        });
    }

private:
    const Array& x_;
    TermCache<2> cache_;
};

// f(k·(x − x0)) for a fixed function f, cached by (k, x0).
template <double (*F)(double)>
class Scaled {
public:
    explicit Scaled(const Array& x) : x_(x) {}
    // F is a template argument, so the call is fixed at compile time; the products are grouped as
    // in Tanh and Erf to keep the bits.
    const double* operator()(double k, double x0) {
        return cache_.get({k, x0}, x_.size(), [&](double* v, std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) v[i] = F(k * (x_[i] - x0));
        });
    }

private:
    const Array& x_;
    TermCache<2> cache_;
};

// std::tanh and std::erf are overloaded, so plain one-argument functions stand in for them as
// template arguments.
double tanh_of(double v) { return std::tanh(v); }
double erf_of(double v) { return std::erf(v); }

// f(ω·x + φ), cached by (ω, φ).
template <double (*F)(double)>
class Phase {
public:
    explicit Phase(const Array& x) : x_(x) {}
    // Any change of ω or φ is a new key and refills the array, whereas a step in amplitude or
    // offset does not.
    const double* operator()(double omega, double phi) {
        return cache_.get({omega, phi}, x_.size(), [&](double* v, std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) v[i] = F(omega * x_[i] + phi);
        });
    }

private:
    const Array& x_;
    TermCache<2> cache_;
};

double sin_of(double v) { return std::sin(v); }
double cos_of(double v) { return std::cos(v); }

class ExpDecayEvaluator final : public FusedEvaluator<ExpDecayEvaluator> {
public:
    explicit ExpDecayEvaluator(const Array& x) : n_(x.size()), decay_(x) {}
    std::size_t size() const { return n_; }
    // The returned function holds a pointer into the cache and is meant to be used up before the
    // next parameter set is asked for. A step in A or C reuses e; a step in τ fills a new entry.
    auto values(const double* p) {
        const double A = p[0], C = p[2];
        const double* e = decay_(p[1]);
        return [=, this](std::size_t i) { return A * e[i] + C; };
    }

private:
    std::size_t n_;
    Decay decay_;
};

class ExpGrowthEvaluator final : public FusedEvaluator<ExpGrowthEvaluator> {
public:
    explicit ExpGrowthEvaluator(const Array& x) : n_(x.size()), decay_(x) {}
    std::size_t size() const { return n_; }
    // Same cached exponential as in ExpDecayEvaluator; the 1 − e[i] stays outside the cache and is
    // formed per point.
    auto values(const double* p) {
        const double A = p[0], C = p[2];
        const double* e = decay_(p[1]);
        return [=, this](std::size_t i) { return A * (1.0 - e[i]) + C; };
    }

private:
    std::size_t n_;
    Decay decay_;
};

// The two exponentials have separate caches of four slots each, so a step in τ1 leaves the entries
// for τ2 alone, and a step in an amplitude costs no exponential at all.
class DoubleExpEvaluator final : public ModelEvaluator {
public:
    explicit DoubleExpEvaluator(const Array& x) : n_(x.size()), first_(x), second_(x) {}
    void evaluate(const double* p, double* out) override {
        const double A1 = p[0], A2 = p[2];
        const double* e1 = first_(p[1]);
        const double* e2 = second_(p[3]);
        for (std::size_t i = 0; i < n_; ++i) out[i] = A1 * e1[i] + A2 * e2[i];
    }
    // The value and the subtraction in one pass, and with the square sum in index order.
    void residuals(const double* p, const double* y, std::size_t n, double* out) override {
        const double A1 = p[0], A2 = p[2];
        const double* e1 = first_(p[1]);
        const double* e2 = second_(p[3]);
        for (std::size_t i = 0; i < n; ++i) out[i] = (A1 * e1[i] + A2 * e2[i]) - y[i];
    }
    // The sum of the two products is closed in brackets before y is subtracted, which gives the
    // rounding of evaluate() followed by a separate subtraction.
    double residuals_with_squares(const double* p, const double* y, std::size_t n, double* out) override {
        const double A1 = p[0], A2 = p[2];
        const double* e1 = first_(p[1]);
        const double* e2 = second_(p[3]);
        double s = 0.0;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            double r[4];
            for (std::size_t k = 0; k < 4; ++k) r[k] = (A1 * e1[i + k] + A2 * e2[i + k]) - y[i + k];
            for (std::size_t k = 0; k < 4; ++k) out[i + k] = r[k];
            for (std::size_t k = 0; k < 4; ++k) s += r[k] * r[k];
        }
        for (; i < n; ++i) {
            out[i] = (A1 * e1[i] + A2 * e2[i]) - y[i];
            s += out[i] * out[i];
        }
        return s;
    }

private:
    std::size_t n_;
    Decay first_, second_;
};

class StretchedExpEvaluator final : public FusedEvaluator<StretchedExpEvaluator> {
public:
    explicit StretchedExpEvaluator(const Array& x) : x_(x) {}
    std::size_t size() const { return x_.size(); }
    // The key holds τ and β before flooring and clamping, so β = 4 and β = 5 take two slots
    // although both give the curve for 3. The exponent is built exactly as in StretchedExp and
    // then exponentiated in place.
    auto values(const double* p) {
        const double A = p[0];
        const double* e = cache_.get({p[1], p[2]}, x_.size(), [&](double* v, std::size_t lo, std::size_t hi) {
            const double t = floored(p[1]);
            const double b = std::clamp(p[2], 0.1, 3.0);
            for (std::size_t i = lo; i < hi; ++i) v[i] = -std::pow(std::abs(x_[i]) / t, b);
            fast_math::exp(v + lo, v + lo, hi - lo);
        });
        return [=, this](std::size_t i) { return A * e[i]; };
    }

private:
    const Array& x_;
    TermCache<2> cache_;
};

class GaussianEvaluator final : public FusedEvaluator<GaussianEvaluator> {
public:
    explicit GaussianEvaluator(const Array& x) : n_(x.size()), bell_(x) {}
    std::size_t size() const { return n_; }
    // A step in the amplitude costs one multiplication per point, a step in μ or σ a new bell.
    auto values(const double* p) {
        const double A = p[0];
        const double* g = bell_(p[1], p[2]);
        return [=, this](std::size_t i) { return A * g[i]; };
    }

private:
    std::size_t n_;
    Bell bell_;
};

// One cache per peak: moving the centre of the second leaves the first bell in place. p[0..2]
// belong to the first peak and p[3..5] to the second.
class DoubleGaussianEvaluator final : public FusedEvaluator<DoubleGaussianEvaluator> {
public:
    explicit DoubleGaussianEvaluator(const Array& x) : n_(x.size()), first_(x), second_(x) {}
    std::size_t size() const { return n_; }
    auto values(const double* p) {
        const double A1 = p[0], A2 = p[3];
        const double* g1 = first_(p[1], p[2]);
        const double* g2 = second_(p[4], p[5]);
        return [=, this](std::size_t i) { return A1 * g1[i] + A2 * g2[i]; };
    }

private:
    std::size_t n_;
    Bell first_, second_;
};

class LogNormalEvaluator final : public FusedEvaluator<LogNormalEvaluator> {
public:
    // The clamped abscissae and their logarithms are computed once. They are copies, so unlike its
    // neighbours this evaluator does not need x after construction.
    explicit LogNormalEvaluator(const Array& x) : xp_(x.size()), log_x_(x.size()) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            xp_[i] = x[i] > 0.0 ? x[i] : 1e-15;
            log_x_[i] = std::log(xp_[i]);
        }
    }
    std::size_t size() const { return xp_.size(); }
    auto values(const double* p) {
        const double A = p[0];
        const double* g = bell_(p[1], p[2]);
        return [=, this](std::size_t i) { return A * g[i] / xp_[i]; };
    }

private:
    // log_x_ must be declared before bell_, which binds a reference to it. The constructor body
    // fills it later, which is early enough, as Bell reads the values at its first lookup.
    Array xp_, log_x_;
    Bell bell_{log_x_};  // the bell of ln x⁺ − μ
};

class PseudoVoigtEvaluator final : public FusedEvaluator<PseudoVoigtEvaluator> {
public:
    explicit PseudoVoigtEvaluator(const Array& x) : x_(x), bell_(x) {}
    std::size_t size() const { return x_.size(); }
    // The bell is cached by x0 and σ, while the Lorentzian part, a single division, is formed per
    // point. Steps in A, γ and η therefore reuse the bell.
    auto values(const double* p) {
        const double A = p[0], x0 = p[1];
        const double g = floored(p[3]), e = std::clamp(p[4], 0.0, 1.0);
        const double* G = bell_(x0, p[2]);
        return [=, this](std::size_t i) {
            const double d = x_[i] - x0;
            const double L = (g * g) / (d * d + g * g);
            return A * (e * L + (1.0 - e) * G[i]);
        };
    }

private:
    const Array& x_;
    Bell bell_;
};

class DampedOscEvaluator final : public FusedEvaluator<DampedOscEvaluator> {
public:
    explicit DampedOscEvaluator(const Array& x) : n_(x.size()), decay_(x), cosine_(x) {}
    std::size_t size() const { return n_; }
    // The decay is keyed by τ and the cosine by ω and φ, so a step in one of them refills a single
    // array. The factors are multiplied in the order used in DampedOsc.
    auto values(const double* p) {
        const double A = p[0], C = p[4];
        const double* e = decay_(p[1]);
        const double* c = cosine_(p[2], p[3]);
        return [=, this](std::size_t i) { return A * e[i] * c[i] + C; };
    }

private:
    std::size_t n_;
    Decay decay_;
    Phase<cos_of> cosine_;
};

class PowerLawEvaluator final : public FusedEvaluator<PowerLawEvaluator> {
public:
    explicit PowerLawEvaluator(const Array& x) : x_(x), sign_(x.size()) {
        // The signs do not depend on the parameters and are stored once; 0 marks an abscissa of
        // exactly zero, where the value is C as long as the power is finite.
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double v = x[i];
            sign_[i] = v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
        }
    }
    std::size_t size() const { return x_.size(); }
    auto values(const double* p) {
        const double A = p[0], C = p[2];
        // n alone is the key, so steps in A and C run no std::pow. The 1e-15 shift must be the one
        // in PowerLaw.
        const double* power = cache_.get({p[1]}, x_.size(), [&](double* v, std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) v[i] = std::pow(std::abs(x_[i] + 1e-15), p[1]);
        });
        return [=, this](std::size_t i) { return A * sign_[i] * power[i] + C; };
    }

private:
    const Array& x_;
    Array sign_;
    TermCache<1> cache_;
};

class SigmoidEvaluator final : public FusedEvaluator<SigmoidEvaluator> {
public:
    explicit SigmoidEvaluator(const Array& x) : n_(x.size()), denominator_{x, {}} {}
    std::size_t size() const { return n_; }
    // The whole denominator is cached, which leaves one division per point for a new amplitude.
    auto values(const double* p) {
        const double A = p[0];
        const double* d = denominator_(p[1], p[2]);
        return [=, this](std::size_t i) { return A / d[i]; };
    }

private:
    std::size_t n_;
    // 1 + exp(−k·(x − x0)), cached by (k, x0).
    struct Denominator {
        const Array& x;
        TermCache<2> cache;
        const double* operator()(double k, double x0) {
            // Three steps within the piece: the exponents, their exponentials in place, then the
            // added 1. The array holds finished denominators only after the last loop.
            return cache.get({k, x0}, x.size(), [&](double* v, std::size_t lo, std::size_t hi) {
                for (std::size_t i = lo; i < hi; ++i) v[i] = -k * (x[i] - x0);
                fast_math::exp(v + lo, v + lo, hi - lo);
                for (std::size_t i = lo; i < hi; ++i) v[i] = 1.0 + v[i];
            });
        }
    } denominator_;
};

// A·s(x; p1, p2) + C with the shape s cached by its two parameters: the sine (Phase) and the
// tanh and erf steps (Scaled).
template <class Shape>
class ShapeEvaluator final : public FusedEvaluator<ShapeEvaluator<Shape>> {
public:
    explicit ShapeEvaluator(const Array& x) : n_(x.size()), shape_(x) {}
    std::size_t size() const { return n_; }
    // The layout is fixed: amplitude in p[0], the shape's two parameters in p[1] and p[2], offset
    // in p[3]. A model with another order of parameters cannot use this class.
    auto values(const double* p) {
        const double A = p[0], C = p[3];
        const double* s = shape_(p[1], p[2]);
        return [=, this](std::size_t i) { return A * s[i] + C; };
    }

private:
    std::size_t n_;
    Shape shape_;
};

class HillEvaluator final : public FusedEvaluator<HillEvaluator> {
public:
    explicit HillEvaluator(const Array& x) : x_(x) {}
    std::size_t size() const { return x_.size(); }
    // K enters through the single number kn, so a step in K costs one std::pow and a step in n one
    // per abscissa. Negative abscissae count as 0, as in Hill.
    auto values(const double* p) {
        const double A = p[0], n = p[2];
        const double kn = std::pow(floored(p[1]), n);
        const double* xn = cache_.get({n}, x_.size(), [&](double* v, std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) v[i] = std::pow(x_[i] >= 0.0 ? x_[i] : 0.0, n);
        });
        return [=, this](std::size_t i) { return A * xn[i] / (kn + xn[i]); };
    }

private:
    const Array& x_;
    TermCache<1> cache_;
};

}  // namespace

// Stores the address, so the runner must outlive this object. Remembering the previous pointer
// allows nesting: the inner scope takes over and the outer one resumes afterwards.
ScopedRangeRunner::ScopedRangeRunner(const RangeRunner& runner) : previous_(current_runner) {
    current_runner = &runner;
}
// Restores the pointer of the thread that runs the destructor, so the object has to be destroyed
// on the thread that created it, and nested ones in reverse order.
ScopedRangeRunner::~ScopedRangeRunner() { current_runner = previous_; }

// Null if the calling thread has no runner installed; other threads' runners are not visible here.
const RangeRunner* current_range_runner() { return current_runner; }

// Tries the evaluators with caches first, then the rational kernels. "Duplo Lorentziano" appears
// in both, and its special evaluator wins because it is asked for first. x must stay alive and
// unchanged as long as the evaluator is in use, and an unknown name gives null.
std::unique_ptr<ModelEvaluator> make_model_evaluator(const std::string& name, const Array& x) {
    if (name == "Cúbico") return std::make_unique<CubicEvaluator>(x);
    if (name == "Quártico") return std::make_unique<QuarticEvaluator>(x);
    if (name == "Exp. Decaimento") return std::make_unique<ExpDecayEvaluator>(x);
    if (name == "Exp. Crescimento") return std::make_unique<ExpGrowthEvaluator>(x);
    if (name == "Duplo Exponencial") return std::make_unique<DoubleExpEvaluator>(x);
    if (name == "Exp. Esticada (KWW)") return std::make_unique<StretchedExpEvaluator>(x);
    if (name == "Gaussiano") return std::make_unique<GaussianEvaluator>(x);
    if (name == "Duplo Gaussiano") return std::make_unique<DoubleGaussianEvaluator>(x);
    if (name == "Log-Normal") return std::make_unique<LogNormalEvaluator>(x);
    if (name == "Pseudo-Voigt") return std::make_unique<PseudoVoigtEvaluator>(x);
    if (name == "Senoidal") return std::make_unique<ShapeEvaluator<Phase<sin_of>>>(x);
    if (name == "Oscilação Amortecida") return std::make_unique<DampedOscEvaluator>(x);
    if (name == "Lei de Potência") return std::make_unique<PowerLawEvaluator>(x);
    if (name == "Sigmoide") return std::make_unique<SigmoidEvaluator>(x);
    if (name == "Tangente Hiperbólica") return std::make_unique<ShapeEvaluator<Scaled<tanh_of>>>(x);
    if (name == "Função Erro (Erf)") return std::make_unique<ShapeEvaluator<Scaled<erf_of>>>(x);
    if (name == "Hill (Cooperatividade)") return std::make_unique<HillEvaluator>(x);
    if (name == "Duplo Lorentziano") return std::make_unique<DoubleLorentzianEvaluator>(x);
    // The rest cost a few operations per abscissa: nothing worth keeping.
    if (const RationalKernels kernels = rational_kernels(name); kernels.values)
        return std::make_unique<KernelEvaluator>(kernels, x);
    if (const ModelKernel kernel = model_kernel(name))
        return std::make_unique<KernelEvaluator>(RationalKernels{kernel, nullptr}, x);
    return nullptr;
}

// The m_ functions build the model afresh for each call and return a new array of the length of x;
// an empty x gives an empty result. They neither use the caches nor split the range.
Array m_linear(const Array& x, double a, double b) { return evaluate<Linear>(x, a, b); }
Array m_quadratic(const Array& x, double a, double b, double c) {
    return evaluate<Quadratic>(x, a, b, c);
}
Array m_cubic(const Array& x, double a, double b, double c, double d) {
    return evaluate<Cubic>(x, a, b, c, d);
}
Array m_quartic(const Array& x, double a, double b, double c, double d, double e) {
    return evaluate<Quartic>(x, a, b, c, d, e);
}
Array m_exp_decay(const Array& x, double A, double tau, double C) {
    return evaluate<ExpDecay>(x, A, tau, C);
}
Array m_exp_growth(const Array& x, double A, double tau, double C) {
    return evaluate<ExpGrowth>(x, A, tau, C);
}
Array m_double_exp(const Array& x, double A1, double tau1, double A2, double tau2) {
    return evaluate<DoubleExp>(x, A1, tau1, A2, tau2);
}
Array m_stretched_exp(const Array& x, double A, double tau, double beta) {
    return evaluate<StretchedExp>(x, A, tau, beta);
}
Array m_gaussian(const Array& x, double A, double mu, double sigma) {
    return evaluate<Gaussian>(x, A, mu, sigma);
}
Array m_double_gaussian(const Array& x, double A1, double mu1, double s1, double A2, double mu2,
                        double s2) {
    return evaluate<DoubleGaussian>(x, A1, mu1, s1, A2, mu2, s2);
}
Array m_lognormal(const Array& x, double A, double mu, double sigma) {
    return evaluate<LogNormal>(x, A, mu, sigma);
}
Array m_lorentzian(const Array& x, double A, double x0, double gamma) {
    return evaluate<Lorentzian>(x, A, x0, gamma);
}
Array m_double_lorentzian(const Array& x, double A1, double x01, double g1, double A2, double x02,
                          double g2) {
    return evaluate<DoubleLorentzian>(x, A1, x01, g1, A2, x02, g2);
}
Array m_pseudo_voigt(const Array& x, double A, double x0, double sigma, double gamma, double eta) {
    return evaluate<PseudoVoigt>(x, A, x0, sigma, gamma, eta);
}
Array m_sinusoidal(const Array& x, double A, double omega, double phi, double C) {
    return evaluate<Sinusoidal>(x, A, omega, phi, C);
}
Array m_damped_osc(const Array& x, double A, double tau, double omega, double phi, double C) {
    return evaluate<DampedOsc>(x, A, tau, omega, phi, C);
}
Array m_power_law(const Array& x, double A, double n, double C) {
    return evaluate<PowerLaw>(x, A, n, C);
}
Array m_sigmoid(const Array& x, double A, double k, double x0) {
    return evaluate<Sigmoid>(x, A, k, x0);
}
Array m_tanh_func(const Array& x, double A, double k, double x0, double C) {
    return evaluate<Tanh>(x, A, k, x0, C);
}
Array m_erf_func(const Array& x, double A, double k, double x0, double C) {
    return evaluate<Erf>(x, A, k, x0, C);
}
Array m_fano(const Array& x, double A, double x0, double gamma, double q) {
    return evaluate<Fano>(x, A, x0, gamma, q);
}
Array m_hill(const Array& x, double A, double K, double n) { return evaluate<Hill>(x, A, K, n); }
Array m_hyperbola(const Array& x, double A, double B) { return evaluate<Hyperbola>(x, A, B); }
Array m_thermal_lens(const Array& t, double I_p, double theta, double tc) {
    return evaluate<ThermalLens>(t, I_p, theta, tc);
}
Array m_thermal_lens_offset(const Array& t, double I_p, double theta, double tc, double C) {
    return evaluate<ThermalLensOffset>(t, I_p, theta, tc, C);
}

// Squares 1 − (θ/2)·atan(…), with m, M and V as constants. For m = M = V = 1, geometry is 9 + 1 =
// 10 and rest is 4; at t = tc/2 the quotient tc/(2t) is 1, so the arctangent is that of 2/14,
// about 0.142. With θ = 0.2 the signal is 0.9858², about 0.972 of I0.
Array m_thermal_lens_shen_full(const Array& t, double I0, double theta, double tc, double m,
                               double M, double V) {
    const double geometry = (1.0 + 2.0 * M) * (1.0 + 2.0 * M) + V * V;
    const double rest = 1.0 + 2.0 * m + V * V;
    return map_x(t, [&](double v) {
        // At t = 0 the guarded time makes the divisor of the arctangent's argument huge for a
        // positive tc, so the argument goes to 0 and the signal starts at I0.
        const double tt = tiny_time(v);
        const double b =
            1.0 - (theta / 2.0) * std::atan(2.0 * m * V / (geometry * (tc / (2.0 * tt)) + rest));
        return I0 * (b * b);
    });
}

// An empty M takes the value of m before the function is built.
ModelFunction make_shen_full(double m, std::optional<double> M, double V) {
    const double big_m = M.value_or(m);
    // The constants are captured by value, so the function can outlive this call. p must hold I0,
    // θ and tc in that order; at() throws on a shorter array, and further values are ignored.
    return [m, big_m, V](const Array& t, const Array& p) {
        return m_thermal_lens_shen_full(t, p.at(0), p.at(1), p.at(2), m, big_m, V);
    };
}

std::string format_result(const std::string& name, const Array& popt, double r2) {
    std::string text = "Modelo: " + name + "\nR² = " + fmt_f(r2, 6) + "\n";
    // The rule character takes several bytes in UTF-8, so it is appended as a string thirty times;
    // the std::string fill constructor repeats a single char.
    for (int i = 0; i < 30; ++i) text += "─";
    const auto* labels = param_labels_for(name);
    // The smaller count keeps the index inside both arrays: three labels with four values print
    // three lines. Without labels all values are printed, as p0, p1 and so on.
    const std::size_t count = labels ? std::min(labels->size(), popt.size()) : popt.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string label = labels ? (*labels)[i] : "p" + std::to_string(i);
        // The line break comes before each entry, so the text does not end with one after the last
        // parameter.
        text += "\n  " + label + " = " + fmt_e(popt[i], 5);
    }
    return text;
}

}  // namespace kovra
