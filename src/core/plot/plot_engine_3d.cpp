// Surface plots: the three presentation styles, the floor map and the cross sections.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/plot/plot_engine.h"
#include "figure/three_d/axes3d.h"
#include "figure/three_d/collections3d.h"
#include "figure/scales/colormaps.h"
#include "figure/figure_error.h"

namespace kovra {

namespace {

using plot_support::FiniteRange;
using plot_support::SampleGrid;

constexpr const char* STYLE_WIGNER = "Estética Wigner";
constexpr const char* STYLE_INVISIBLE = "Invisível";

constexpr int SURFACE_MAX_SAMPLES = 50;      // per grid direction, "Cubo Completo" and "Invisível"
constexpr int WIGNER_ROWS_PER_STRIDE = 100;  // "Estética Wigner": every (res div 100)-th row and column
constexpr int WIGNER_FLOOR_GRID = 20;
constexpr int WIGNER_FLOOR_LEVELS = 15;
constexpr int CUBE_FLOOR_LEVELS = 7;  // up to 8 level values

struct Scale {
    double lo, hi;
};

// The surface, its floor layers and its cuts, over one evaluated grid.
struct SurfaceScene {
    const SampleGrid& grid;
    fig::SurfaceData data;  // z with ±inf left out
    Scale scale;
};

fig::PlaneContourOptions floor_options(const SurfaceScene& s, const std::string& cmap, double offset, int levels,
                                       const FiniteRange& range, double alpha, double zorder) {
    fig::PlaneContourOptions o;
    o.offset = offset;
    o.level_values = plot_support::band_levels(range, levels);
    o.cmap = cmap;
    o.vmin = s.scale.lo;
    o.vmax = s.scale.hi;
    o.alpha = alpha;
    o.zorder = zorder;
    return o;
}

fig::SurfaceOptions surface_options(const SurfaceScene& s, const std::string& cmap, double alpha, double zorder) {
    fig::SurfaceOptions o;
    o.cmap = cmap;
    o.vmin = s.scale.lo;
    o.vmax = s.scale.hi;
    o.alpha = alpha;
    o.zorder = zorder;
    o.linewidth = 0.0;
    return o;
}

// Hand-drawn axis on the floor: a line from `from` to `to`, an arrowhead marker at `to`, a label.
void floor_axis(fig::Axes3D& ax, double x0, double y0, double x1, double y1, double z, double label_x,
                double label_y, const char* label) {
    fig::LineOptions line;
    line.color = "black";
    line.linewidth = 1.5;
    line.linestyle = "-";
    line.zorder = 0.0;
    ax.plot3D({x0, x1}, {y0, y1}, {z, z}, line);

    fig::LineOptions head;
    head.color = "black";
    head.linestyle = "None";
    head.marker = ">";
    head.markersize = 7.0;
    head.zorder = 0.0;
    ax.plot3D({x1}, {y1}, {z}, head);

    fig::TextOptions text;
    text.color = "black";
    text.fontsize = 18.0;
    text.ha = "center";
    text.va = "center";
    text.zorder = 0.0;
    ax.text3D(label_x, label_y, z, label, text);
}

std::shared_ptr<fig::Surface3D> draw_wigner(fig::Axes3D& ax, const SurfaceScene& s, const FiniteRange& range,
                                            const std::string& cmap, double alpha_surface, double alpha_floor,
                                            double xmin, double xmax, double ymin, double ymax, int res) {
    const double zfloor = s.scale.lo;

    // Floor plane: a flat whitesmoke grid at the bottom of the scale.
    const Array fx = plot_support::linspace(xmin, xmax, WIGNER_FLOOR_GRID);
    const Array fy = plot_support::linspace(ymin, ymax, WIGNER_FLOOR_GRID);
    fig::SurfaceOptions plane;
    plane.color = "whitesmoke";
    plane.alpha = alpha_floor;
    plane.zorder = 1.0;
    plane.linewidth = 0.0;
    ax.plot_surface(fig::SurfaceData{fx, fy, std::vector<double>(fx.size() * fy.size(), zfloor)}, plane);

    ax.contourf_on_plane(s.data, floor_options(s, cmap, zfloor, WIGNER_FLOOR_LEVELS, range, alpha_floor, 2.0));

    fig::SurfaceOptions surface = surface_options(s, cmap, alpha_surface, 4.0);
    surface.rstride = surface.cstride = std::max(1, res / WIGNER_ROWS_PER_STRIDE);
    surface.antialiased = true;
    auto drawn = ax.plot_surface(s.data, surface);

    ax.set_axis_on(false);  // panes, grid, ticks and labels

    const double ext_x = plot_support::wigner_extent(xmax);
    const double ext_y = plot_support::wigner_extent(ymax);
    floor_axis(ax, xmin, 0.0, ext_x, 0.0, zfloor, 1.12 * ext_x, 0.0, "x");
    floor_axis(ax, 0.0, ymin, 0.0, ext_y, zfloor, 0.0, 1.15 * ext_y, "y");

    ax.set_xlim(xmin, 1.1 * ext_x);
    ax.set_ylim(ymin, 1.1 * ext_y);
    ax.set_zlim(s.scale.lo, s.scale.hi);
    return drawn;
}

std::shared_ptr<fig::Surface3D> draw_cube(fig::Axes3D& ax, const SurfaceScene& s, const FiniteRange& range,
                                          const std::string& cmap, double alpha_surface, double alpha_floor,
                                          bool with_floor) {
    fig::SurfaceOptions surface = surface_options(s, cmap, alpha_surface, 1.0);
    surface.max_samples = SURFACE_MAX_SAMPLES;
    surface.antialiased = false;
    auto drawn = ax.plot_surface(s.data, surface);

    if (with_floor) {
        const double offset = plot_support::floor_offset(s.scale.lo, s.scale.hi);
        ax.contourf_on_plane(s.data, floor_options(s, cmap, offset, CUBE_FLOOR_LEVELS, range, alpha_floor, 1.0));
        ax.set_zlim(offset, s.scale.hi);
    } else if (range.lo == range.hi) {
        ax.set_zlim(s.scale.lo, s.scale.hi);  // a flat grid: the unit-wide scale, not a zero-height box
    }
    return drawn;
}

void draw_cuts(fig::Axes3D& ax, const SurfaceScene& s, const std::vector<CrossSection>& cuts,
               const std::vector<std::string>& colors) {
    const std::size_t cols = s.grid.x.size();
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::size_t row = plot_support::nearest_index(s.grid.y, cuts[i].y);
        std::vector<double> z(s.data.z.begin() + static_cast<std::ptrdiff_t>(row * cols),
                              s.data.z.begin() + static_cast<std::ptrdiff_t>((row + 1) * cols));
        fig::LineOptions line;
        line.color = colors[i % colors.size()];
        line.linewidth = cuts[i].linewidth;
        line.label = cuts[i].label;
        line.zorder = 10.0;
        ax.plot3D(s.grid.x, std::vector<double>(cols, s.grid.y[row]), std::move(z), line);
    }
}

}  // namespace

std::shared_ptr<fig::Surface3D> PlotEngine::plot_surface_3d_advanced(
    fig::Axes3D& ax, const std::string& expression, double xmin, double xmax, double ymin, double ymax, int res,
    const ParameterSet& params, const std::string& cmap_name, double alpha_surface, double alpha_floor,
    bool floor_projection, const std::vector<CrossSection>& cross_sections, const std::string& style_3d) const {
    const auto field = sample_scalar_field(ax, expression, xmin, xmax, ymin, ymax, res, params, cmap_name, 2);
    if (!field) return nullptr;
    const SampleGrid& g = field->grid;
    const Grid& z = field->z;
    const FiniteRange& range = field->range;
    const auto [lo, hi] = plot_support::scale_limits(range);
    const SurfaceScene scene{g, fig::SurfaceData{g.x, g.y, plot_support::finite_or_nan(z.data)}, Scale{lo, hi}};

    std::shared_ptr<fig::Surface3D> surface;
    plot_support::translated([&] {
        if (style_3d == STYLE_WIGNER)
            surface = draw_wigner(ax, scene, range, cmap_name, alpha_surface, alpha_floor, xmin, xmax, ymin, ymax, res);
        else
            surface = draw_cube(ax, scene, range, cmap_name, alpha_surface, alpha_floor,
                                floor_projection && style_3d != STYLE_INVISIBLE);
        draw_cuts(ax, scene, cross_sections, CUT_COLORS());
    });
    _draw_textbox(ax, params);
    return surface;
}

void PlotEngine::rotate_3d(fig::Axes3D& ax, double elev, double azim) const { ax.view_init(elev, azim); }

}  // namespace kovra
