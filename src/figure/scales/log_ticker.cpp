// Decade and minor ticks, their labels and autoscaled limits of logarithmic axes.
#include "figure/scales/log_ticker.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kovra::fig {

namespace {

// Ticks are kept when their log10 lies in the view's, up to this share of its width.
constexpr double VIEW_TOLERANCE = 1e-10;
// A minor tick this close to a major one (share of the view's log10 width) is the major one.
constexpr double OVERLAP_TOLERANCE = 1e-5;
// Linear ticks of a view too narrow for 2 ... 9 x 10^n: at most this many intervals.
constexpr int NARROW_INTERVALS = 9;

bool positive_finite(double v) { return v > 0.0 && std::isfinite(v); }

bool close_to_int(double v) { return std::abs(v - std::round(v)) < 1e-10; }

struct LogView {
    double lo, hi;    // data, ascending
    double llo, lhi;  // their log10
    double tol() const { return VIEW_TOLERANCE * (lhi - llo); }
    bool shows(double v) const {
        const double l = decade_log10(v);
        return l >= llo - tol() && l <= lhi + tol();
    }
    long long numdec() const {
        return static_cast<long long>(std::floor(lhi)) - static_cast<long long>(std::ceil(llo));
    }
};

LogView make_view(double vmin, double vmax) {
    if (vmin > vmax) std::swap(vmin, vmax);
    return {vmin, vmax, decade_log10(vmin), decade_log10(vmax)};
}

long long stride_for(const LogView& v, int numticks) {
    const long long numdec = v.numdec();
    long long stride = (numdec + 1) / numticks + 1;
    if (stride >= numdec) stride = std::max<long long>(1, numdec - 1);
    return stride;
}

// Superscript forms of '0' ... '9' and of the minus sign.
constexpr std::array<const char*, 10> SUPERSCRIPT_DIGITS = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
constexpr const char* SUPERSCRIPT_MINUS = "⁻";

}  // namespace

double decade_log10(double v) {
    const double l = std::log10(v);
    const double r = std::round(l);
    return std::abs(l - r) < 1e-10 ? r : l;
}

int log_numticks(double length_px, double font_size_pt, double dpi, AxisOrientation orientation) {
    return std::max(2, max_tick_intervals(length_px, font_size_pt, dpi, orientation));
}

int LogLocator::stride(double vmin, double vmax) const {
    if (!positive_finite(vmin) || !positive_finite(vmax)) return 1;
    return static_cast<int>(stride_for(make_view(vmin, vmax), numticks_));
}

std::vector<double> LogLocator::major(double vmin, double vmax) const {
    std::vector<double> out;
    if (!positive_finite(vmin) || !positive_finite(vmax)) return out;
    const LogView v = make_view(vmin, vmax);
    const long long stride = stride_for(v, numticks_);
    for (long long k = static_cast<long long>(std::floor(v.llo)); k <= v.lhi + v.tol(); k += stride)
        if (k >= v.llo - v.tol()) out.push_back(scale10(1.0, static_cast<int>(k)));
    return out;
}

std::vector<double> LogLocator::minor(double vmin, double vmax) const {
    std::vector<double> out;
    if (!positive_finite(vmin) || !positive_finite(vmax)) return out;
    const LogView v = make_view(vmin, vmax);
    if (v.numdec() > 10 || stride_for(v, numticks_) != 1) return out;
    std::vector<double> candidates;
    std::size_t inside = 0;
    for (long long k = static_cast<long long>(std::floor(v.llo)) - 1; k <= static_cast<long long>(std::ceil(v.lhi)); ++k)
        for (int m = 2; m <= 9; ++m) {
            const double t = scale10(m, static_cast<int>(k));
            candidates.push_back(t);
            if (t >= v.lo && t <= v.hi) ++inside;
        }
    // A view holding at most one of them is read on linear ticks.
    if (inside <= 1) candidates = nice_ticks(v.lo, v.hi, NARROW_INTERVALS);
    const std::vector<double> majors = major(vmin, vmax);
    const double overlap = OVERLAP_TOLERANCE * (v.lhi - v.llo);
    for (double t : candidates) {
        if (!(t > 0.0) || !v.shows(t)) continue;
        const double lt = std::log10(t);
        const bool on_major = std::any_of(majors.begin(), majors.end(),
                                          [&](double m) { return std::abs(std::log10(m) - lt) <= overlap; });
        if (!on_major) out.push_back(t);
    }
    return out;
}

std::string power_of_ten_label(int exponent) {
    std::string out = "10";
    if (exponent < 0) out += SUPERSCRIPT_MINUS;
    const std::string digits = std::to_string(exponent < 0 ? -static_cast<long long>(exponent) : exponent);
    for (char c : digits) out += SUPERSCRIPT_DIGITS[static_cast<std::size_t>(c - '0')];
    return out;
}

std::vector<std::string> LogFormatter::format(std::span<const double> ticks, double vmin, double vmax,
                                              bool major) const {
    std::vector<std::string> out;
    out.reserve(ticks.size());
    if (vmin > vmax) std::swap(vmin, vmax);
    const bool view_ok = positive_finite(vmin) && positive_finite(vmax);
    const double span = view_ok ? std::abs(std::log10(vmax) - std::log10(vmin)) : 0.0;
    // Which coefficients c of c x 10^n get a label: only 1 on wide views, a few on views of about a
    // decade, all on narrower ones.
    auto labelled = [&](double c) {
        if (!view_ok || span > 1.0) return c == 1.0;
        if (span > 0.4) return c == 1.0 || c == 2.0 || c == 3.0 || c == 4.0 || c == 6.0 || c == 10.0;
        return c >= 1.0 && c <= 10.0;
    };
    for (double x : ticks) {
        if (!positive_finite(x)) { out.emplace_back(); continue; }
        const double fx = std::log10(x);
        const bool is_decade = close_to_int(fx);
        const double exponent = is_decade ? std::round(fx) : std::floor(fx);
        // Half-way coefficients round to even, as the thresholds were chosen with.
        const double coeff = std::nearbyint(std::pow(10.0, fx - exponent));
        if ((major && !is_decade) || !labelled(coeff)) { out.emplace_back(); continue; }
        const int e = static_cast<int>(exponent);
        if (is_decade) { out.push_back(power_of_ten_label(e)); continue; }
        double c = x / scale10(1.0, e);
        if (close_to_int(c)) c = std::round(c);
        out.push_back(fmt::format("{:g}×", c) + power_of_ten_label(e));
    }
    return out;
}

ViewLimits log_nonsingular(double lo, double hi, double minpos) {
    if (lo > hi) std::swap(lo, hi);
    if (!positive_finite(hi)) return {1.0, 10.0};
    if (!positive_finite(lo)) lo = positive_finite(minpos) && minpos < hi ? minpos : hi / 1000.0;
    if (lo == hi) {
        // The decades around the value: v/10 and 10 v for a power of ten.
        const double l = decade_log10(lo);
        const int below = close_to_int(l) ? static_cast<int>(l) - 1 : static_cast<int>(std::floor(l));
        const int above = close_to_int(l) ? static_cast<int>(l) + 1 : static_cast<int>(std::ceil(l));
        const double d_lo = scale10(1.0, below), d_hi = scale10(1.0, above);
        return {positive_finite(d_lo) ? d_lo : lo, positive_finite(d_hi) ? d_hi : hi};
    }
    return {lo, hi};
}

ViewLimits log_autoscale_limits(double minpos, double hi, double margin) {
    ViewLimits range{1.0, 10.0};
    if (positive_finite(minpos) && positive_finite(hi) && minpos <= hi) range = log_nonsingular(minpos, hi, minpos);
    if (!(std::isfinite(margin) && margin > 0.0)) return range;
    const double tlo = std::log10(range.lo), thi = std::log10(range.hi);
    const double pad = margin * (thi - tlo);
    const ViewLimits padded{std::pow(10.0, tlo - pad), std::pow(10.0, thi + pad)};
    // Near the ends of the doubles the margins are left out.
    if (!positive_finite(padded.lo) || !positive_finite(padded.hi) || padded.lo < std::numeric_limits<double>::min())
        return range;
    return padded;
}

}  // namespace kovra::fig
