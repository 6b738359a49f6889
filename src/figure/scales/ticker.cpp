// Tick placement and labelling, autoscaled limits and contour levels.
#include "figure/scales/ticker.h"

#include "figure/figure_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kovra::fig {

namespace {

// 10^e; exact for |e| <= 22, where doubles hold every power of ten exactly.
double pow10(int e) {
    static constexpr std::array<double, 23> EXACT = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (e >= 0 && e <= 22) return EXACT[static_cast<std::size_t>(e)];
    if (e < 0 && e >= -22) return 1.0 / EXACT[static_cast<std::size_t>(-e)];
    return std::pow(10.0, e);
}

}  // namespace

// x * 10^e with one rounding, so that an integer x gives the double nearest the decimal value.
double scale10(double x, int e) {
    if (e >= 0) return x * pow10(e);
    if (e >= -22) return x / pow10(-e);
    return x * pow10(e);
}

namespace {

// floor(log10(x)) for finite x > 0 (0 otherwise), immune to log10 landing a hair below an
// exact power of ten.
int decade(double x) {
    if (!(x > 0.0) || !std::isfinite(x)) return 0;
    int e = static_cast<int>(std::floor(std::log10(x)));
    if (scale10(1.0, e + 1) <= x) ++e;
    else if (scale10(1.0, e) > x) --e;
    return e;
}

// Nice steps in increasing order: index j is MANTISSA[j mod 4] * 10^(j div 4 - 1),
// i.e. ..., 1, 2, 2.5, 5, 10, 20, 25, 50, ...
struct NiceStep {
    static constexpr std::array<int, 4> MANTISSA = {10, 20, 25, 50};
    int index = 0;

    int mantissa() const { return MANTISSA[static_cast<std::size_t>(((index % 4) + 4) % 4)]; }
    int exponent() const { return (index >= 0 ? index / 4 : (index - 3) / 4) - 1; }
    double value() const { return scale10(mantissa(), exponent()); }
    // k steps from zero, rounded once (0.1 * 3 gives 0.3, not 0.30000000000000004).
    double multiple(double k) const { return scale10(k * mantissa(), exponent()); }

    // The smallest nice step >= x (x > 0; tinier x are taken as 1e-320).
    static NiceStep at_least(double x) {
        x = std::isnan(x) ? 1.0 : std::max(x, 1e-320);
        NiceStep s{4 * (decade(x) + 1) - 1};  // a step just below the decade of x
        while (s.value() < x) ++s.index;
        while (NiceStep{s.index - 1}.value() >= x) --s.index;
        return s;
    }
};

// Rounding of v / step to whole steps that forgives the last bits of floating-point noise.
double tolerance(double ratio) { return std::min(0.49, std::max(1e-10, std::abs(ratio) * 1e-12)); }
double floor_steps(double v, double step) {
    const double r = v / step;
    return std::floor(r + tolerance(r));
}
double ceil_steps(double v, double step) {
    const double r = v / step;
    return std::ceil(r - tolerance(r));
}

// Multiples k*step for k = first ... last (callers ask for a few dozen; a runaway count from
// overflowing ratios gives none).
std::vector<double> multiples(NiceStep step, double first, double last) {
    std::vector<double> out;
    if (!(last >= first) || last - first > 100000.0) return out;
    out.reserve(static_cast<std::size_t>(last - first) + 1);
    for (double k = first; k <= last; k += 1.0) out.push_back(step.multiple(k));
    return out;
}

std::string format_fixed(double v, int decimals) { return fmt::format("{:.{}f}", v, decimals); }

// A fixed-notation label that never reads "−0.00".
std::string signed_label(double v, int decimals) {
    std::string text = format_fixed(v, decimals);
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return with_true_minus(std::move(text));
}

// "1.234e4", "5", "−2.5e−3": a number as significand and decimal exponent, no trailing zeros.
std::string compact_scientific(double v) {
    if (v == 0.0) return "0";
    const int e = decade(std::abs(v));
    const double significand = std::round(v / scale10(1.0, e) * 1e10) / 1e10;
    std::string text = format_fixed(significand, 10);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    if (e != 0) text += fmt::format("e{}", e);
    return with_true_minus(std::move(text));
}

// floor(a / b) for a >= 0, b > 0, from the exact remainder: a plain a / b may round up to the
// next integer (1000000.1 / 0.1 gives 10000001).
double floor_div(double a, double b) {
    const double remainder = std::fmod(a, b);
    const double quotient = (a - remainder) / b;
    double whole = std::floor(quotient);
    if (quotient - whole > 0.5) whole += 1.0;
    return whole;
}

// Whole multiple of 10^e that the ticks share in their leading digits, or 0 when that saves fewer
// than `threshold` digits. Ticks of both signs never get an offset.
double common_offset(double lmin, double lmax, int threshold) {
    if (lmin == lmax || (lmin <= 0.0 && lmax >= 0.0)) return 0.0;
    const double sign = lmin < 0.0 ? -1.0 : 1.0;
    const double abs_min = std::min(std::abs(lmin), std::abs(lmax));
    const double abs_max = std::max(std::abs(lmin), std::abs(lmax));
    const double spread = abs_max - abs_min;

    // First decimal position (from the top) where the two ends differ; the offset keeps the digits
    // above it.
    int e = decade(abs_max) + 1;
    while (floor_div(abs_min, scale10(1.0, e)) == floor_div(abs_max, scale10(1.0, e)) &&
           scale10(1.0, e) > spread)
        --e;
    int keep = e + 1;
    // Ends straddling a round number (99.99 ... 100.01) differ high up; keep by the spread instead.
    if (spread / scale10(1.0, keep) <= 1e-2) keep = decade(spread) + 1;

    const double leading = floor_div(abs_max, scale10(1.0, keep));
    if (leading < scale10(1.0, threshold - 1)) return 0.0;
    return sign * scale10(leading, keep);
}

}  // namespace

ViewLimits nonsingular(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0};
    if (lo > hi) std::swap(lo, hi);
    const double largest = std::max(std::abs(lo), std::abs(hi));
    if (hi - lo > largest * 1e-14 && hi - lo > std::numeric_limits<double>::min()) return {lo, hi};
    if (largest < 1e-300) return {-0.05, 0.05};
    return {lo - 0.05 * std::abs(lo), hi + 0.05 * std::abs(hi)};
}

ViewLimits autoscale_limits(double data_lo, double data_hi, double margin) {
    if (!std::isfinite(data_lo) || !std::isfinite(data_hi)) return {0.0, 1.0};
    const ViewLimits range = nonsingular(data_lo, data_hi);
    const double pad = std::isfinite(margin) && margin > 0.0 ? margin * (range.hi - range.lo) : 0.0;
    const ViewLimits padded{range.lo - pad, range.hi + pad};
    if (!std::isfinite(padded.lo) || !std::isfinite(padded.hi)) return range;  // near the double limit
    return padded;
}

int max_tick_intervals(double length_px, double font_size_pt, double dpi, AxisOrientation orientation) {
    if (!(length_px > 0.0) || !(dpi > 0.0) || !std::isfinite(dpi)) return 1;
    if (!(font_size_pt > 0.0)) return MAX_AUTO_INTERVALS;  // labels take no room
    const double per_label = font_size_pt * (orientation == AxisOrientation::Horizontal ? 3.0 : 2.0);
    const double length_pt = length_px / dpi * 72.0;
    const double fits = std::floor(length_pt / per_label + 1e-9);
    if (!(fits >= 1.0)) return 1;
    return static_cast<int>(std::min<double>(fits, MAX_AUTO_INTERVALS));
}

std::vector<double> nice_ticks(double vmin, double vmax, int max_intervals) {
    if (!std::isfinite(vmin) || !std::isfinite(vmax)) return {};
    if (vmin > vmax) std::swap(vmin, vmax);
    if (vmin == vmax) return {vmin};
    const int n = std::max(1, max_intervals);

    NiceStep step = NiceStep::at_least(vmax / n - vmin / n);  // no overflow for huge views
    // A view narrower than the step may hold a single tick; smaller steps then give two.
    for (int tries = 0; tries < 8; ++tries, --step.index) {
        const double first = ceil_steps(vmin, step.value());
        const double last = floor_steps(vmax, step.value());
        if (last - first >= 1.0) return multiples(step, first, last);
    }
    return multiples(step, ceil_steps(vmin, step.value()), floor_steps(vmax, step.value()));
}

std::vector<double> NiceLocator::ticks(double vmin, double vmax) const {
    return nice_ticks(vmin, vmax, max_intervals_);
}

std::vector<double> FixedLocator::ticks(double vmin, double vmax) const {
    if (vmin > vmax) std::swap(vmin, vmax);
    std::vector<double> out;
    for (double p : positions_)
        if (p >= vmin && p <= vmax) out.push_back(p);
    return out;
}

TickLabels ScalarFormatter::format(std::span<const double> ticks, double vmin, double vmax) const {
    TickLabels result;
    if (ticks.empty()) return result;
    if (vmin > vmax) std::swap(vmin, vmax);

    // Offset and scale look at the ticks in view only.
    double lmin = std::numeric_limits<double>::infinity();
    double lmax = -lmin;
    double largest = 0.0;
    for (double t : ticks) {
        if (!(t >= vmin && t <= vmax)) continue;
        lmin = std::min(lmin, t);
        lmax = std::max(lmax, t);
        largest = std::max(largest, std::abs(t));
    }
    const bool any_in_view = lmin <= lmax;

    const double offset = options_.use_offset && any_in_view
                              ? common_offset(lmin, lmax, options_.offset_threshold) : 0.0;
    int power = 0;
    if (any_in_view) {
        const double magnitude = offset != 0.0 ? vmax - vmin : largest;
        const int e = magnitude > 0.0 && std::isfinite(magnitude) ? decade(magnitude) : 0;
        if (e <= options_.scientific_below || e >= options_.scientific_above) power = e;
    }
    const auto shown = [&](double t) { return scale10(t - offset, -power); };

    // Decimals: as few as keep every label within a thousandth of the labels' spread.
    std::vector<double> values;
    values.reserve(ticks.size());
    for (double t : ticks) values.push_back(shown(t));
    double lo = *std::min_element(values.begin(), values.end());
    double hi = *std::max_element(values.begin(), values.end());
    if (values.size() < 2) {  // a lone tick: judge its precision against the view instead
        lo = std::min(lo, shown(vmin));
        hi = std::max(hi, shown(vmax));
    }
    double spread = hi - lo;
    if (!(spread > 0.0) || !std::isfinite(spread)) {
        spread = 0.0;
        for (double v : values) spread = std::max(spread, std::abs(v));
        if (!(spread > 0.0) || !std::isfinite(spread)) spread = 1.0;
    }
    const int spread_decade = decade(spread);
    const double allowed = scale10(1e-3, spread_decade);
    int decimals = std::max(0, 3 - spread_decade);
    for (; decimals >= 0; --decimals) {
        const double unit = scale10(1.0, decimals);
        double worst = 0.0;
        for (double v : values) worst = std::max(worst, std::abs(v - std::nearbyint(v * unit) / unit));
        if (!(worst < allowed)) break;
    }
    decimals = std::min(decimals + 1, 20);

    result.labels.reserve(values.size());
    for (double v : values) result.labels.push_back(signed_label(std::abs(v) < 1e-8 ? 0.0 : v, decimals));

    if (power != 0) result.offset_text = with_true_minus(fmt::format("1e{}", power));
    if (offset != 0.0) result.offset_text += (offset > 0.0 ? "+" : "") + compact_scientific(offset);
    return result;
}

FixedFormatter::FixedFormatter(std::vector<double> positions, std::vector<std::string> labels)
    : positions_(std::move(positions)), labels_(std::move(labels)) {}

TickLabels FixedFormatter::format(std::span<const double> ticks, double, double) const {
    TickLabels result;
    result.labels.reserve(ticks.size());
    for (double t : ticks) {
        std::size_t best = positions_.size();
        double best_distance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < positions_.size(); ++i) {
            const double d = std::abs(positions_[i] - t);
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        result.labels.push_back(best < labels_.size() ? labels_[best] : std::string());
    }
    return result;
}

std::string with_true_minus(std::string text) {
    static constexpr std::string_view MINUS = "\u2212";
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '-') out += MINUS;
        else out += c;
    }
    return out;
}

std::string format_coordinate(double value, double resolution) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "\u2212inf";
    const double magnitude = std::abs(value);
    const bool fixed_range = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e6);

    if (std::isfinite(resolution) && resolution > 0.0) {
        const int step_decade = decade(resolution);
        if (fixed_range) return signed_label(value, std::clamp(-step_decade, 0, 17));
        const int digits = std::clamp(decade(magnitude) - step_decade + 1, 1, 17);
        std::string text = fmt::format("{:.{}e}", value, digits - 1);
        const auto e = text.find('e');
        const int exponent = std::stoi(text.substr(e + 1));
        return with_true_minus(text.substr(0, e) + fmt::format("e{}", exponent));
    }

    // Six significant digits, trailing zeros dropped.
    std::string text = fmt::format("{:.6g}", value);
    const auto e = text.find('e');
    if (e == std::string::npos) return with_true_minus(std::move(text));
    const int exponent = std::stoi(text.substr(e + 1));
    return with_true_minus(text.substr(0, e) + fmt::format("e{}", exponent));
}

ContourLevels contour_levels(double zmin, double zmax, int n) {
    if (!std::isfinite(zmin) || !std::isfinite(zmax))
        throw FigureError("Não é possível escolher níveis de contorno: os valores não são todos finitos.");
    if (zmin > zmax) std::swap(zmin, zmax);
    n = std::max(1, n);

    const ViewLimits range = nonsingular(zmin, zmax);
    const bool flat = !(range == ViewLimits{zmin, zmax});
    // A range across zero needs two intervals at least, whatever the step.
    const int fewest = range.lo < 0.0 && range.hi > 0.0 ? 2 : 1;
    const int wanted = std::max(fewest, flat ? std::min(n, 2) : n);

    // Smallest nice step whose multiples from the last <= lo to the first >= hi make at most
    // `wanted` intervals. The search starts well below range / wanted: the range itself carries
    // rounding noise (7.0000001 - 7 is not 1e-7), and steps below it fail the count anyway.
    const double largest = std::max(std::abs(range.lo), std::abs(range.hi));
    NiceStep step = NiceStep::at_least(0.5 * (range.hi / wanted - range.lo / wanted));
    double first = 0.0;
    double last = 0.0;
    for (;; ++step.index) {
        first = floor_steps(range.lo, step.value());
        last = ceil_steps(range.hi, step.value());
        if (last - first <= wanted || step.value() > 10.0 * largest) break;
    }

    ContourLevels levels;
    levels.filled = multiples(step, first, last);
    // Near the double limit the covering multiples may overflow: the data ends stand in for them.
    if (std::isinf(levels.filled.front())) levels.filled.front() = zmin;
    if (std::isinf(levels.filled.back())) levels.filled.back() = zmax;
    if (!flat) {
        const double tol = 1e-10 * (zmax - zmin);
        for (double v : levels.filled)
            if (v > zmin + tol && v < zmax - tol) levels.lines.push_back(v);
    }
    return levels;
}

}  // namespace kovra::fig
