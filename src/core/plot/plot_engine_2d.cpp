// Curve routines: 2D graphs y(x), polar curves R(θ) and parametric curves (x(t), y(t)).
#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "core/error.h"
#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/figure_error.h"
#include "figure/lines.h"
#include "figure/polar/polar_axes.h"

namespace kovra {

namespace {

// Colour i of the palette. A colour text the user typed is checked when its curve is drawn, so a
// bad one is reported in the program's words, and the curves drawn before it stay.
const std::string& palette_color(const std::vector<std::string>& palette, std::size_t i) {
    const std::string& c = palette[i % palette.size()];
    if (!fig::to_color(c)) throw Error(fmt::format("Cor inválida: '{}'", c));
    return c;
}

// Index of the first new curve's colour. Drawn over earlier curves (an overlay), the palette
// continues after them; custom colours are the user's list for this drawing and start afresh.
std::size_t first_color(const fig::Axes& ax, const std::vector<std::string>& custom_colors) {
    return custom_colors.empty() ? ax.lines().size() : 0;
}

using plot_support::translated;

}  // namespace

void PlotEngine::plot_multiple_2d(fig::Axes& ax, const std::vector<std::string>& expressions, double xmin,
                                  double xmax, int res, const ParameterSet& params, double lw,
                                  const std::vector<std::string>& custom_colors) const {
    const std::vector<std::string>& palette = custom_colors.empty() ? PALETTE_2D() : custom_colors;
    const std::size_t first = first_color(ax, custom_colors);
    const Array x = plot_support::linspace(xmin, xmax, res);
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        const Function1D f = parser.build_1d_function(expressions[i], params);
        Array y = parser.safe_evaluate_1d(f, x);
        fig::LineOptions options;
        options.color = palette_color(palette, first + i);
        options.linewidth = lw;
        options.label = expressions[i];
        translated([&] { ax.plot(x, std::move(y), options); });
    }
    _draw_textbox(ax, params);
}

void PlotEngine::plot_parametric(fig::Axes& ax, const std::string& expr_x, const std::string& expr_y, double tmin,
                                 double tmax, int res, const ParameterSet& params) const {
    const Function1D fx = parser.build_1d_function(expr_x, params);
    const Function1D fy = parser.build_1d_function(expr_y, params);
    const Array t = plot_support::linspace(tmin, tmax, res);
    Array x = parser.safe_evaluate_1d(fx, t);
    Array y = parser.safe_evaluate_1d(fy, t);
    fig::LineOptions options;  // no colour: the axes' next automatic one; no label: not in the legend
    options.linewidth = 2.0;
    translated([&] { ax.plot(std::move(x), std::move(y), options); });
    _draw_textbox(ax, params);
}

void PlotEngine::plot_polar(fig::PolarAxes& ax, const std::vector<std::string>& expressions, double tmin,
                            double tmax, int res, const ParameterSet& params, double lw,
                            const std::vector<std::string>& custom_colors, bool degrees, bool close_curve) const {
    static const std::vector<std::string> CARDIOID{"1+cos(x)"};
    const std::vector<std::string>& exprs = expressions.empty() ? CARDIOID : expressions;
    const std::vector<std::string>& palette = custom_colors.empty() ? PALETTE_POLAR() : custom_colors;
    const std::size_t first = first_color(ax, custom_colors);

    double theta0 = tmin, theta1 = tmax;
    if (degrees) {
        theta0 = tmin * std::numbers::pi / 180.0;
        theta1 = tmax * std::numbers::pi / 180.0;
        ax.set_thetagrids({0, 45, 90, 135, 180, 225, 270, 315});
    }
    const Array theta = plot_support::linspace(theta0, theta1, res);
    const bool full_turn = std::abs(theta1 - theta0 - 2.0 * std::numbers::pi) < 1e-6;

    for (std::size_t i = 0; i < exprs.size(); ++i) {
        const Function1D f = parser.build_1d_function(exprs[i], params);
        Array r = parser.safe_evaluate_1d(f, theta);
        Array t = theta;
        if (close_curve && full_turn && !t.empty()) {
            t.push_back(t.front());
            r.push_back(r.front());
        }
        fig::LineOptions options;
        options.color = palette_color(palette, first + i);
        options.linewidth = lw;
        options.label = exprs[i];
        translated([&] { ax.plot(std::move(t), std::move(r), options); });
    }
    _draw_textbox(ax, params);
}

void PlotEngine::plot_polar(fig::PolarAxes& ax, const std::string& expressions, double tmin, double tmax, int res,
                            const ParameterSet& params, double lw, const std::vector<std::string>& custom_colors,
                            bool degrees, bool close_curve) const {
    plot_polar(ax, plot_support::split_expressions(expressions), tmin, tmax, res, params, lw, custom_colors, degrees,
               close_curve);
}

}  // namespace kovra
