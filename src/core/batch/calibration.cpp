// Parameter series across the samples and their straight-line calibration.
#include "core/batch/calibration.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/batch/batch_engine.h"
#include "core/error.h"
#include "core/numerics/text_format.h"

namespace kovra {

// Works in two passes over the values: the first finds the means and the range, the second the
// sums about those means. With the values 2, NaN, 6 the positions 0 and 2 count: the means are 1
// and 4, sxx is 2 and sxy is 4, so the slope is 2, the intercept 2 and R² 1.
Calibration fit_calibration(const Array& values, const std::vector<std::string>& categories, const Array& errors) {
    Calibration c;
    const std::size_t n = values.size();
    c.y = values;
    c.x.resize(n);
    for (std::size_t i = 0; i < n; ++i) c.x[i] = static_cast<double>(i);
    c.categories = categories;
    c.errors = errors;

    // Only the finite values enter the line; the others keep their positions.
    std::size_t m = 0;
    long double sx = 0, sy = 0;
    // The inverted start lets the first finite value set both ends; hi is built from lo, so lo has
    // to come first.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(values[i])) {
            ++m;
            sx += c.x[i];
            sy += values[i];
            lo = std::min(lo, values[i]);
            hi = std::max(hi, values[i]);
        }
    // Two finite values sit at two different positions, so sxx below cannot be 0. The check also
    // rules out n = 0, for which n − 1 would wrap around.
    if (m < 2) throw Error(CALIBRATION_TOO_FEW);

    // Centred sums in extended precision, so a level line comes out level.
    const long double xbar = sx / m, ybar = sy / m;
    long double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(values[i])) {
            const long double dx = c.x[i] - xbar;
            sxx += dx * dx;
            sxy += dx * (values[i] - ybar);
        }
    // The test compares the values themselves, because a rounded mean could leave tiny residues
    // whose ratio would make R² meaningless.
    const bool level = lo == hi;  // all values equal: SStot is 0 exactly
    const long double slope = level ? 0.0L : sxy / sxx;
    const long double intercept = level ? static_cast<long double>(lo) : ybar - slope * xbar;
    c.slope = static_cast<double>(slope);
    c.intercept = static_cast<double>(intercept);
    if (level) {
        c.r2 = 1.0;
    } else {
        long double ss_res = 0, ss_tot = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (std::isfinite(values[i])) {
                const long double r = values[i] - (slope * c.x[i] + intercept);
                const long double d = values[i] - ybar;
                ss_res += r * r;
                ss_tot += d * d;
            }
        c.r2 = ss_tot > 0 ? static_cast<double>(1.0L - ss_res / ss_tot) : 1.0;
    }

    // 200 points from 0 to n − 1, both ends exact.
    constexpr std::size_t FIT_POINTS = 200;
    const double last = static_cast<double>(n - 1);
    c.fit_x.resize(FIT_POINTS);
    c.fit_y.resize(FIT_POINTS);
    for (std::size_t k = 0; k < FIT_POINTS; ++k) {
        // The last point is set directly, since 199 · (last / 199) may round to a neighbour of
        // last. For n = 5 the points lie 4/199 apart and end at exactly 4.
        c.fit_x[k] = k + 1 == FIT_POINTS ? last : static_cast<double>(k) * (last / (FIT_POINTS - 1));
        c.fit_y[k] = c.slope * c.fit_x[k] + c.intercept;
    }
    c.equation = "y = " + fmt_g(c.slope, 4) + "·x + " + fmt_g(c.intercept, 4);
    return c;
}

std::pair<Array, std::vector<std::string>> BatchEngine::parameter_series(const std::string& key,
                                                                         double scale) const {
    Array values;
    std::vector<std::string> labels;
    values.reserve(samples.size());
    for (const auto& s : samples) {
        labels.push_back(s.label);
        // NaN stands for a sample that is not fitted or lacks the key. It keeps the series as long
        // as the sample list, so that index i means the same sample in both and fit_calibration
        // places it at position i.
        double v = std::numeric_limits<double>::quiet_NaN();
        if (s.fitted()) {
            const std::size_t n = std::min(s.popt.size(), s.plabels.size());
            std::size_t k = 0;
            while (k < n && s.plabels[k] != key) ++k;
            // A fitted parameter takes precedence over a derived entry of the same name. The scale
            // applies to both: 0.002 with scale 1000 gives 2.
            if (k < n) {
                v = s.popt[k] * scale;
            } else if (const DerivedValue* d = s.derived.find(key)) {
                const double* number = std::get_if<double>(d);
                // A text value ends the whole call, even when earlier samples gave numbers.
                if (!number) throw Error(fmt::format("O valor de '{}' não é numérico: não forma uma série.", key));
                v = *number * scale;
            }
        }
        values.push_back(v);
    }
    return {std::move(values), std::move(labels)};
}

Calibration BatchEngine::calibration(const Array& values, const std::vector<std::string>& categories,
                                     const Array& errors) const {
    return fit_calibration(values, categories, errors);
}

}  // namespace kovra
