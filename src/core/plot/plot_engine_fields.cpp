// Routines for functions of two variables on a plain axes: colour image, contour lines, filled
// contours, arrows and stream lines of a vector field.
#include <fmt/format.h>

#include <array>

#include "core/error.h"
#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/scales/colormaps.h"
#include "figure/fields/contour_set.h"
#include "figure/figure_error.h"
#include "figure/image.h"
#include "figure/fields/quiver.h"
#include "figure/fields/streamplot.h"

namespace kovra {

namespace {

using plot_support::FiniteRange;
using plot_support::SampleGrid;

constexpr int CONTOUR_LINE_LEVELS = 20;
constexpr int CONTOUR_FILL_LEVELS = 50;
constexpr double CONTOUR_LABEL_SIZE = 9.0;
constexpr const char* FIELD_CMAP = "plasma";
constexpr double QUIVER_ALPHA = 0.85;
constexpr double STREAM_DENSITY = 1.2;
constexpr double STREAM_LINEWIDTH = 1.5;

// Contours and stream lines need at least two samples along each axis.
constexpr int CONTOUR_MIN_RES = 2;

using plot_support::translated;

fig::ContourData contour_data(const SampleGrid& g, const Grid& z) {
    return fig::ContourData{g.x, g.y, plot_support::finite_or_nan(z.data)};
}

// Levels, colour map and the shared colour scale of a contour set over a finite range.
fig::ContourOptions contour_options(const FiniteRange& range, std::vector<double> levels,
                                    const std::string& cmap_name) {
    const auto [vmin, vmax] = plot_support::scale_limits(range);
    fig::ContourOptions options;
    options.level_values = std::move(levels);
    options.cmap = cmap_name;
    options.vmin = vmin;
    options.vmax = vmax;
    return options;
}

}  // namespace

std::shared_ptr<fig::AxesImage> PlotEngine::plot_map_2d(fig::Axes& ax, const std::string& expression, double xmin,
                                                        double xmax, double ymin, double ymax, int res,
                                                        const ParameterSet& params,
                                                        const std::string& cmap_name) const {
    const auto field = sample_scalar_field(ax, expression, xmin, xmax, ymin, ymax, res, params, cmap_name, 0);
    if (!field) return nullptr;
    const Grid& z = field->z;
    const FiniteRange& range = field->range;
    const auto [vmin, vmax] = plot_support::scale_limits(range);

    fig::ImageGrid image{z.rows, z.cols, plot_support::finite_or_nan(z.data)};
    fig::ImageOptions options;
    options.cmap = cmap_name;
    options.vmin = vmin;
    options.vmax = vmax;
    options.extent = std::array<double, 4>{xmin, xmax, ymin, ymax};
    options.origin_lower = true;
    options.aspect_equal = false;
    auto artist = translated([&] { return ax.imshow(std::move(image), options); });
    _draw_textbox(ax, params);
    return artist;
}

std::shared_ptr<fig::ContourSet> PlotEngine::plot_contour(fig::Axes& ax, const std::string& expression, double xmin,
                                                          double xmax, double ymin, double ymax, int res,
                                                          const ParameterSet& params,
                                                          const std::string& cmap_name) const {
    const auto field = sample_scalar_field(ax, expression, xmin, xmax, ymin, ymax, res, params, cmap_name,
                                           CONTOUR_MIN_RES);
    if (!field) return nullptr;
    const SampleGrid& g = field->grid;
    const Grid& z = field->z;
    const fig::ContourOptions options =
        contour_options(field->range, plot_support::line_levels(field->range, CONTOUR_LINE_LEVELS), cmap_name);
    auto set = translated([&] {
        auto s = ax.add_artist(std::make_shared<fig::ContourSet>(contour_data(g, z), options));
        fig::ContourLabelOptions labels;
        labels.fontsize = CONTOUR_LABEL_SIZE;
        labels.inline_break = true;
        s->clabel(labels);
        return s;
    });
    _draw_textbox(ax, params);
    return set;
}

std::shared_ptr<fig::FilledContourSet> PlotEngine::plot_contourf(fig::Axes& ax, const std::string& expression,
                                                                 double xmin, double xmax, double ymin, double ymax,
                                                                 int res, const ParameterSet& params,
                                                                 const std::string& cmap_name) const {
    const auto field = sample_scalar_field(ax, expression, xmin, xmax, ymin, ymax, res, params, cmap_name,
                                           CONTOUR_MIN_RES);
    if (!field) return nullptr;
    const SampleGrid& g = field->grid;
    const Grid& z = field->z;
    const fig::ContourOptions options =
        contour_options(field->range, plot_support::band_levels(field->range, CONTOUR_FILL_LEVELS), cmap_name);
    auto set = translated(
        [&] { return ax.add_artist(std::make_shared<fig::FilledContourSet>(contour_data(g, z), options)); });
    _draw_textbox(ax, params);
    return set;
}

void PlotEngine::plot_vector_field(fig::Axes& ax, const std::string& expr_u, const std::string& expr_v, double xmin,
                                   double xmax, double ymin, double ymax, int res, const ParameterSet& params) const {
    const SampleGrid g = plot_support::sample_grid(xmin, xmax, ymin, ymax, res);
    const Grid u = parser.safe_evaluate_2d(parser.build_2d_function(expr_u, params), g.X, g.Y);
    const Grid v = parser.safe_evaluate_2d(parser.build_2d_function(expr_v, params), g.X, g.Y);

    plot_support::DirectionField d = plot_support::unit_directions(u.data, v.data);
    const FiniteRange range = plot_support::finite_range(d.speed);
    if (range.empty()) {
        draw_note(ax, params, plot_support::NO_FINITE_VALUES);
        return;
    }
    const auto [vmin, vmax] = plot_support::scale_limits(range);
    fig::QuiverOptions options;
    options.cmap = FIELD_CMAP;
    options.vmin = vmin;
    options.vmax = vmax;
    options.alpha = QUIVER_ALPHA;
    translated([&] {
        return ax.add_artist(std::make_shared<fig::Quiver>(g.X.data, g.Y.data, std::move(d.u), std::move(d.v),
                                                           std::move(d.speed), options));
    });
    _draw_textbox(ax, params);
}

void PlotEngine::plot_streamplot(fig::Axes& ax, const std::string& expr_u, const std::string& expr_v, double xmin,
                                 double xmax, double ymin, double ymax, int res, const ParameterSet& params) const {
    if (!(xmin < xmax) || !(ymin < ymax))
        throw Error("Linhas de corrente exigem intervalos crescentes: xmin < xmax e ymin < ymax");
    if (res < CONTOUR_MIN_RES)
        throw Error(fmt::format("Resolução insuficiente: {} (mínimo {})", res, CONTOUR_MIN_RES));
    const SampleGrid g = plot_support::sample_grid(xmin, xmax, ymin, ymax, res);
    const Grid u = parser.safe_evaluate_2d(parser.build_2d_function(expr_u, params), g.X, g.Y);
    const Grid v = parser.safe_evaluate_2d(parser.build_2d_function(expr_v, params), g.X, g.Y);

    const FiniteRange range = plot_support::finite_range(plot_support::speeds(u.data, v.data));
    if (range.empty()) {
        draw_note(ax, params, plot_support::NO_FINITE_VALUES);
        return;
    }
    const auto [vmin, vmax] = plot_support::scale_limits(range);
    fig::StreamplotOptions options;
    options.density = STREAM_DENSITY;
    options.cmap = FIELD_CMAP;
    options.vmin = vmin;
    options.vmax = vmax;
    options.linewidth = STREAM_LINEWIDTH;
    translated([&] {
        return ax.add_artist(std::make_shared<fig::StreamplotSet>(g.x, g.y, u.data, v.data, options));
    });
    _draw_textbox(ax, params);
}

}  // namespace kovra
