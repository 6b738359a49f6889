#include "core/numerics/peaks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kovra::numerics {

namespace {

// Local maxima: higher than the left neighbour and than the first differing sample to the
// right; a flat top is reported at its middle (lower middle for an even run). The first and
// last samples never count, nor a flat run that reaches the last sample.
std::vector<std::size_t> local_maxima(const Array& x) {
    std::vector<std::size_t> peaks;
    const std::size_t n = x.size();
    if (n < 3) return peaks;
    std::size_t i = 1;
    const std::size_t i_max = n - 1;
    while (i < i_max) {
        if (x[i - 1] < x[i]) {
            std::size_t ahead = i + 1;
            while (ahead < i_max && x[ahead] == x[i]) ++ahead;
            if (x[ahead] < x[i]) {
                peaks.push_back((i + ahead - 1) / 2);
                i = ahead;
            }
        }
        ++i;
    }
    return peaks;
}

// Keeps, from the highest down, the peaks that are at least `distance` from every kept one.
std::vector<std::size_t> select_by_distance(const Array& x, const std::vector<std::size_t>& peaks,
                                            std::size_t distance) {
    const std::size_t m = peaks.size();
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return x[peaks[a]] < x[peaks[b]]; });
    std::vector<char> keep(m, 1);
    for (std::size_t r = m; r-- > 0;) {
        const std::size_t j = order[r];
        if (!keep[j]) continue;
        for (std::size_t k = j; k-- > 0 && peaks[j] - peaks[k] < distance;) keep[k] = 0;
        for (std::size_t k = j + 1; k < m && peaks[k] - peaks[j] < distance; ++k) keep[k] = 0;
    }
    std::vector<std::size_t> kept;
    for (std::size_t j = 0; j < m; ++j)
        if (keep[j]) kept.push_back(peaks[j]);
    return kept;
}

}  // namespace

Peaks find_peaks(const Array& x, const PeakOptions& options) {
    std::vector<std::size_t> peaks = local_maxima(x);
    if (options.height) {
        const double hmin = *options.height;
        std::erase_if(peaks, [&](std::size_t p) { return !(x[p] >= hmin); });
    }
    if (options.distance && *options.distance > 1 && peaks.size() > 1)
        peaks = select_by_distance(x, peaks, *options.distance);

    Peaks result;
    const std::size_t n = x.size();
    for (const std::size_t p : peaks) {
        // Walk outwards while the signal stays at or below the peak; the lowest point on each
        // side is its base, and the higher base sets the prominence.
        double left_min = x[p];
        std::size_t left_base = p;
        for (std::size_t i = p + 1; i-- > 0 && x[i] <= x[p];) {
            if (x[i] < left_min) {
                left_min = x[i];
                left_base = i;
            }
        }
        double right_min = x[p];
        std::size_t right_base = p;
        for (std::size_t i = p; i < n && x[i] <= x[p]; ++i) {
            if (x[i] < right_min) {
                right_min = x[i];
                right_base = i;
            }
        }
        const double prominence = x[p] - std::max(left_min, right_min);
        if (options.prominence && !(prominence >= *options.prominence)) continue;
        result.indices.push_back(p);
        result.prominences.push_back(prominence);
        result.left_bases.push_back(left_base);
        result.right_bases.push_back(right_base);
    }
    return result;
}

}  // namespace kovra::numerics
