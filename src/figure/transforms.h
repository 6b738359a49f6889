#pragma once
// Coordinate systems of a figure and the linear maps between them.
//
// Pixels: figure pixels at the figure's dpi, origin at the top-left corner, y growing downwards
// (the widget's own convention, so mouse positions need no conversion).
// Figure fraction: 0..1 from the left and from the bottom of the figure.
// Axes fraction: 0..1 from the left and from the bottom of an axes box.
// Data: the axes' own coordinates, mapped linearly through its view limits.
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
    bool sticky_x = false;
    bool sticky_y = false;
    bool has_x() const { return xmin <= xmax; }
    bool has_y() const { return ymin <= ymax; }
    void add_x(double x) {
        if (std::isfinite(x)) { xmin = std::min(xmin, x); xmax = std::max(xmax, x); }
    }
    void add_y(double y) {
        if (std::isfinite(y)) { ymin = std::min(ymin, y); ymax = std::max(ymax, y); }
    }
};

// Linear map of one axis: data value <-> pixel along that axis.
struct AxisMap {
    double data_lo = 0.0, data_hi = 1.0;  // view limits
    double px_lo = 0.0, px_hi = 1.0;      // pixels of data_lo and data_hi
    double to_pixel(double v) const {
        const double d = data_hi - data_lo;
        return d == 0.0 ? 0.5 * (px_lo + px_hi) : px_lo + (v - data_lo) * (px_hi - px_lo) / d;
    }
    double to_data(double p) const {
        const double d = px_hi - px_lo;
        return d == 0.0 ? data_lo : data_lo + (p - px_lo) * (data_hi - data_lo) / d;
    }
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
