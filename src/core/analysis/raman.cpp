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

// One band's two factors over the spectrum: G = exp(−u²/(2σ²)) and L = γ²/(u² + γ²), u = x − c,
// as the shape has them. n is a multiple of 4 (the buffers are padded).
struct BandParams {
    double A, c, gauss_coef, g2, eta;  // gauss_coef = −1/(2σ²), g2 = γ²
    bool has_gauss, has_lorentz;
};

KOVRA_FMA_CLONES
void band_factors(const double* x, std::size_t n, const BandParams& b, bool want_gauss, bool want_lorentz,
                  double* gauss, double* lorentz) {
    for (std::size_t i = 0; i < n; i += 4) {
        const V4 u = load4(x + i) - b.c;
        const V4 u2 = u * u;
        if (want_gauss) store4(gauss + i, exp_nonpositive(u2 * b.gauss_coef));
        if (want_lorentz) store4(lorentz + i, b.g2 / (u2 + b.g2));
    }
}

// A·[η·L + (1 − η)·G] added to sum, the Gaussian term first. Every sum of bands goes through
// here, so a sum rebuilt from the same factors has the same bits.
KOVRA_FMA_CLONES
void add_band(std::size_t n, const BandParams& b, const double* gauss, const double* lorentz, double* sum) {
    const double gw = b.A * (b.has_lorentz ? 1.0 - b.eta : 1.0);
    const double lw = b.A * (b.has_gauss ? b.eta : 1.0);
    for (std::size_t i = 0; i < n; i += 4) {
        V4 value = load4(sum + i);
        if (b.has_gauss) value += gw * load4(gauss + i);
        if (b.has_lorentz) value += lw * load4(lorentz + i);
        store4(sum + i, value);
    }
}

// The sum of the peaks and its forward-difference Jacobian over the whole spectrum. A column
// moves one parameter of one band, so only that band's factor is computed again: the sum up to
// the band is kept from the residual evaluation and the later bands are added from their kept
// factors, in the same order and with the same operations as a full evaluation. The columns are
// therefore, bit for bit, those of differences of the full residuals. Buffers are padded to a
// multiple of 4 points.
class BandSum {
public:
    BandSum(const Array& x, const Array& y, Shape shape, std::size_t bands, std::size_t per_band,
            const Array& lower, const Array& upper)
        : y_(y), shape_(shape), bands_(bands), per_band_(per_band), n_(x.size()),
          padded_((x.size() + 3) / 4 * 4), x_(padded_, x.empty() ? 0.0 : x.back()),
          gauss_(shape == Shape::Lorentzian ? 0 : padded_ * bands),
          lorentz_(shape == Shape::Gaussian ? 0 : padded_ * bands), prefix_(padded_ * bands), sum_(padded_),
          factor_g_(padded_), factor_l_(padded_), cached_(bands * per_band), lower_(lower), upper_(upper) {
        std::copy(x.begin(), x.end(), x_.begin());
    }

    void residuals(const double* p, double* r) {
        std::fill(sum_.begin(), sum_.end(), 0.0);
        for (std::size_t k = 0; k < bands_; ++k) {
            const BandParams b = band_params(p + k * per_band_);
            std::copy(sum_.begin(), sum_.end(), prefix_.begin() + static_cast<std::ptrdiff_t>(k * padded_));
            band_factors(x_.data(), padded_, b, b.has_gauss, b.has_lorentz, gauss_band(k), lorentz_band(k));
            add_band(padded_, b, gauss_band(k), lorentz_band(k), sum_.data());
        }
        for (std::size_t i = 0; i < n_; ++i) r[i] = sum_[i] - y_[i];
        std::copy(p, p + cached_.size(), cached_.begin());
        have_cache_ = true;
    }

    // The sum and each peak's own curve at p.
    void curves(const double* p, Array& total, std::vector<Array>& components) {
        std::vector<double> r(n_);
        residuals(p, r.data());
        total.assign(sum_.begin(), sum_.begin() + static_cast<std::ptrdiff_t>(n_));
        components.clear();
        for (std::size_t k = 0; k < bands_; ++k) {
            std::fill(factor_g_.begin(), factor_g_.end(), 0.0);
            add_band(padded_, band_params(p + k * per_band_), gauss_band(k), lorentz_band(k), factor_g_.data());
            components.emplace_back(factor_g_.begin(), factor_g_.begin() + static_cast<std::ptrdiff_t>(n_));
        }
    }

    // Column-major n × (bands · per_band), at p with the residuals r there.
    void jacobian(const double* p, const double* r, double* J) {
        if (!(have_cache_ && std::equal(cached_.begin(), cached_.end(), p))) {
            std::vector<double> fresh(n_);
            residuals(p, fresh.data());
        }
        double q[5];
        for (std::size_t k = 0; k < bands_; ++k) {
            const double* band = p + k * per_band_;
            for (std::size_t j = 0; j < per_band_; ++j) {
                const std::size_t column = k * per_band_ + j;
                std::copy(band, band + per_band_, q);
                q[j] = numerics::difference_point(band[j], lower_[column], upper_[column]);
                const double h = q[j] - band[j];
                const BandParams b = band_params(q);
                // The centre moves both factors; a width only its own; height and η neither.
                const bool centre = j == 1;
                const bool new_gauss = b.has_gauss && (centre || j == 2);
                const bool new_lorentz = b.has_lorentz && (centre || j == (shape_ == Shape::PseudoVoigt ? 3 : 2));
                band_factors(x_.data(), padded_, b, new_gauss, new_lorentz, factor_g_.data(), factor_l_.data());
                const double* prefix = prefix_.data() + k * padded_;
                std::copy(prefix, prefix + padded_, sum_.begin());
                add_band(padded_, b, new_gauss ? factor_g_.data() : gauss_band(k),
                         new_lorentz ? factor_l_.data() : lorentz_band(k), sum_.data());
                for (std::size_t later = k + 1; later < bands_; ++later)
                    add_band(padded_, band_params(p + later * per_band_), gauss_band(later), lorentz_band(later),
                             sum_.data());
                double* col = J + column * n_;
                for (std::size_t i = 0; i < n_; ++i) col[i] = ((sum_[i] - y_[i]) - r[i]) / h;
            }
        }
        have_cache_ = false;  // sum_ now holds a perturbed sum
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
    double* lorentz_band(std::size_t k) { return lorentz_.empty() ? nullptr : lorentz_.data() + k * padded_; }

    const Array& y_;
    Shape shape_;
    std::size_t bands_, per_band_, n_, padded_;
    Array x_, gauss_, lorentz_, prefix_, sum_, factor_g_, factor_l_;
    Array cached_;
    const Array& lower_;
    const Array& upper_;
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

    // Bounded fit with forward differences taken band by band; the unbounded fallback is the
    // plain fit.
    BandSum band_sum(x, y, shape, K, np, lower, upper);
    const numerics::ResidualFunction residuals = [&](const double* p, double* r) {
        band_sum.residuals(p, r);
    };
    const numerics::JacobianFunction jacobian = [&](const double* p, const double* r, double* J) {
        band_sum.jacobian(p, r, J);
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
        Array r(n), J(n * result.params.size());
        band_sum.residuals(result.params.data(), r.data());
        band_sum.jacobian(result.params.data(), r.data(), J.data());
        result.uncertainty = numerics::parameter_errors(std::move(J), n, result.params.size(),
                                                        numerics::sum_of_squares(r.data(), n));
    } else {
        try {
            result.params = _try(model, x, y, p0, 60000).first;
        } catch (const Error& e) {
            throw Error(failed + e.what());
        }
        result.uncertainty = fit_uncertainty(model, x, y, result.params);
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
