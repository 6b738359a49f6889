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

inline Array linspace(double a, double b, std::size_t n) {
    Array x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = a + (b - a) * static_cast<double>(i) / static_cast<double>(n - 1);
    return x;
}

inline Array with_noise(Array y, double sigma, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& v : y) v += noise(gen);
    return y;
}

inline std::vector<Signal> signals(std::size_t n = 2000) {
    const Array centred = linspace(-5.0, 5.0, n), from_zero = linspace(0.0, 10.0, n);
    const Array times = linspace(1e-4, 0.1, n);
    Array two_peaks = m_double_gaussian(centred, 2.0, -1.5, 0.6, 1.2, 1.8, 0.8);
    for (double& v : two_peaks) v += 0.1;
    return {
        {"gaussian_peak", centred, with_noise(m_gaussian(centred, 3.0, 0.4, 0.8), 0.05, 1)},
        {"lorentzian_peak", centred, with_noise(m_lorentzian(centred, 2.0, -0.7, 0.5), 0.03, 5)},
        {"two_peaks", centred, with_noise(two_peaks, 0.04, 6)},
        {"sigmoid_step", from_zero, with_noise(m_sigmoid(from_zero, 2.0, 1.5, 5.0), 0.03, 7)},
        {"erf_step", centred, with_noise(m_erf_func(centred, 1.5, 0.8, 0.5, 0.2), 0.03, 8)},
        {"exp_decay", from_zero, with_noise(m_exp_decay(from_zero, 3.0, 2.0, 0.5), 0.03, 9)},
        {"double_exp_decay", from_zero, with_noise(m_double_exp(from_zero, 2.0, 0.5, 1.0, 4.0), 0.02, 10)},
        {"damped_oscillation", from_zero, with_noise(m_damped_osc(from_zero, 2.0, 3.0, 4.0, 0.3, 0.1), 0.05, 2)},
        {"sine", from_zero, with_noise(m_sinusoidal(from_zero, 1.0, 2.5, 0.4, 0.3), 0.05, 11)},
        {"quadratic", centred, with_noise(m_quadratic(centred, 0.3, -0.5, 1.0), 0.1, 12)},
        {"cubic", centred, with_noise(m_cubic(centred, 0.05, 0.2, -1.0, 0.5), 0.2, 13)},
        {"thermal_lens", times, with_noise(m_thermal_lens(times, 1.0, 0.1, 0.005), 0.003, 3)},
        {"thermal_lens_offset", times, with_noise(m_thermal_lens_offset(times, 1.0, 0.15, 0.01, 0.2), 0.002, 14)},
    };
}

}  // namespace kovra::fit_families
