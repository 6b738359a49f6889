#pragma once
// Where the pointer is in a given axes, and where a 3D floor point lies in axes fractions: the
// conversions every annotation drag makes in its object's own axes, never the topmost one.
#include <QPointF>
#include <optional>

namespace kovra::fig {
class Axes;
class Axes3D;
}  // namespace kovra::fig

namespace kovra {

// The pointer in the data coordinates of an axes. `linear`: on 3D axes the ray of sight missed
// the floor, and the point is the pointer's axes fractions mapped linearly onto the x and y limits.
struct PointerPoint {
    QPointF data;
    bool linear = false;
};

// The pointer at `pixel` in the data coordinates of `ax`. On 3D axes: the point where the ray of
// sight meets the plane z = z_min; when the ray runs parallel to it (or meets it behind the eye),
// the linear point above. nullopt when `ax` cannot map the pixel.
std::optional<PointerPoint> pointer_point(const fig::Axes& ax, QPointF pixel);
std::optional<QPointF> pointer_data(const fig::Axes& ax, QPointF pixel);

// A floor point (x, y, z_min) of a 3D axes in fractions of that axes, each clamped to [0, 1]:
// through the current projection, or, when that fails (no finite image, or the floor plane seen
// edge-on so the ray back would miss it) or the point is `linear`, linearly within the x and y
// limits (0.5 on a range of zero width). Never asks for a redraw.
QPointF floor_fraction(const fig::Axes3D& ax, double x, double y, bool linear = false);

// The linear fallback of floor_fraction on its own.
QPointF linear_fraction(const fig::Axes& ax, double x, double y);

}  // namespace kovra
