/*
 * Produces thirteen named signals, each a clean curve on an even grid plus Gaussian noise from a
 * fixed seed. signals() makes the grids with linspace, computes the curves through map or the
 * library's m_ functions, passes each through with_noise and returns them by value. No state is
 * shared, and every signal has its own seed, so changing one leaves the noise of the others as it
 * was.
 */
#pragma once
// Noisy 2000-point signals of each model family, for the automatic choices (their test and
// their benchmark).
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/analysis/fit_models.h"
#include "core/types.h"

namespace kovra::fit_families {

struct Signal {
    std::string name;
    Array x, y;
};

// Both ends are included: the last index gives exactly the fraction (n - 1) / (n - 1) = 1. n must
// not be 1, which would divide zero by zero.
inline Array linspace(double a, double b, std::size_t n) {
    Array x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = a + (b - a) * static_cast<double>(i) / static_cast<double>(n - 1);
    return x;
}

// Takes y by value, so the caller's clean curve stays unchanged. A new generator per call makes
// the noise depend only on seed, sigma and length, though standard libraries may turn the same
// seed into different normal values.
inline Array with_noise(Array y, double sigma, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& v : y) v += noise(gen);
    return y;
}

// The shapes with an exponential, written here with the standard library's exp, so that the
// signals do not move with the library's own evaluation of the models.
template <typename F>
Array map(const Array& x, F f) {
    // The result has the length of x, and f sees one sample at a time, so an empty x gives an
    // empty result.
    Array y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = f(x[i]);
    return y;
}

// A is the height at v = mu and s the standard deviation: one s away from mu the value is about
// 0.61 A.
inline double gauss(double v, double A, double mu, double s) {
    const double d = v - mu;
    return A * std::exp(-(d * d) / (2.0 * (s * s)));
}

inline std::vector<Signal> signals(std::size_t n = 2000) {
    const Array centred = linspace(-5.0, 5.0, n), from_zero = linspace(0.0, 10.0, n);
    // Starts just above zero, so the thermal lens models are not evaluated at time 0.
    const Array times = linspace(1e-4, 0.1, n);
    const Array two_peaks =
        map(centred, [](double v) { return (gauss(v, 2.0, -1.5, 0.6) + gauss(v, 1.2, 1.8, 0.8)) + 0.1; });
    const Array gaussian = map(centred, [](double v) { return gauss(v, 3.0, 0.4, 0.8); });
    // Rises from near 0 to near 2 and passes 1.0 at v = 5, the middle of the grid.
    const Array sigmoid = map(from_zero, [](double v) { return 2.0 / (1.0 + std::exp(-1.5 * (v - 5.0))); });
    const Array decay = map(from_zero, [](double v) { return 3.0 * std::exp(-v / 2.0) + 0.5; });
    const Array double_decay =
        map(from_zero, [](double v) { return 2.0 * std::exp(-v / 0.5) + 1.0 * std::exp(-v / 4.0); });
    const Array damped = map(from_zero, [](double v) { return 2.0 * std::exp(-v / 3.0) * std::cos(4.0 * v + 0.3) + 0.1; });
    // The last two arguments of with_noise are the noise's standard deviation, in the units of y,
    // and the seed. A new entry should take an unused seed, or its noise would repeat another
    // signal's pattern.
    return {
        {"gaussian_peak", centred, with_noise(gaussian, 0.05, 1)},
        {"lorentzian_peak", centred, with_noise(m_lorentzian(centred, 2.0, -0.7, 0.5), 0.03, 5)},
        {"two_peaks", centred, with_noise(two_peaks, 0.04, 6)},
        {"sigmoid_step", from_zero, with_noise(sigmoid, 0.03, 7)},
        {"erf_step", centred, with_noise(m_erf_func(centred, 1.5, 0.8, 0.5, 0.2), 0.03, 8)},
        {"exp_decay", from_zero, with_noise(decay, 0.03, 9)},
        {"double_exp_decay", from_zero, with_noise(double_decay, 0.02, 10)},
        {"damped_oscillation", from_zero, with_noise(damped, 0.05, 2)},
        {"sine", from_zero, with_noise(m_sinusoidal(from_zero, 1.0, 2.5, 0.4, 0.3), 0.05, 11)},
        {"quadratic", centred, with_noise(m_quadratic(centred, 0.3, -0.5, 1.0), 0.1, 12)},
        {"cubic", centred, with_noise(m_cubic(centred, 0.05, 0.2, -1.0, 0.5), 0.2, 13)},
        {"thermal_lens", times, with_noise(m_thermal_lens(times, 1.0, 0.1, 0.005), 0.003, 3)},
        {"thermal_lens_offset", times, with_noise(m_thermal_lens_offset(times, 1.0, 0.15, 0.01, 0.2), 0.002, 14)},
    };
}

}  // namespace kovra::fit_families
