// Shared pieces of the plot routines: palettes, the note box, the red guard for measured data,
// and the sampling and scaling steps every routine uses.
#include "core/plot/plot_engine.h"

#include <QColor>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/expression/expression_field.h"
#include "figure/axes.h"
#include "figure/scales/colormaps.h"
#include "figure/scales/colors.h"
#include "figure/text.h"
#include "figure/scales/ticker.h"

namespace kovra {

// Built on the first call and kept until exit, so the returned reference stays valid.
// plot_multiple_2d indexes it modulo its size: with 20 entries, curve 20 takes the colour of curve
// 0 again.
const std::vector<std::string>& PlotEngine::PALETTE_2D() {
    static const std::vector<std::string> colors{
        "#2980b9", "#e74c3c", "#27ae60", "#e67e22", "#8e44ad", "#16a085", "#d35400", "#2c3e50", "#c0392b", "#1abc9c",
        "#f39c12", "#7f8c8d", "#3498db", "#e91e63", "#009688", "#ff5722", "#795548", "#9c27b0", "#4caf50", "#607d8b"};
    return colors;
}

const std::vector<std::string>& PlotEngine::PALETTE_POLAR() {
    static const std::vector<std::string> colors{"#2980b9", "#e74c3c", "#27ae60", "#e67e22", "#8e44ad",
                                                 "#16a085", "#d35400", "#2c3e50", "#c0392b", "#1abc9c"};
    return colors;
}

const std::vector<std::string>& PlotEngine::CUT_COLORS() {
    static const std::vector<std::string> colors{"#c0392b", "#2c3e50", "#8e44ad", "#27ae60", "#e67e22"};
    return colors;
}

void PlotEngine::_draw_textbox(fig::Axes& ax, const ParameterSet& params) const { draw_note(ax, params, {}); }

// On nullopt the note box has already been drawn, text of params included, so a caller that draws
// it again would stack two boxes.
std::optional<PlotEngine::ScalarField> PlotEngine::sample_scalar_field(
    fig::Axes& ax, const std::string& expression, double xmin, double xmax, double ymin, double ymax, int res,
    const ParameterSet& params, const std::string& cmap_name, int min_res) const {
    if (res < min_res) throw Error(fmt::format("Resolução insuficiente: {} (mínimo {})", res, min_res));
    ScalarField field;
    field.grid = plot_support::sample_grid(xmin, xmax, ymin, ymax, res);
    // Evaluation faults come first, as the user's expression is the likelier culprit.
    field.z = parser.safe_evaluate_2d(parser.build_2d_function(expression, params), field.grid.X, field.grid.Y);
    if (!fig::Colormap::find(cmap_name)) throw Error(fmt::format("Mapa de cores desconhecido: '{}'", cmap_name));
    field.range = plot_support::finite_range(field.z.data);
    if (field.range.empty()) {
        draw_note(ax, params, plot_support::NO_FINITE_VALUES);
        return std::nullopt;
    }
    return field;
}

// The remark goes on its own line below the text of params; either one alone is drawn without a
// line break, and with both empty no box appears.
void PlotEngine::draw_note(fig::Axes& ax, const ParameterSet& params, const std::string& remark) const {
    std::string note = params.text_box();
    if (!remark.empty()) note = note.empty() ? remark : note + "\n" + remark;
    if (note.empty()) return;

    fig::TextBox box;
    box.shape = fig::BoxShape::Round;
    box.pad_points = 6.0;
    // Alpha is 0.8 * 255 = 204, so what lies under the box still shows through faintly.
    box.facecolor = QColor(255, 255, 255, static_cast<int>(std::lround(0.8 * 255)));
    box.edgecolor = QColor(128, 128, 128);  // "gray"

    fig::TextOptions options;
    options.coords = fig::Coords::AxesFraction;  // on a 3D axes too: the flat area of the axes
    options.fontsize = 12.0;
    options.ha = "right";
    options.va = "bottom";
    options.zorder = 10.0;
    options.bbox = box;
    // The anchor is the lower right corner of the text, so longer notes grow left and up into the
    // axes.
    ax.text(0.98, 0.02, std::move(note), options);
}

std::string PlotEngine::_safe_data_color(std::string_view color, std::string_view fallback) {
    if (color.empty()) return {};
    const std::optional<QColor> rgb = fig::to_color(color);
    // All three channels have to match: #e74c3c has red 0.91, green 0.30 and blue 0.24 and is
    // replaced, while the orange #e67e22 has green 0.49 and is kept.
    if (rgb && rgb->redF() > 0.6 && rgb->greenF() < 0.35 && rgb->blueF() < 0.35) return std::string(fallback);
    return std::string(color);
}

namespace plot_support {

std::vector<std::string> split_expressions(std::string_view field) { return texts_of(locate_expressions(field)); }

Array linspace(double a, double b, int n) {
    if (n < 1) return {};
    Array values(static_cast<std::size_t>(n));
    // Handled apart because the step below divides by n - 1.
    if (n == 1) {
        values[0] = a;
        return values;
    }
    const double step = (b - a) / (n - 1);
    for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = a + i * step;
    values.back() = b;  // exact end, whatever the rounding of the steps
    return values;
}

SampleGrid sample_grid(double xmin, double xmax, double ymin, double ymax, int res) {
    SampleGrid g;
    g.x = linspace(xmin, xmax, res);
    g.y = linspace(ymin, ymax, res);
    // Taken from the samples, not from res: for res below 1 linspace is empty, and both grids are
    // then 0 x 0.
    const std::size_t n = g.x.size();
    g.X = Grid(n, n);
    g.Y = Grid(n, n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            g.X(i, j) = g.x[j];
            g.Y(i, j) = g.y[i];
        }
    return g;
}

// {NaN, 2, inf, 5} gives lo 2 and hi 5. With no finite value the starting +inf and -inf survive,
// which is what empty() detects.
FiniteRange finite_range(std::span<const double> values) {
    FiniteRange r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // Branch-free: v - v is 0 exactly for finite v (NaN for NaN and ±inf), so the loop vectorises.
    double lo = r.lo, hi = r.hi;
    for (const double v : values) {
        // Relies on IEEE arithmetic: under options such as -ffast-math a compiler may fold this
        // test to true, and NaN and infinities would no longer be filtered.
        const bool finite = (v - v) == 0.0;
        lo = finite && v < lo ? v : lo;
        hi = finite && v > hi ? v : hi;
    }
    r.lo = lo;
    r.hi = hi;
    return r;
}

// A flat range at 3 becomes 2.5 to 3.5, which gives the scale a width. An empty range would yield
// infinite limits, so test empty() before calling.
std::pair<double, double> scale_limits(const FiniteRange& range) {
    if (range.lo < range.hi) return {range.lo, range.hi};
    return {range.lo - 0.5, range.lo + 0.5};
}

std::vector<double> finite_or_nan(std::span<const double> values) {
    std::vector<double> out(values.begin(), values.end());
    for (double& v : out)
        if (std::isinf(v)) v = std::numeric_limits<double>::quiet_NaN();
    return out;
}

// A NaN value gives a NaN distance, which never compares less, so it is skipped; if no value
// qualifies the result is 0, the same as for an empty list.
std::size_t nearest_index(std::span<const double> values, double target) {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double d = std::abs(values[i] - target);
        if (d < best_distance) {  // strict: the first of equally near values wins
            best_distance = d;
            best = i;
        }
    }
    return best;
}

// Going through scale_limits means a constant field still asks for levels over a range with some
// width.
std::vector<double> line_levels(const FiniteRange& range, int n) {
    const auto [lo, hi] = scale_limits(range);
    return fig::contour_levels(lo, hi, n).lines;
}

std::vector<double> band_levels(const FiniteRange& range, int n) {
    const auto [lo, hi] = scale_limits(range);
    return fig::contour_levels(lo, hi, n).filled;
}

// Entries beyond the end of the shorter input are ignored. (3, 4) gives the direction (0.6, 0.8)
// and speed 5.
DirectionField unit_directions(std::span<const double> u, std::span<const double> v) {
    DirectionField d;
    const std::size_t n = std::min(u.size(), v.size());
    d.u.resize(n);
    d.v.resize(n);
    d.speed.resize(n);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(u[k]) || !std::isfinite(v[k])) {
            d.u[k] = d.v[k] = d.speed[k] = nan;
            continue;
        }
        double s = std::hypot(u[k], v[k]);
        // Avoids 0 / 0, which would turn a still point into NaN; the 1 is also what gets stored as
        // its speed.
        if (s == 0.0) s = 1.0;
        d.u[k] = u[k] / s;
        d.v[k] = v[k] / s;
        d.speed[k] = s;
    }
    return d;
}

// Differs from unit_directions at a still point: the speed stays 0 here instead of becoming 1.
std::vector<double> speeds(std::span<const double> u, std::span<const double> v) {
    const std::size_t n = std::min(u.size(), v.size());
    std::vector<double> s(n);
    for (std::size_t k = 0; k < n; ++k)
        s[k] = std::isfinite(u[k]) && std::isfinite(v[k]) ? std::hypot(u[k], v[k])
                                                          : std::numeric_limits<double>::quiet_NaN();
    return s;
}

// The result lies above vmax for either sign: 2 gives 2.5 and -2 gives -1.6, while 0 stays 0.
double wigner_extent(double vmax) { return vmax > 0.0 ? 1.25 * vmax : 0.8 * vmax; }

}  // namespace plot_support

}  // namespace kovra
