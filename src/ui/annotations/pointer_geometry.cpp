/*
 * Converts pointer pixels into an axes' data coordinates, and 3D floor points back into axes
 * fractions. Both directions try the exact mapping first and fall back to a linear one on 3D axes.
 * The linear flag returned by pointer_point is meant to go back into floor_fraction, so that a
 * point made by the fallback is also placed by it.
 */
#include "ui/annotations/pointer_geometry.h"

#include <algorithm>
#include <cmath>

#include "figure/axes.h"
#include "figure/three_d/axes3d.h"

namespace kovra {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Works for reversed limits too: 12.5 gives 0.25 on 10 to 20 and 0.75 on 20 to 10.
double along(const fig::Range& r, double v) {
    const double span = r.hi - r.lo;
    return span == 0.0 ? 0.5 : (v - r.lo) / span;
}

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

std::optional<PointerPoint> pointer_point(const fig::Axes& ax, QPointF pixel) {
    if (const auto* ax3 = dynamic_cast<const fig::Axes3D*>(&ax)) {
        if (const auto hit = ax3->pointer_on_plane(pixel, ax3->get_zlim().lo); hit && std::isfinite(hit->x) &&
                                                                                 std::isfinite(hit->y))
            return PointerPoint{QPointF(hit->x, hit->y), false};
        const QPointF f = ax.pixel_to_axes(pixel);
        const fig::Range xr = ax.get_xlim(), yr = ax.get_ylim();
        // Clamping keeps a pointer outside the axes on the nearest limit: a fraction of 1.2 on
        // limits 0 to 10 gives 10.
        const QPointF p(xr.lo + clamp01(f.x()) * (xr.hi - xr.lo), yr.lo + clamp01(f.y()) * (yr.hi - yr.lo));
        if (!finite(p)) return std::nullopt;
        return PointerPoint{p, true};
    }
    const auto d = ax.pixel_to_data(pixel);
    if (!d || !finite(*d)) return std::nullopt;
    return PointerPoint{*d, false};
}

std::optional<QPointF> pointer_data(const fig::Axes& ax, QPointF pixel) {
    if (const auto p = pointer_point(ax, pixel)) return p->data;
    return std::nullopt;
}

QPointF linear_fraction(const fig::Axes& ax, double x, double y) {
    const double fx = along(ax.get_xlim(), x), fy = along(ax.get_ylim(), y);
    // Finiteness is tested before clamping, since an infinite fraction would otherwise end up on
    // an edge instead of at 0.5.
    return {std::isfinite(fx) ? clamp01(fx) : 0.5, std::isfinite(fy) ? clamp01(fy) : 0.5};
}

QPointF floor_fraction(const fig::Axes3D& ax, double x, double y, bool linear) {
    if (linear) return linear_fraction(ax, x, y);
    const double z = ax.get_zlim().lo;
    const fig::Projected p = ax.project(x, y, z);
    const QPointF ndc = p.xy();
    if (finite(ndc) && std::isfinite(p.depth) && p.depth > 0.0 && ax.projection().ray_meets_z(ndc, z))
        return {clamp01((ndc.x() + 1.0) / 2.0), clamp01((ndc.y() + 1.0) / 2.0)};
    return linear_fraction(ax, x, y);
}

}  // namespace kovra
