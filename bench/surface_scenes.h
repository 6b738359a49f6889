#pragma once
// The grids and the 3D scene the drawing benchmarks share.
#include <cmath>
#include <memory>

#include "figure/three_d/axes3d.h"
#include "figure/colorbar.h"
#include "figure/figure.h"

namespace kovra::fig::bench {

// f on an n × n grid over −10…10.
inline SurfaceData grid_of(int n, double (*f)(double, double)) {
    SurfaceData d;
    for (int k = 0; k < n; ++k) d.x.push_back(-10 + 20.0 * k / (n - 1));
    d.y = d.x;
    d.z.reserve(static_cast<std::size_t>(n) * n);
    for (double y : d.y)
        for (double x : d.x) d.z.push_back(f(x, y));
    return d;
}

inline double ripple(double x, double y) { return std::sin(std::sqrt(x * x + y * y)); }
inline double waves(double x, double y) { return std::sin(x) * std::cos(y); }

// The surface of a 400 × 400 grid thinned to 50 × 50, its floor projection and a colour bar.
inline std::shared_ptr<Axes3D> floor_scene(Figure& fig, bool antialiased = false) {
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = grid_of(400, ripple);
    const double lo = -1.0, hi = 1.0, offset = lo - 0.2 * (hi - lo);
    SurfaceOptions so;
    so.vmin = lo, so.vmax = hi, so.alpha = 0.9, so.max_samples = 50, so.antialiased = antialiased;
    auto surf = ax->plot_surface(d, so);
    PlaneContourOptions po;
    po.offset = offset, po.levels = 8, po.vmin = lo, po.vmax = hi, po.alpha = 0.85;
    ax->contourf_on_plane(d, po);
    ax->set_zlim(offset, hi);
    ax->view_init(30, 180);
    fig.colorbar(surf, ax, ColorbarOptions{.shrink = 0.5});
    return ax;
}

}  // namespace kovra::fig::bench
