// Stacking the samples' curves one above the other.
#include "core/batch/spectra_stack.h"

#include <cmath>
#include <limits>

#include "core/batch/batch_engine.h"

namespace kovra {

namespace {

// The range of a curve, started inverted so that the first finite value sets both ends. Without
// one, lo stays above hi and span gives 0 instead of minus infinity.
struct FiniteExtent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    double span() const { return lo <= hi ? hi - lo : 0.0; }
};

// Over the finite values only: one NaN does not blank the whole curve.
FiniteExtent finite_extent(const Array& y) {
    FiniteExtent e;
    for (const double v : y)
        if (std::isfinite(v)) {
            e.lo = std::min(e.lo, v);
            e.hi = std::max(e.hi, v);
        }
    return e;
}

}  // namespace

double finite_span(const Array& y) { return finite_extent(y).span(); }

std::vector<StackedTrace> stack_curves(const std::vector<SampleResult>& samples, double offset_frac,
                                       bool normalize) {
    double amp = 0.0;
    // Curves without finite values add 0 but still count in the mean.
    for (const auto& s : samples) amp += finite_span(s.y);
    if (!samples.empty()) amp /= static_cast<double>(samples.size());
    // Level curves would otherwise get a step of 0 and be drawn without separation.
    if (amp == 0.0) amp = 1.0;
    // Spans of 2 and 4 have the mean 3, so with offset_frac 0.6 the step is 1.8; normalised curves
    // use 0.6 itself.
    const double step = normalize ? offset_frac : offset_frac * amp;

    std::vector<StackedTrace> traces;
    traces.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const SampleResult& s = samples[i];
        Array y = s.y;
        if (normalize) {
            const FiniteExtent e = finite_extent(y);
            // A level curve keeps its own values, as dividing by its span would divide by zero.
            if (e.span() > 0.0)
                for (double& v : y) v = (v - e.lo) / e.span();
        }
        const double offset = static_cast<double>(i) * step;
        for (double& v : y) v += offset;
        traces.push_back({s.label, s.x, std::move(y), s.color, offset});
    }
    return traces;
}

std::vector<StackedTrace> BatchEngine::stack_spectra(double offset_frac, bool normalize) const {
    return stack_curves(samples, offset_frac, normalize);
}

}  // namespace kovra
