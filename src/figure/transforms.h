#pragma once
// Coordinate systems of a figure and the linear maps between them.
//
// Pixels: figure pixels at the figure's dpi, origin at the top-left corner, y growing downwards
// (the widget's own convention, so mouse positions need no conversion).
// Figure fraction: 0..1 from the left and from the bottom of the figure.
// Axes fraction: 0..1 from the left and from the bottom of an axes box.
// Data: the axes' own coordinates, mapped through its view limits, linearly or in log10.
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kovra::fig {

enum class Coords { Data, AxesFraction, FigureFraction, Pixels };

// An interval of one axis's view; lo > hi draws the axis inverted.
struct Range {
    double lo = 0.0;
    double hi = 1.0;
    double span() const { return hi - lo; }
    bool operator==(const Range&) const = default;
};

// Data bounds of an artist, for autoscaling. `sticky_*` bounds hold autoscaled limits to them
// (images and filled maps get no margins beyond their extent).
struct DataBounds {
    double xmin = std::numeric_limits<double>::infinity();
    double xmax = -std::numeric_limits<double>::infinity();
    double ymin = std::numeric_limits<double>::infinity();
    double ymax = -std::numeric_limits<double>::infinity();
    // Smallest positive values (what a log axis can show).
    double xminpos = std::numeric_limits<double>::infinity();
    double yminpos = std::numeric_limits<double>::infinity();
    bool sticky_x = false;
    bool sticky_y = false;
    bool has_x() const { return xmin <= xmax; }
    bool has_y() const { return ymin <= ymax; }
    void add_x(double x) {
        if (std::isfinite(x)) { xmin = std::min(xmin, x); xmax = std::max(xmax, x); }
        if (x > 0.0 && x < xminpos) xminpos = x;
    }
    void add_y(double y) {
        if (std::isfinite(y)) { ymin = std::min(ymin, y); ymax = std::max(ymax, y); }
        if (y > 0.0 && y < yminpos) yminpos = y;
    }
};

// How an axis spaces its values: evenly, or evenly in log10 (only positive values have a place).
enum class Scale { Linear, Log };

// Map of one axis: data value <-> pixel along that axis, linear in the data or in its log10.
struct AxisMap {
    double data_lo = 0.0, data_hi = 1.0;  // view limits
    double px_lo = 0.0, px_hi = 1.0;      // pixels of data_lo and data_hi
    Scale scale = Scale::Linear;

    AxisMap() = default;
    AxisMap(double lo, double hi, double p_lo, double p_hi, Scale s = Scale::Linear)
        : data_lo(lo), data_hi(hi), px_lo(p_lo), px_hi(p_hi), scale(s) {
        if (s == Scale::Log) { t_lo_ = std::log10(lo); t_hi_ = std::log10(hi); }
    }
    // Whether the value has a place on the axis (a log axis has none for v <= 0).
    bool accepts(double v) const { return scale == Scale::Linear || v > 0.0; }
    double to_pixel(double v) const {
        if (scale == Scale::Linear) {
            const double d = data_hi - data_lo;
            return d == 0.0 ? 0.5 * (px_lo + px_hi) : px_lo + (v - data_lo) * (px_hi - px_lo) / d;
        }
        const double d = t_hi_ - t_lo_;
        if (!(d != 0.0) || !std::isfinite(d)) return 0.5 * (px_lo + px_hi);
        if (!(v > 0.0)) {
            // No place on the axis: ten axis lengths beyond its low end, so fills and bars reach
            // down past the edge while the pixel stays finite.
            const bool rising = t_lo_ <= t_hi_;
            const double low = rising ? px_lo : px_hi, high = rising ? px_hi : px_lo;
            return low - 10.0 * (high - low);
        }
        return px_lo + (std::log10(v) - t_lo_) * (px_hi - px_lo) / d;
    }
    double to_data(double p) const {
        const double d = px_hi - px_lo;
        if (scale == Scale::Linear) return d == 0.0 ? data_lo : data_lo + (p - px_lo) * (data_hi - data_lo) / d;
        return d == 0.0 ? data_lo : std::pow(10.0, t_lo_ + (p - px_lo) * (t_hi_ - t_lo_) / d);
    }
    // Data value at fraction f (0 at data_lo, 1 at data_hi) of the axis.
    double at_fraction(double f) const {
        if (scale == Scale::Linear) return data_lo + f * (data_hi - data_lo);
        return std::pow(10.0, t_lo_ + f * (t_hi_ - t_lo_));
    }

private:
    double t_lo_ = 0.0, t_hi_ = 1.0;  // log10 of the limits (log scale)
};

// Rectangle in figure fractions (from the bottom-left corner) -> pixel rectangle of a figure of
// `width_px` x `height_px`.
inline QRectF fraction_to_pixels(double left, double bottom, double width, double height, double width_px,
                                 double height_px) {
    return QRectF(left * width_px, (1.0 - bottom - height) * height_px, width * width_px, height * height_px);
}

// Points -> pixels at `dpi`.
inline double points_to_pixels(double points, double dpi) { return points * dpi / 72.0; }

// Distance from p to the segment a-b.
double distance_to_segment(QPointF p, QPointF a, QPointF b);

}  // namespace kovra::fig
