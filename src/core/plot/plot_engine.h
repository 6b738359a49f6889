#pragma once
// Plot routines of the theoretical environment: they evaluate expressions through the parser and
// draw the results on axes of the plotting library.
//
//   PlotEngine engine;
//   const ParameterSet params = engine.parser.parse_parameters("A=2\nBOX=nota");
//   engine.plot_multiple_2d(*ax, {"A*sin(x)", "cos(x)"}, -10.0, 10.0, 500, params);
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/batch/calibration.h"
#include "core/batch/sample_result.h"
#include "core/batch/spectra_stack.h"
#include "core/error.h"
#include "core/expression/parser_engine.h"
#include "core/types.h"
#include "figure/figure_error.h"

namespace kovra::fig {
class Axes;
class AxesImage;
class ContourSet;
class FilledContourSet;
class Axes3D;
class PolarAxes;
class Surface3D;
class Table;
}  // namespace kovra::fig

namespace kovra {

// One cross section of a 3D surface: the grid row nearest `y`, drawn as a labelled line.
struct CrossSection {
    double y = 0.0;
    double linewidth = 2.0;
    std::string label;
};

class PlotEngine {
public:
    // Curve colours of the 2D routine, in order.
    static const std::vector<std::string>& PALETTE_2D();
    // Curve colours of the polar routine, in order.
    static const std::vector<std::string>& PALETTE_POLAR();
    // Colours of the cross sections of a surface, in order.
    static const std::vector<std::string>& CUT_COLORS();

    ParserEngine parser;

    // Draws the note text of `params` in the lower right corner of the axes, if it is not empty.
    void _draw_textbox(fig::Axes& ax, const ParameterSet& params) const;

    // Keeps measured data away from red, which fitted curves use: a strongly red colour gives
    // `fallback`; an empty colour stays empty; any other text (also one that is not a colour) is
    // returned unchanged.
    static std::string _safe_data_color(std::string_view color, std::string_view fallback = "#2980b9");

    // One curve per expression over `res` samples of [xmin, xmax], labelled with its text. The
    // palette continues after the curves already on the axes; custom colours start at their first.
    void plot_multiple_2d(fig::Axes& ax, const std::vector<std::string>& expressions, double xmin, double xmax,
                          int res, const ParameterSet& params, double lw = 2.0,
                          const std::vector<std::string>& custom_colors = {}) const;

    // Radius curves R(θ) over `res` samples of [tmin, tmax] (degrees when `degrees` is set; the
    // expressions always see θ in radians, as x). No expression draws the cardioid 1+cos(x). A curve
    // spanning a full turn is closed when `close_curve` is set. Colours as in plot_multiple_2d.
    void plot_polar(fig::PolarAxes& ax, const std::vector<std::string>& expressions, double tmin, double tmax,
                    int res, const ParameterSet& params, double lw = 2.0,
                    const std::vector<std::string>& custom_colors = {}, bool degrees = false,
                    bool close_curve = true) const;
    // The same for an expression field: split at ";", pieces trimmed, empty ones dropped.
    void plot_polar(fig::PolarAxes& ax, const std::string& expressions, double tmin, double tmax, int res,
                    const ParameterSet& params, double lw = 2.0, const std::vector<std::string>& custom_colors = {},
                    bool degrees = false, bool close_curve = true) const;

    // The curve (x(t), y(t)) for t over `res` samples of [tmin, tmax]; the expressions see t as x.
    void plot_parametric(fig::Axes& ax, const std::string& expr_x, const std::string& expr_y, double tmin,
                         double tmax, int res, const ParameterSet& params) const;

    // The expression over a res x res grid as a colour image spanning exactly the ranges.
    // Returns the image (for a colour bar), or nullptr when the grid has no finite value.
    std::shared_ptr<fig::AxesImage> plot_map_2d(fig::Axes& ax, const std::string& expression, double xmin,
                                                double xmax, double ymin, double ymax, int res,
                                                const ParameterSet& params,
                                                const std::string& cmap_name = "viridis") const;

    // Contour lines of the expression at up to 21 simple levels (a request for 20) inside its finite
    // range, coloured through the colour map and labelled inline. nullptr when there is no finite value.
    std::shared_ptr<fig::ContourSet> plot_contour(fig::Axes& ax, const std::string& expression, double xmin,
                                                  double xmax, double ymin, double ymax, int res,
                                                  const ParameterSet& params,
                                                  const std::string& cmap_name = "viridis") const;

    // Filled bands between up to 51 simple levels (a request for 50). nullptr when there is no finite value.
    std::shared_ptr<fig::FilledContourSet> plot_contourf(fig::Axes& ax, const std::string& expression, double xmin,
                                                         double xmax, double ymin, double ymax, int res,
                                                         const ParameterSet& params,
                                                         const std::string& cmap_name = "viridis") const;

    // Unit arrows showing the direction of (u, v) at every point of a res x res grid, coloured by the
    // speed through "plasma", opacity 0.85.
    void plot_vector_field(fig::Axes& ax, const std::string& expr_u, const std::string& expr_v, double xmin,
                           double xmax, double ymin, double ymax, int res, const ParameterSet& params) const;

    // Stream lines of (u, v) sampled on a res x res grid, coloured by the speed through "plasma".
    // Needs xmin < xmax and ymin < ymax.
    void plot_streamplot(fig::Axes& ax, const std::string& expr_u, const std::string& expr_v, double xmin,
                         double xmax, double ymin, double ymax, int res, const ParameterSet& params) const;

    // The expression as a coloured surface over a res x res grid, in one of the styles "Cubo Completo"
    // (default; also any unknown text), "Estética Wigner" and "Invisível", with an optional floor map
    // and cross sections. Returns the surface (for a colour bar), or nullptr when the grid has no
    // finite value.
    std::shared_ptr<fig::Surface3D> plot_surface_3d_advanced(
        fig::Axes3D& ax, const std::string& expression, double xmin, double xmax, double ymin, double ymax,
        int res, const ParameterSet& params, const std::string& cmap_name = "viridis", double alpha_surface = 0.9,
        double alpha_floor = 0.85, bool floor_projection = false,
        const std::vector<CrossSection>& cross_sections = {},
        const std::string& style_3d = "Cubo Completo") const;

    // Sets the view of a 3D axes (degrees).
    void rotate_3d(fig::Axes3D& ax, double elev, double azim) const;

    // ---- batch report plots (plot_engine_batch.cpp) ----
    // Colour of every fitted curve and of the calibration line.
    static constexpr const char* _FIT_RED = "#e74c3c";
    // Colours of samples without one of their own; sample i takes colour i mod 10.
    static const std::vector<std::string>& _BATCH_PALETTE();
    // Legend entry shared by all fitted curves of an overlay.
    static constexpr const char* FIT_LEGEND_LABEL = "Ajuste teórico";

    // Every sample's curve (never red, thicker than the fits) and, above them, its fit in red.
    // Gives each sample the colour it was drawn in. One legend entry per sample and one for the
    // fits. markevery absent: every max(1, n div 25)-th point when a marker is chosen.
    fig::Axes& plot_batch_overlay(fig::Axes& ax, std::vector<SampleResult>& samples, bool show_fit = true,
                                  double lw = 2.6, const std::string& marker = "",
                                  std::optional<int> markevery = std::nullopt, double fit_lw = 1.7) const;
    // The values (with error bars when the record has them), the line below them, category ticks,
    // and the equation with R² in a box at the upper left. color absent: _FIT_RED.
    fig::Axes& plot_calibration(fig::Axes& ax, const Calibration& calib,
                                const std::optional<std::string>& color = std::nullopt,
                                const std::string& point_color = "#2c3e50", bool show_equation = true,
                                const std::string& ylabel = "Parâmetro", const std::string& marker = "s",
                                double markersize = 8) const;
    // The headers over the rows on a frameless axes: header row dark with bold light text, body
    // rows alternating, first column bold, optional bold title above.
    std::shared_ptr<fig::Table> plot_table(fig::Axes& ax, const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows,
                                           const std::optional<std::string>& title = std::nullopt,
                                           const std::string& header_color = "#1a2a3a",
                                           const std::string& header_text = "white",
                                           const std::vector<std::string>& row_colors = {"#ffffff", "#eef3f7"},
                                           double fontsize = 11, const std::string& title_color = "#1a2a3a") const;
    // The stacked traces with their labels at their right ends; no y ticks.
    fig::Axes& plot_spectra_stack(fig::Axes& ax, const std::vector<StackedTrace>& stacked, double lw = 1.3,
                                  bool show_offset_label = true) const;

private:
    // The note text of `params`, followed on a new line by `remark` when that is not empty.
    void draw_note(fig::Axes& ax, const ParameterSet& params, const std::string& remark) const;

    // The shared first steps of the grid routines: checks the colour map (and, when `min_res` > 0,
    // the resolution), samples the expression on the res x res grid and finds its finite range.
    // A grid without any finite value draws the note box with its remark and gives nullopt.
    struct ScalarField;
    std::optional<ScalarField> sample_scalar_field(fig::Axes& ax, const std::string& expression, double xmin,
                                                   double xmax, double ymin, double ymax, int res,
                                                   const ParameterSet& params, const std::string& cmap_name,
                                                   int min_res) const;
};

// Sampling and scaling steps shared by the plot routines (exposed for tests).
namespace plot_support {

// Runs a drawing step; a refusal of the plotting library (a colour it cannot draw…) reaches the
// user as the program's own error, with the library's message as it stands.
template <class Draw>
auto translated(Draw&& draw) {
    try {
        return draw();
    } catch (const fig::FigureError& e) {
        throw Error(e.what());
    }
}

// The expressions of an expression field: split at every ";", trimmed, empty pieces dropped.
std::vector<std::string> split_expressions(std::string_view field);

// Note-box remark of a drawing whose grid has no finite value.
inline constexpr const char* NO_FINITE_VALUES = "Nenhum valor finito para desenhar";

// `n` equally spaced values from a to b, both included (one value a when n is 1, none below 1).
Array linspace(double a, double b, int n);

// The res x res sampling grid: row i holds y value i, column j holds x value j.
struct SampleGrid {
    Array x, y;
    Grid X, Y;
};
SampleGrid sample_grid(double xmin, double xmax, double ymin, double ymax, int res);

// Smallest and largest finite value; lo > hi (+inf, -inf) when there is none.
struct FiniteRange {
    double lo;
    double hi;
    bool empty() const { return !(lo <= hi); }
};
FiniteRange finite_range(std::span<const double> values);

// Limits of a colour scale over a finite range: the range itself, or a unit-wide one centred on the
// value when the range is flat. Needs a range that is not empty.
std::pair<double, double> scale_limits(const FiniteRange& range);

// The values with every ±inf replaced by NaN, so that drawings leave them out.
std::vector<double> finite_or_nan(std::span<const double> values);

// Index of the value nearest `target` (the first one on a tie); 0 for an empty list.
std::size_t nearest_index(std::span<const double> values, double target);

// Contour levels over the colour-scale limits of a finite range: `n` requested levels, the line
// levels strictly inside the range, or the band boundaries covering it.
std::vector<double> line_levels(const FiniteRange& range, int n);
std::vector<double> band_levels(const FiniteRange& range, int n);

// Arrows of a vector field that show direction only: (u, v) / s with s = |(u, v)|, where s = 0
// counts as 1 (a point without length and colour value 1). Where u or v is not finite, the
// direction and the colour value are NaN, so that the arrow is left out.
struct DirectionField {
    std::vector<double> u, v, speed;
};
DirectionField unit_directions(std::span<const double> u, std::span<const double> v);

}  // namespace plot_support

struct PlotEngine::ScalarField {
    plot_support::SampleGrid grid;
    Grid z;
    plot_support::FiniteRange range;
};

namespace plot_support {

// |(u, v)| at every point (NaN where either is not finite).
std::vector<double> speeds(std::span<const double> u, std::span<const double> v);

// Height of the floor map below a surface whose colour scale runs from lo to hi.
inline double floor_offset(double lo, double hi) { return lo - 0.2 * (hi - lo); }

// Where the hand-drawn floor axes of the "Estética Wigner" style end: 1.25·vmax for vmax > 0,
// 0.8·vmax otherwise.
double wigner_extent(double vmax);

}  // namespace plot_support

}  // namespace kovra
