#include "core/analysis/raman.h"

#include <algorithm>
#include <cmath>
#include <limits>


#include "core/error.h"
#include "core/analysis/fit_models.h"
#include "core/analysis/fitting.h"
#include "core/numerics/least_squares_trf.h"
#include "core/numerics/peaks.h"
#include "core/numerics/simd4.h"
#include "core/numerics/text_format.h"

namespace kovra {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

enum class Shape { Lorentzian, Gaussian, PseudoVoigt };

struct ShapeInfo {
    Shape shape;
    std::size_t n_params;
    std::vector<std::string> labels;
};

ShapeInfo shape_for(const std::string& name) {
    if (name == "Gaussiano") return {Shape::Gaussian, 3, {"A", "μ", "σ"}};
    if (name == "Pseudo-Voigt") return {Shape::PseudoVoigt, 5, {"A", "x₀", "σ", "γ", "η"}};
    return {Shape::Lorentzian, 3, {"A", "x₀", "γ"}};
}

// One peak at x (the model of the unbounded fallback fit).
double peak_value(Shape shape, const double* p, double x) {
    const double A = p[0], u = x - p[1];
    auto lorentz = [&](double gamma) {
        const double g = floored(gamma);
        return g * g / (u * u + g * g);
    };
    auto gauss = [&](double sigma) {
        const double s = floored(sigma);
        return std::exp(-(u * u) / (2.0 * (s * s)));
    };
    switch (shape) {
    case Shape::Lorentzian: return A * lorentz(p[2]);
    case Shape::Gaussian: return A * gauss(p[2]);
    case Shape::PseudoVoigt: {
        const double eta = std::clamp(p[4], 0.0, 1.0);
        return A * (eta * lorentz(p[3]) + (1.0 - eta) * gauss(p[2]));
    }
    }
    return 0.0;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KOVRA_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define KOVRA_FMA_CLONES
#endif

// Four doubles per operation; these vectors never cross this file's interface, so the note
// about the calling convention of 32-byte vectors does not apply (kept off to the end).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using V4 = simd::Double4;
using I4 = simd::Long4;

// exp(v) for v ≤ 0, four at a time: v = k·ln 2 + r with |r| ≤ ln 2 / 2, e^r by its Taylor
// polynomial to degree 13 (relative error below 2e-16), 2^k put into the exponent bits.
// Arguments below −708 give 0 (in place of subnormal values).
inline V4 exp_nonpositive(V4 v) {
    const I4 tiny = v < -708.0;
    v = tiny ? V4{} - 708.0 : v;
    const V4 shifter = V4{} + 6755399441055744.0;  // 1.5·2⁵², rounds to an integer
    const V4 t = v * 1.4426950408889634 + shifter;
    const V4 k = t - shifter;
    const V4 r = (v - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
    V4 p = V4{} + 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const I4 ki = reinterpret_cast<I4>(t) - reinterpret_cast<I4>(shifter);
    const V4 scale = reinterpret_cast<V4>((ki + 1023) << 52);
    return tiny ? V4{} : p * scale;
}

using simd::load4;
using simd::store4;

// One band over the spectrum: the Gaussian factor into gauss (when the shape has one) and
// A·[η·L + (1 − η)·G] added to sum. n is a multiple of 4 (the buffers are padded).
struct BandParams {
    double A, c, gauss_coef, g2, eta;  // gauss_coef = −1/(2σ²), g2 = γ²
    bool has_gauss, has_lorentz;
};

KOVRA_FMA_CLONES
void add_band(const double* x, std::size_t n, const BandParams& b, double* gauss, double* sum) {
    const double lw = b.has_gauss ? b.eta : 1.0;
    const double gw = b.has_lorentz ? 1.0 - b.eta : 1.0;
    for (std::size_t i = 0; i < n; i += 4) {
        const V4 u = load4(x + i) - b.c;
        const V4 u2 = u * u;
        V4 value = load4(sum + i);
        if (b.has_gauss) {
            const V4 G = exp_nonpositive(u2 * b.gauss_coef);
            store4(gauss + i, G);
            value += (b.A * gw) * G;
        }
        if (b.has_lorentz) value += (b.A * lw) * (b.g2 / (u2 + b.g2));
        store4(sum + i, value);
    }
}

// The band's columns of the Jacobian (A, centre, σ, γ, η as the shape has them), from its
// Gaussian factor.
struct BandDerivatives {
    double A, c, s_inv2, s_sign, g, g_sign, eta;  // s_inv2 = 1/σ²
    bool has_gauss, has_lorentz, eta_free;
};

KOVRA_FMA_CLONES
void band_columns(const double* x, std::size_t n, const BandDerivatives& b, const double* gauss,
                  double* const* cols) {
    const double lw = b.has_gauss ? b.eta : 1.0;
    const double gw = b.has_lorentz ? 1.0 - b.eta : 1.0;
    const double g2 = b.g * b.g;
    for (std::size_t i = 0; i < n; i += 4) {
        const V4 u = load4(x + i) - b.c;
        const V4 u2 = u * u;
        V4 mix = {}, d_centre = {};
        V4 G = {}, L = {};
        if (b.has_gauss) {
            G = load4(gauss + i);
            mix += gw * G;
            d_centre += (b.A * gw * b.s_inv2) * G * u;
        }
        if (b.has_lorentz) {
            const V4 inv_den = 1.0 / (u2 + g2);
            L = g2 * inv_den;
            mix += lw * L;
            d_centre += (2.0 * b.A * lw) * u * L * inv_den;
            // ∂/∂γ of A·lw·γ²/(u² + γ²)
            const V4 d_gamma = (b.g_sign * 2.0 * b.A * lw * b.g) * u2 * inv_den * inv_den;
            store4(cols[b.has_gauss ? 3 : 2] + i, d_gamma);
        }
        store4(cols[0] + i, mix);
        store4(cols[1] + i, d_centre);
        if (b.has_gauss)
            store4(cols[2] + i, (b.s_sign * b.A * gw * b.s_inv2 * std::sqrt(b.s_inv2)) * G * u2);
        if (b.has_gauss && b.has_lorentz) store4(cols[4] + i, b.eta_free ? b.A * (L - G) : V4{});
    }
}

// The sum of the peaks and its Jacobian over the whole spectrum. The Gaussian factors of the
// last residual evaluation are kept: the solver asks for the Jacobian where it has just
// evaluated the residuals. Buffers are padded to a multiple of 4 points.
class BandSum {
public:
    BandSum(const Array& x, const Array& y, Shape shape, std::size_t bands, std::size_t per_band)
        : y_(y), shape_(shape), bands_(bands), per_band_(per_band), n_(x.size()),
          padded_((x.size() + 3) / 4 * 4), x_(padded_, x.empty() ? 0.0 : x.back()),
          gauss_(shape == Shape::Lorentzian ? 0 : padded_ * bands), sum_(padded_),
          column_(padded_ * per_band), cached_(bands * per_band) {
        std::copy(x.begin(), x.end(), x_.begin());
    }

    void residuals(const double* p, double* r) {
        std::fill(sum_.begin(), sum_.end(), 0.0);
        for (std::size_t k = 0; k < bands_; ++k)
            add_band(x_.data(), padded_, band_params(p + k * per_band_), gauss_band(k), sum_.data());
        for (std::size_t i = 0; i < n_; ++i) r[i] = sum_[i] - y_[i];
        std::copy(p, p + cached_.size(), cached_.begin());
        have_cache_ = true;
    }

    // The sum and each peak's own curve at p.
    void curves(const double* p, Array& total, std::vector<Array>& components) {
        total.assign(n_, 0.0);
        components.clear();
        for (std::size_t k = 0; k < bands_; ++k) {
            std::fill(sum_.begin(), sum_.end(), 0.0);
            add_band(x_.data(), padded_, band_params(p + k * per_band_), gauss_band(k), sum_.data());
            components.emplace_back(sum_.begin(), sum_.begin() + static_cast<std::ptrdiff_t>(n_));
            for (std::size_t i = 0; i < n_; ++i) total[i] += sum_[i];
        }
        have_cache_ = false;  // the Gaussian factors now belong to p
    }

    // Column-major n × (bands · per_band).
    void jacobian(const double* p, double* J) {
        const bool reuse = have_cache_ && std::equal(cached_.begin(), cached_.end(), p);
        if (!reuse && shape_ != Shape::Lorentzian) {
            std::vector<double> r(n_);
            residuals(p, r.data());
        }
        // Written in place when the point count needs no padding.
        const bool direct = padded_ == n_;
        double* cols[5];
        for (std::size_t k = 0; k < bands_; ++k) {
            for (std::size_t j = 0; j < per_band_; ++j)
                cols[j] = direct ? J + (k * per_band_ + j) * n_ : column_.data() + j * padded_;
            const double* q = p + k * per_band_;
            BandDerivatives b{q[0], q[1], 0.0, 1.0, 0.0, 1.0, 1.0,
                              shape_ != Shape::Lorentzian, shape_ != Shape::Gaussian, true};
            if (b.has_gauss) {
                const double s = floored(q[2]);
                b.s_inv2 = 1.0 / (s * s);
                b.s_sign = q[2] < 0.0 ? -1.0 : 1.0;
            }
            if (b.has_lorentz) {
                const double gamma = shape_ == Shape::PseudoVoigt ? q[3] : q[2];
                b.g = floored(gamma);
                b.g_sign = gamma < 0.0 ? -1.0 : 1.0;
            }
            if (shape_ == Shape::PseudoVoigt) {
                b.eta = std::clamp(q[4], 0.0, 1.0);
                b.eta_free = q[4] >= 0.0 && q[4] <= 1.0;
            }
            band_columns(x_.data(), padded_, b, gauss_band(k), cols);
            if (!direct)
                for (std::size_t j = 0; j < per_band_; ++j)
                    std::copy(cols[j], cols[j] + n_, J + (k * per_band_ + j) * n_);
        }
    }

private:
    BandParams band_params(const double* q) const {
        BandParams b{q[0], q[1], 0.0, 0.0, 1.0, shape_ != Shape::Lorentzian,
                     shape_ != Shape::Gaussian};
        if (b.has_gauss) {
            const double s = floored(q[2]);
            b.gauss_coef = -1.0 / (2.0 * (s * s));
        }
        if (b.has_lorentz) {
            const double g = floored(shape_ == Shape::PseudoVoigt ? q[3] : q[2]);
            b.g2 = g * g;
        }
        if (shape_ == Shape::PseudoVoigt) b.eta = std::clamp(q[4], 0.0, 1.0);
        return b;
    }

    double* gauss_band(std::size_t k) { return gauss_.empty() ? nullptr : gauss_.data() + k * padded_; }

    const Array& y_;
    Shape shape_;
    std::size_t bands_, per_band_, n_, padded_;
    Array x_, gauss_, sum_, column_;
    Array cached_;
    bool have_cache_ = false;
};

std::vector<std::size_t> detect_peaks(const Array& y, double threshold, std::size_t distance) {
    numerics::PeakOptions options;
    options.height = threshold;
    options.distance = distance;
    return numerics::find_peaks(y, options).indices;
}

}  // namespace

RamanResult raman_deconvolution(const Array& x, const Array& y, double n_peaks,
                                const std::string& peak_type, RamanStarts* starts) {
    const std::string failed = "Deconvolução falhou: ";
    const std::size_t n = y.size();
    if (n == 0 || x.size() != n) throw Error(failed + "não há dados no espectro.");
    const double k_raw = std::isfinite(n_peaks) ? std::trunc(n_peaks) : 1.0;
    const auto K = static_cast<std::size_t>(std::clamp(k_raw, 1.0, 8.0));
    const ShapeInfo info = shape_for(peak_type);
    const std::size_t np = info.n_params;

    const auto [ymin_it, ymax_it] = std::minmax_element(y.begin(), y.end());
    const double base = *ymin_it;
    const double span = *ymax_it - base;
    const std::size_t distance = std::max<std::size_t>(3, n / (3 * K));
    const std::vector<std::size_t> found = detect_peaks(y, 0.15 * span + base, distance);

    std::vector<std::size_t> positions;
    if (found.size() < K) {
        positions = found;
        for (std::size_t j = 1; j <= K; ++j) positions.push_back(j * (n - 1) / (K + 1));
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        if (positions.size() > K) positions.resize(K);
    } else {
        positions = found;
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return y[a] > y[b]; });
        positions.resize(K);
        std::sort(positions.begin(), positions.end());
    }

    const double width0 = std::max((x[n - 1] - x[0]) / (4.0 * static_cast<double>(K)), 1e-6);
    const double x_range = x[n - 1] - x[0];
    Array p0, lower, upper;
    for (std::size_t k = 0; k < K; ++k) {
        const bool have = k < positions.size();
        const std::size_t i = have ? positions[k] : n / 2;
        p0.push_back(have ? std::max(y[i] - base, 0.05 * span) : 0.1 * span);
        p0.push_back(x[i]);
        p0.push_back(width0);
        lower.insert(lower.end(), {0.0, x[0], 1e-6});
        upper.insert(upper.end(), {INF, x[n - 1], x_range});
        if (info.shape == Shape::PseudoVoigt) {
            p0.insert(p0.end(), {width0, 0.5});
            lower.insert(lower.end(), {1e-6, 0.0});
            upper.insert(upper.end(), {x_range, 1.0});
        }
    }

    const Shape shape = info.shape;
    auto evaluate = [shape, K, np](const Array& xs, const double* p) {
        Array total(xs.size(), 0.0);
        for (std::size_t k = 0; k < K; ++k)
            for (std::size_t i = 0; i < xs.size(); ++i) total[i] += peak_value(shape, p + k * np, xs[i]);
        return total;
    };
    const ModelFunction model = [evaluate](const Array& xs, const Array& p) {
        return evaluate(xs, p.data());
    };

    // Bounded fit with the analytic Jacobian of the sum; the unbounded fallback keeps the
    // difference Jacobian of the plain fit.
    BandSum band_sum(x, y, shape, K, np);
    const numerics::ResidualFunction residuals = [&](const double* p, double* r) {
        band_sum.residuals(p, r);
    };
    const numerics::JacobianFunction jacobian = [&](const double* p, const double*, double* J) {
        band_sum.jacobian(p, J);
    };
    numerics::TrfOptions trf;
    trf.max_evaluations = 60000;
    bool all_finite = true;
    for (std::size_t i = 0; i < n; ++i) all_finite = all_finite && std::isfinite(x[i]) && std::isfinite(y[i]);
    numerics::TrfResult bounded;
    if (all_finite)
        bounded = numerics::least_squares_trf(residuals, n, p0, lower, upper, trf, jacobian);

    RamanResult result;
    bool bounded_used = false;
    if (bounded.success()) {
        result.params = bounded.params;
        bounded_used = true;
    } else {
        try {
            result.params = _try(model, x, y, p0, 60000).first;
        } catch (const Error& e) {
            throw Error(failed + e.what());
        }
    }
    if (starts)
        *starts = {found, positions, p0, lower, upper, bounded_used, bounded.evaluations,
                   bounded.status};

    band_sum.curves(result.params.data(), result.total, result.components);
    result.r2 = _r2(y, result.total);
    for (std::size_t k = 0; k < K; ++k) {
        const double* p = result.params.data() + k * np;
        std::string label = "Pico " + std::to_string(k + 1) + " [" + peak_type + "]\n  ";
        for (std::size_t j = 0; j < np; ++j) {
            if (j > 0) label += "  ";
            label += info.labels[j] + "=" + fmt_g(p[j], 4);
        }
        result.labels.push_back(std::move(label));
    }
    return result;
}

}  // namespace kovra
