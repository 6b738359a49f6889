#include "core/raman.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/fit_models.h"
#include "core/fitting.h"
#include "core/numerics/least_squares_trf.h"
#include "core/numerics/peaks.h"
#include "core/numerics/text_format.h"

namespace kovra {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

enum class Shape { Lorentzian, Gaussian, PseudoVoigt };

struct ShapeInfo {
    Shape shape;
    std::size_t n_params;
    // One label per parameter, in storage order. That order is a contract: the start values, the
    // bounds, the model and the Jacobian columns all index parameters by position.
    std::vector<std::string> labels;
};

// An unknown name is not an error: it falls through to the Lorentzian shape.
ShapeInfo shape_for(const std::string& name) {
    if (name == "Gaussiano") return {Shape::Gaussian, 3, {"A", "μ", "σ"}};
    if (name == "Pseudo-Voigt") return {Shape::PseudoVoigt, 5, {"A", "x₀", "σ", "γ", "η"}};
    return {Shape::Lorentzian, 3, {"A", "x₀", "γ"}};
}

// One peak at x; with derivatives (d[0..n_params)) when d is given.
double peak_value(Shape shape, const double* p, double x, double* d = nullptr) {
    const double A = p[0], c = p[1];
    const double u = x - c;
    auto lorentz = [&](double gamma, double* dl_du, double* dl_dg) {
        const double g = floored(gamma);
        const double den = u * u + g * g;
        const double L = g * g / den;
        if (dl_du) *dl_du = -2.0 * u * L / den;
        if (dl_dg) *dl_dg = (gamma < 0.0 ? -1.0 : 1.0) * 2.0 * g * u * u / (den * den);
        return L;
    };
    auto gauss = [&](double sigma, double* dg_du, double* dg_ds) {
        const double s = floored(sigma);
        const double G = std::exp(-(u * u) / (2.0 * (s * s)));
        if (dg_du) *dg_du = -G * u / (s * s);
        if (dg_ds) *dg_ds = (sigma < 0.0 ? -1.0 : 1.0) * G * u * u / (s * s * s);
        return G;
    };
    switch (shape) {
    case Shape::Lorentzian: {
        double du = 0.0, dg = 0.0;
        const double L = lorentz(p[2], d ? &du : nullptr, d ? &dg : nullptr);
        if (d) {
            d[0] = L;
            d[1] = -A * du;
            d[2] = A * dg;
        }
        return A * L;
    }
    case Shape::Gaussian: {
        double du = 0.0, ds = 0.0;
        const double G = gauss(p[2], d ? &du : nullptr, d ? &ds : nullptr);
        if (d) {
            d[0] = G;
            d[1] = -A * du;
            d[2] = A * ds;
        }
        return A * G;
    }
    case Shape::PseudoVoigt: {
        const double eta = std::clamp(p[4], 0.0, 1.0);
        double gu = 0.0, gs = 0.0, lu = 0.0, lg = 0.0;
        const double G = gauss(p[2], d ? &gu : nullptr, d ? &gs : nullptr);
        const double L = lorentz(p[3], d ? &lu : nullptr, d ? &lg : nullptr);
        const double mix = eta * L + (1.0 - eta) * G;
        if (d) {
            d[0] = mix;
            d[1] = -A * (eta * lu + (1.0 - eta) * gu);
            d[2] = A * (1.0 - eta) * gs;
            d[3] = A * eta * lg;
            d[4] = (p[4] >= 0.0 && p[4] <= 1.0) ? A * (L - G) : 0.0;
        }
        return A * mix;
    }
    }
    return 0.0;
}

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
    const std::size_t total_params = K * np;
    const numerics::ResidualFunction residuals = [&](const double* p, double* r) {
        std::fill(r, r + n, 0.0);
        for (std::size_t k = 0; k < K; ++k)
            for (std::size_t i = 0; i < n; ++i) r[i] += peak_value(shape, p + k * np, x[i]);
        for (std::size_t i = 0; i < n; ++i) r[i] -= y[i];
    };
    const numerics::JacobianFunction jacobian = [&](const double* p, const double*, double* J) {
        double d[5];
        for (std::size_t k = 0; k < K; ++k) {
            for (std::size_t i = 0; i < n; ++i) {
                peak_value(shape, p + k * np, x[i], d);
                for (std::size_t j = 0; j < np; ++j) J[(k * np + j) * n + i] = d[j];
            }
        }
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

    result.total = model(x, result.params);
    result.r2 = _r2(y, result.total);
    for (std::size_t k = 0; k < K; ++k) {
        const double* p = result.params.data() + k * np;
        Array curve(n);
        for (std::size_t i = 0; i < n; ++i) curve[i] = peak_value(shape, p, x[i]);
        result.components.push_back(std::move(curve));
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
