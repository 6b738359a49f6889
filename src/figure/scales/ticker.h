#pragma once
// Where ticks go (locators), what they say (formatters), autoscaled view limits and contour levels.
// Everything works on plain numbers so it can be used and tested without an Axes.
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kovra::fig {

// A closed interval of data values; lo <= hi for everything this file returns.
struct ViewLimits {
    double lo = 0.0;
    double hi = 1.0;
    bool operator==(const ViewLimits&) const = default;
};

enum class AxisOrientation { Horizontal, Vertical };

// Default share of the data range added on each side by autoscaling.
inline constexpr double DEFAULT_MARGIN = 0.05;
// Most tick intervals the automatic locator ever asks for, however long the axis.
inline constexpr int MAX_AUTO_INTERVALS = 9;

// x * 10^e with one rounding: an integer x gives the double nearest the decimal value.
double scale10(double x, int e);

// Widens a zero-width (or reversed) range to a usable one: v -> v +- 5 % of |v|, 0 -> +-0.05.
ViewLimits nonsingular(double lo, double hi);

// Data range -> view limits: nonsingular range plus `margin` of its width on each side.
// Non-finite bounds (no data) give the empty-axes default 0..1.
ViewLimits autoscale_limits(double data_lo, double data_hi, double margin = DEFAULT_MARGIN);

// Most tick intervals that fit an axis of `length_px` pixels with labels of `font_size_pt` at `dpi`
// (a horizontal label needs three font sizes of room, a vertical one two); 1 ... MAX_AUTO_INTERVALS.
int max_tick_intervals(double length_px, double font_size_pt, double dpi, AxisOrientation orientation);

// Nice ticks inside [vmin, vmax]: the smallest step m * 10^k (m in 1, 2, 2.5, 5, 10) giving at most
// `max_intervals` intervals, a smaller one if that leaves fewer than two ticks in view. Ascending.
std::vector<double> nice_ticks(double vmin, double vmax, int max_intervals);

// Picks tick positions for a view interval (either order); only positions inside it are returned.
class TickLocator {
public:
    virtual ~TickLocator() = default;
    virtual std::vector<double> ticks(double vmin, double vmax) const = 0;
};

// The automatic locator: nice_ticks with a fixed maximum number of intervals.
class NiceLocator final : public TickLocator {
public:
    explicit NiceLocator(int max_intervals = MAX_AUTO_INTERVALS) : max_intervals_(max_intervals) {}
    std::vector<double> ticks(double vmin, double vmax) const override;
    int max_intervals() const { return max_intervals_; }

private:
    int max_intervals_;
};

// Ticks at given positions (categories, angles, ...): those inside the view, in the given order.
class FixedLocator final : public TickLocator {
public:
    explicit FixedLocator(std::vector<double> positions) : positions_(std::move(positions)) {}
    std::vector<double> ticks(double vmin, double vmax) const override;

private:
    std::vector<double> positions_;
};

// The texts of one axis's ticks: one label per tick plus the offset/scale text shown at the axis end.
struct TickLabels {
    std::vector<std::string> labels;  // UTF-8, negative numbers with the true minus sign U+2212
    std::string offset_text;          // e.g. "1e−5", "+1.234e4"; empty when none is needed
};

// Turns the ticks of a view interval into texts.
class TickFormatter {
public:
    virtual ~TickFormatter() = default;
    virtual TickLabels format(std::span<const double> ticks, double vmin, double vmax) const = 0;
};

// Plain numbers sharing one number of decimals; an additive offset when the ticks differ only in
// their last digits, a power-of-ten scale when they are very large or very small.
class ScalarFormatter final : public TickFormatter {
public:
    struct Options {
        bool use_offset = true;
        int offset_threshold = 4;      // offset used once it saves at least this many leading digits
        int scientific_below = -5;     // decimal exponents <= this get a 1eN scale
        int scientific_above = 6;      // decimal exponents >= this get a 1eN scale
    };
    ScalarFormatter() = default;
    explicit ScalarFormatter(Options options) : options_(options) {}
    TickLabels format(std::span<const double> ticks, double vmin, double vmax) const override;

private:
    Options options_;
};

// Fixed texts for a FixedLocator: the label of the position nearest each tick, no offset text.
class FixedFormatter final : public TickFormatter {
public:
    FixedFormatter(std::vector<double> positions, std::vector<std::string> labels);
    TickLabels format(std::span<const double> ticks, double vmin, double vmax) const override;

private:
    std::vector<double> positions_;
    std::vector<std::string> labels_;
};

// One coordinate for a status readout: shortest text that still resolves `resolution` (data units
// per pixel; <= 0 or non-finite: six significant digits), true minus sign.
std::string format_coordinate(double value, double resolution = 0.0);

// Replaces every ASCII '-' of `text` with the true minus sign U+2212.
std::string with_true_minus(std::string text);

// Levels for contouring data in [zmin, zmax] with about `n` levels.
struct ContourLevels {
    std::vector<double> filled;  // nice multiples covering [zmin, zmax]; at most n + 1 values
                                 // (three for n = 1 across zero, where one interval cannot cover)
    std::vector<double> lines;   // those strictly inside (zmin, zmax)
};

// Chooses contour levels (n < 1 counts as 1). A flat range (zmin == zmax) gets a small set of
// filled levels around the value and no line levels. Throws FigureError for non-finite bounds.
ContourLevels contour_levels(double zmin, double zmax, int n);

}  // namespace kovra::fig
