#pragma once
// Ticks, tick labels and autoscaled limits of base-10 logarithmic axes.
//
// Major ticks sit on decades, every `stride` decades: stride = (numdec + 1) / numticks + 1 (integer
// division), cut back to max(1, numdec - 1) when it reaches numdec, where numdec =
// floor(log10 vmax) - ceil(log10 vmin) counts the decades inside the view. Minor ticks sit at
// 2 ... 9 x 10^n while the stride is 1 and the view spans at most ten decades; a view holding at
// most one of those gets linear nice ticks instead. Labels read 10⁻³, 10⁰, 10⁶; minor ticks are
// labelled (2×10⁻¹, 1.2×10⁰) only on views of about a decade or less.
#include <span>
#include <string>
#include <vector>

#include "figure/scales/ticker.h"

namespace kovra::fig {

// log10 of v, made exact where v is a power of ten up to floating-point noise.
double decade_log10(double v);

// Most major ticks a log axis aims at: the room for labels along it, at least 2 and at most 9.
int log_numticks(double length_px, double font_size_pt, double dpi, AxisOrientation orientation);

class LogLocator {
public:
    explicit LogLocator(int numticks = MAX_AUTO_INTERVALS) : numticks_(numticks < 2 ? 2 : numticks) {}
    // Decades shown between neighbouring major ticks for the view [vmin, vmax] (either order).
    int stride(double vmin, double vmax) const;
    // Major ticks inside the view, ascending. Empty for a view that is not positive and finite.
    std::vector<double> major(double vmin, double vmax) const;
    // Minor ticks inside the view without the major ones, ascending.
    std::vector<double> minor(double vmin, double vmax) const;

private:
    int numticks_;
};

// Labels of the ticks of a log axis with view [vmin, vmax]: decades as 10ⁿ, other values as
// c×10ⁿ when the view is narrow enough for them to be labelled, else an empty text.
class LogFormatter {
public:
    std::vector<std::string> format(std::span<const double> ticks, double vmin, double vmax, bool major) const;
};

// "10⁻³", "10⁰", "10¹²": ten to an integer power with superscript digits.
std::string power_of_ten_label(int exponent);

// Limits of a log axis around data whose smallest positive value is `minpos` and largest value
// `hi`: one value widened to the decades around it, then `margin` of the width in log10 added on
// each side (left out where that would leave the doubles). No positive data gives 1 ... 10 with
// the margins.
ViewLimits log_autoscale_limits(double minpos, double hi, double margin = DEFAULT_MARGIN);

// A usable positive range for a log axis: non-positive ends replaced (by `minpos` when it lies
// below the other end, else three decades below it), a zero-width range widened to its decades.
ViewLimits log_nonsingular(double lo, double hi, double minpos);

}  // namespace kovra::fig
