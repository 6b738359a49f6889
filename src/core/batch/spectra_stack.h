#pragma once
// Curves shifted one above the other, so that spectra can be compared.
#include <string>
#include <vector>

#include "core/batch/sample_result.h"
#include "core/types.h"

namespace kovra {

struct StackedTrace {
    std::string label;
    Array x;
    Array y_shifted;
    std::string color;  // the sample's colour, possibly empty
    double offset = 0.0;
};

// max − min over the finite values; 0 for a curve without any.
double finite_span(const Array& y);

// Trace i is shifted by i·step: step = offset_frac for curves normalised to 0 … 1, else
// offset_frac times the mean span of the curves (1 when that mean is 0).
std::vector<StackedTrace> stack_curves(const std::vector<SampleResult>& samples, double offset_frac,
                                       bool normalize);

}  // namespace kovra
