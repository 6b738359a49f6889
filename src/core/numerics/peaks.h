#pragma once
// Peak finding on a sampled signal: local maxima (flat tops reported at their middle),
// filtered by height, distance and prominence, in the manner of the usual array libraries.
#include <cstddef>
#include <optional>
#include <vector>

#include "core/types.h"

namespace kovra::numerics {

struct PeakOptions {
    std::optional<double> height;       // minimum peak value
    std::optional<double> prominence;   // minimum prominence
    std::optional<std::size_t> distance;  // minimum index distance (>= 1); the higher peak wins
};

struct Peaks {
    std::vector<std::size_t> indices;   // ascending
    std::vector<double> prominences;    // one per index
    std::vector<std::size_t> left_bases;
    std::vector<std::size_t> right_bases;
};

Peaks find_peaks(const Array& x, const PeakOptions& options = {});

}  // namespace kovra::numerics
