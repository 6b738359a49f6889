#pragma once
// Raman deconvolution: a spectrum split into K peaks of one shape, fitted all at once.
#include <string>
#include <vector>

#include "core/numerics/parameter_errors.h"
#include "core/types.h"

namespace kovra {

struct RamanResult {
    Array params;                 // the peaks one after another, each in label order
    Array total;                  // the fitted sum at every x
    std::vector<Array> components;  // one curve per peak
    double r2 = 0.0;
    std::vector<std::string> labels;  // "Pico k [shape]\n  A=…  x₀=…  γ=…"
    // Standard errors of params (same layout), from the Jacobian of the fit that was used.
    numerics::ParameterErrors uncertainty;
};

// What the fit started from, for callers that show or check it.
struct RamanStarts {
    std::vector<std::size_t> detected;  // peaks found above the 15 % level, ascending
    std::vector<std::size_t> positions; // starting indices used
    Array p0, lower, upper;
    bool bounded_fit_used = false;
    int bounded_evaluations = 0;  // residual evaluations of the bounded fit
    int bounded_status = -1;      // its termination status (see TrfResult)
};

RamanResult raman_deconvolution(const Array& x, const Array& y, double n_peaks = 2,
                                const std::string& peak_type = "Lorentziano",
                                RamanStarts* starts = nullptr);

}  // namespace kovra
