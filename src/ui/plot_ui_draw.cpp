// The main generate action and the theoretical drawing: reading the controls, choosing the
// axes, and sending each graph type to its plot routine.
#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>

#include "canvas/figure_canvas.h"
#include "core/error.h"
#include "core/expression/expression_field.h"
#include "core/numerics/text_format.h"
#include "figure/three_d/axes3d.h"
#include "figure/three_d/collections3d.h"
#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/polar/polar_axes.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra {

using namespace plot_ui_support;

namespace {

// Turns the state of the sidebar controls into a drawn figure. draw() picks one route per press:
// the mosaic(...) command, a mosaic layout, the theoretical drawing or the experimental one. The
// theoretical route reads its controls into plain values, obtains axes of the right kind and hands
// everything to _plot_one_panel, which chooses the engine routine by the graph type's text and
// also serves single mosaic panels. Errors travel as exceptions up to draw(), so the helpers throw
// instead of showing messages. Held axis scales have to be read before the figure is cleared and
// put back after the curves exist.
constexpr double DEFAULT_LO = -10.0, DEFAULT_HI = 10.0;

// Colours of the derivative lines, in order.
constexpr const char* DERIVATIVE_COLORS[] = {"#e74c3c", "#8e44ad", "#27ae60", "#e67e22", "#16a085", "#2980b9"};

// Both spellings, with and without the accent, count as the same type; the comparison is exact, so
// case and blanks matter.
bool is_3d_type(const std::string& t) { return t == "3D Superfície" || t == "3D Superficie"; }

// Just the text is lowered, so the prefix has to be passed in lower case: "Mosaic(2,2" matches
// "mosaic(".
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // std::tolower is undefined for negative values, which plain char can hold for the bytes
        // of accented letters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::tolower(c) != static_cast<unsigned char>(prefix[i])) return false;
    }
    return true;
}

// A control that the theoretical environment always offers; its absence fails the drawing.
template <class W>
W* required(W* widget, const char* name) {
    // Throwing lets draw_theoretical use the result without a null test; draw() shows the message
    // in its dialog.
    if (!widget) throw Error(std::string("Controle ausente no painel: ") + name);
    return widget;
}

// dY/dX: central differences inside, one-sided first differences at both ends.
Array finite_derivative(const Array& x, const Array& y) {
    // The shorter array sets the length, and fewer than two points give an empty result, which the
    // caller must skip. For x = 0, 1, 2 and y = 0, 1, 4 the result is 1, 2, 3: the ends use one
    // interval each, the middle spans both, (4 - 0) / 2.
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2) return {};
    Array d(n);
    d[0] = (y[1] - y[0]) / (x[1] - x[0]);
    d[n - 1] = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
    for (std::size_t i = 1; i + 1 < n; ++i) d[i] = (y[i + 1] - y[i - 1]) / (x[i + 1] - x[i - 1]);
    return d;
}

// The result may refer to the fallback itself. A literal fallback becomes a temporary that dies at
// the end of the calling expression, so use the result directly as an argument and don't keep it.
const std::string& nth_or(const std::vector<std::string>& v, std::size_t i, const std::string& fallback) {
    return i < v.size() ? v[i] : fallback;
}

// Log axes set on the toolbar are view state, like a zoom: a new drawing starts linear, unless the
// fixed axis window holds the view of the first axes.
struct AxisScales {
    fig::Scale x, y;
};

// Polar and 3D axes hold nothing. This has to run while the old axes still exist, so before the
// figure is cleared.
std::optional<AxisScales> held_scales(const fig::Figure& figure, const SidebarUI* s) {
    const auto first = figure.first_axes();
    if (!s || !checked(s->fix_axis_window) || !first || first->kind() != fig::AxesKind::Cartesian) return std::nullopt;
    return AxisScales{first->xscale(), first->yscale()};
}

// The kind is tested again because the new drawing may have another one: going from 2D to Polar
// drops the held scales.
void restore_scales(fig::Figure& figure, const std::optional<AxisScales>& held) {
    const auto first = figure.first_axes();
    if (!held || !first || first->kind() != fig::AxesKind::Cartesian) return;
    first->set_xscale(held->x);
    first->set_yscale(held->y);
}

}  // namespace

void PlotUI::draw() {
    SidebarUI* s = sidebar();
    const bool overlay = s && checked(s->overlay_mode);
    const bool theoretical = mode == "theoretical";

    if (theoretical && s && s->expression_entry) {
        const std::string field = s->expression_entry->text().toStdString();
        // Trimming and ignoring case affect this test alone. The command wins over the selected
        // graph type, but just in theoretical mode.
        if (starts_with_ci(trim(field), "mosaic(")) {
            // The untrimmed field: the command trims it, and counts fault positions in it.
            _draw_mosaic_from_expr(field);
            return;
        }
    }
    // A mosaic replaces the whole figure itself, once its settings have been checked.
    if (s && s->graph_type) {
        const std::string graph_t = s->graph_type->currentText().toStdString();
        // Both conditions are needed. An entry that begins with "Mosaico" but has no "×" goes on
        // to the normal drawing, where the theoretical route matches no branch for it.
        if (graph_t.rfind("Mosaico", 0) == 0 && graph_t.find("×") != std::string::npos) {
            draw_mosaic();
            return;
        }
    }
    // Taken before the clear on the next step, which would remove the axes the scales are read
    // from.
    const auto scales = held_scales(*figure, s);
    // The experimental drawing clears the figure itself, once its engine work is done.
    if (!overlay && theoretical) figure->clear();
    try {
        if (theoretical) draw_theoretical();
        else draw_experimental();
        // Follows the drawing because the scales belong on the newly made axes, and precedes the
        // canvas update so the picture shows them.
        restore_scales(*figure, scales);
        canvas->draw();
    } catch (const std::exception& e) {
        // The canvas keeps showing its last completed picture, through resizes too.
        canvas->hold_picture();
        dialogs().error("Erro na Plotagem", e.what());
    }
}

// Reads the controls before asking for axes, so a missing control or an unreadable parameter block
// throws before a new axes is added.
void PlotUI::draw_theoretical() {
    SidebarUI* s = required(sidebar(), "painel");

    const std::string graph_t = required(s->graph_type, "graph_type")->currentText().toStdString();
    const ParameterSet params = plot_engine.parser.parse_parameters(required(s->params_box, "params_box")->text());
    const std::string cmap = required(s->cmap_selector, "cmap_selector")->currentText().toStdString();
    const int res = static_cast<int>(required(s->resolution_slider, "resolution_slider")->value());
    const double lw = required(s->linewidth_slider, "linewidth_slider")->value();
    const bool overlay = checked(s->overlay_mode);

    const auto lo_x = finite_entry(required(s->xmin, "xmin"));
    const auto hi_x = finite_entry(required(s->xmax, "xmax"));
    const auto lo_y = finite_entry(required(s->ymin, "ymin"));
    const auto hi_y = finite_entry(required(s->ymax, "ymax"));
    // The window is taken as a whole: unless all four entries are finite numbers, both axes use
    // -10 to 10. With x from 0 to 5 and an empty ymin, the 0 and 5 are ignored as well.
    double xmin = DEFAULT_LO, xmax = DEFAULT_HI, ymin = DEFAULT_LO, ymax = DEFAULT_HI;
    if (lo_x && hi_x && lo_y && hi_y) {
        xmin = *lo_x;
        xmax = *hi_x;
        ymin = *lo_y;
        ymax = *hi_y;
    }

    const double alpha_s = required(s->alpha_slider, "alpha_slider")->value();
    // Controls read through value, text or checked may be missing, unlike those passed through
    // required.
    const double alpha_f = value(s->alpha_floor_slider, 0.85);
    const double azim = required(s->azim_slider, "azim_slider")->value();
    const double elev = required(s->elev_slider, "elev_slider")->value();
    const std::string style_3d = text(s->axis_3d_style, "Cubo Completo");

    // Empty pieces are dropped and the list closes up, so "red,,blue" yields two colours, with
    // blue second.
    std::vector<std::string> custom_colors;
    if (const std::string colors = trim(text(s->curve_colors_entry)); !colors.empty())
        for (const auto& piece : split(colors, ','))
            if (std::string c = trim(piece); !c.empty()) custom_colors.push_back(std::move(c));

    std::vector<CrossSection> cuts;
    // Cut positions are percentages of the y range. With y from -10 to 10, a position of 25 gives
    // -10 + 20 * 25 / 100 = -5.
    if (checked(s->show_cross_sections) && s->cross_section_count && s->cross_positions) {
        const int n = static_cast<int>(s->cross_section_count->value());
        const auto pieces = split(s->cross_positions->text().toStdString(), ',');
        // Stops at the smaller of the count and the number of pieces. The signed comparison keeps
        // a negative count from turning into a huge unsigned one.
        for (std::size_t i = 0; static_cast<long long>(i) < n && i < pieces.size(); ++i) {
            const auto p = parse_finite(trim(pieces[i]));
            // The first unreadable piece ends the list, so "25, abc, 75" gives one cut.
            if (!p) break;
            const double y = ymin + (ymax - ymin) * *p / 100.0;
            // The label drops the fraction while the cut keeps it: 33.7 is labelled 33%. Adding
            // 0.0 turns a negative zero, as from -0.4, into plain zero so that no "-0" is printed.
            cuts.push_back({y, 2.0, "Corte " + fmt_f(std::trunc(*p) + 0.0, 0) + "%"});
        }
    }

    const auto pieces = locate_expressions(required(s->expression_entry, "expression_entry")->text().toStdString());
    const std::vector<std::string> exprs = texts_of(pieces);
    const bool show_colorbar = checked(s->show_colorbar);
    const bool show_floor = checked(s->show_floor_map);
    const bool show_derivative = checked(s->show_derivative_theo);

    const auto ax = _get_or_create_ax(is_3d_type(graph_t), graph_t == "Polar", overlay);
    // A malformed expression is pointed out in the field's own positions.
    with_field_positions(pieces, [&] {
        _plot_one_panel(ax, graph_t, exprs, params, xmin, xmax, ymin, ymax, res, lw, cmap, alpha_s, alpha_f, azim,
                        elev, style_3d, custom_colors, cuts, show_colorbar, show_floor, show_derivative, false);
    });

    // Labels and style go to the figure's first axes, which in overlay mode may be an older one.
    if (const auto first = figure->first_axes()) {
        _apply_labels(*first, s);
        // Needs the curves in place, because the legend is built from the labelled items the axes
        // holds by now. It also recolours the figure's other axes, including a derivative twin.
        apply_style(*first, s);
        _render_annotations(first);
    }
}

// Overlay mode reuses the first axes if its kind fits the new graph. Otherwise a new axes goes
// into the same full-figure slot and the older one stays, so a polar graph can lie over a plain
// one.
std::shared_ptr<fig::Axes> PlotUI::_get_or_create_ax(bool needs_3d, bool needs_polar, bool overlay) {
    if (overlay && figure_has_axes()) {
        const auto existing = figure->first_axes();
        const bool polar = existing->kind() == fig::AxesKind::Polar;
        const bool three_d = existing->kind() == fig::AxesKind::ThreeD;
        if (needs_3d && three_d) return existing;
        if (needs_polar && polar) return existing;
        if (!needs_3d && !needs_polar && !polar && !three_d) return existing;
    }
    if (needs_3d) return figure->add_subplot_as<fig::Axes3D>(1, 1, 1);
    if (needs_polar) return figure->add_subplot_as<fig::PolarAxes>(1, 1, 1);
    return figure->add_subplot(1, 1, 1);
}

// The axes must already have the kind that graph_t needs; Polar and 3D check this and throw.
// Expressions missing from the list are replaced one by one with defaults.
void PlotUI::_plot_one_panel(const std::shared_ptr<fig::Axes>& ax, const std::string& graph_t,
                             const std::vector<std::string>& exprs, const ParameterSet& params, double xmin,
                             double xmax, double ymin, double ymax, int res, double lw, const std::string& cmap,
                             double alpha_s, double alpha_f, double azim, double elev, const std::string& style_3d,
                             const std::vector<std::string>& custom_colors,
                             const std::vector<CrossSection>& cross_secs, bool show_colorbar, bool show_floor,
                             bool show_derivative, bool mosaic_mode) {
    // Static strings outlive the references that nth_or returns to them.
    static const std::string DEFAULT_MAP = "sin(x)*cos(y)";
    static const std::string DEFAULT_U = "y", DEFAULT_V = "-x";
    const bool colorbar_wanted = show_colorbar && !mosaic_mode;

    if (graph_t == "2D" || graph_t == "Múltiplas Curvas 2D" || graph_t == "Multiplas Curvas 2D") {
        plot_engine.plot_multiple_2d(*ax, exprs, xmin, xmax, res, params, lw, custom_colors);
        // Every curve on the axes, earlier overlay curves too, can be picked for dragging.
        for (const auto& line : ax->lines()) line->set_picker(8.0);
        if (show_derivative && !mosaic_mode) _draw_derivative_axis(ax, exprs, params, xmin, xmax, res);
    } else if (graph_t == "Polar") {
        auto* polar = dynamic_cast<fig::PolarAxes*>(ax.get());
        if (!polar) throw Error("O gráfico Polar precisa de eixos polares.");
        const SidebarUI* s = sidebar();
        const bool degrees = s && checked(s->polar_degrees);
        double tmin = xmin, tmax = xmax;
        // An untouched -10 to 10 window is read as a full turn: 0 to 360 in degrees, 0 to 2π in
        // radians. Typing exactly that window has the same effect, while 0 to 5 is passed on
        // unchanged.
        if (std::abs(xmin - DEFAULT_LO) <= 1e-9 && std::abs(xmax - DEFAULT_HI) <= 1e-9) {
            tmin = 0.0;
            tmax = degrees ? 360.0 : 2.0 * std::numbers::pi;
        }
        plot_engine.plot_polar(*polar, exprs, tmin, tmax, res, params, lw, custom_colors, degrees);
    } else if (graph_t == "Paramétrico" || graph_t == "Parametrico") {
        // The x window serves as the range of the parameter. A lone first expression is paired
        // with the default sin(x).
        plot_engine.plot_parametric(*ax, nth_or(exprs, 0, "cos(x)"), nth_or(exprs, 1, "sin(x)"), xmin, xmax, res,
                                    params);
    } else if (graph_t == "Campo Vetorial") {
        // A tenth of the resolution, but at least 20: 500 gives 50, while 100 still gives 20.
        plot_engine.plot_vector_field(*ax, nth_or(exprs, 0, DEFAULT_U), nth_or(exprs, 1, DEFAULT_V), xmin, xmax,
                                      ymin, ymax, std::max(20, res / 10), params);
    } else if (graph_t == "Streamplot") {
        // A fifth of the resolution, but at least 30: 200 gives 40 and 100 gives 30.
        plot_engine.plot_streamplot(*ax, nth_or(exprs, 0, DEFAULT_U), nth_or(exprs, 1, DEFAULT_V), xmin, xmax, ymin,
                                    ymax, std::max(30, res / 5), params);
    } else if (graph_t == "Contour" || graph_t == "Mapa de Calor") {
        // The two types share one routine, and no colour bar is requested for them here whatever
        // the box says.
        plot_engine.plot_contour(*ax, nth_or(exprs, 0, DEFAULT_MAP), xmin, xmax, ymin, ymax, res, params, cmap);
    } else if (graph_t == "Contourf") {
        const auto bands =
            plot_engine.plot_contourf(*ax, nth_or(exprs, 0, DEFAULT_MAP), xmin, xmax, ymin, ymax, res, params, cmap);
        // An empty result has nothing to describe, so the bar is skipped.
        if (colorbar_wanted && bands) figure->colorbar(bands, ax);
    } else if (graph_t == "Imshow") {
        const auto image =
            plot_engine.plot_map_2d(*ax, nth_or(exprs, 0, DEFAULT_MAP), xmin, xmax, ymin, ymax, res, params, cmap);
        if (colorbar_wanted && image) figure->colorbar(image, ax);
    } else if (is_3d_type(graph_t)) {
        auto* ax3 = dynamic_cast<fig::Axes3D*>(ax.get());
        if (!ax3) throw Error("A superfície 3D precisa de eixos 3D.");
        const auto surface = plot_engine.plot_surface_3d_advanced(
            *ax3, nth_or(exprs, 0, "sin(sqrt(x**2+y**2))"), xmin, xmax, ymin, ymax, res, params, cmap, alpha_s,
            alpha_f, show_floor, cross_secs, style_3d);
        // Elevation comes before azimuth in this call, the reverse of this method's own parameter
        // order.
        plot_engine.rotate_3d(*ax3, elev, azim);
        if (colorbar_wanted && surface) {
            try {
                fig::ColorbarOptions half;
                half.shrink = 0.5;
                figure->colorbar(surface, ax, half);
            } catch (const std::exception&) {
                // A surface without a colour bar is still a complete drawing.
            }
        }
    }
    // Any other value (a mosaic entry, the separator row) draws nothing.
}

// Draws one dotted line per expression on a second y axis. An existing twin is reused so that
// repeated overlay drawings don't stack up twins.
void PlotUI::_draw_derivative_axis(const std::shared_ptr<fig::Axes>& ax, const std::vector<std::string>& exprs,
                                   const ParameterSet& params, double xmin, double xmax, int res) {
    // Only a twin sharing x with the axes qualifies: a polar or 3D overlay in the same slot keeps its curves.
    std::shared_ptr<fig::Axes> twin;
    for (const auto& other : figure->axes_in_same_slot(*ax)) {
        if (other.get() != ax.get() && other->kind() == fig::AxesKind::Cartesian && other->shares_x_with(*ax)) {
            twin = other;
            break;
        }
    }
    if (!twin) twin = figure->twinx(ax);

    const Array X = plot_support::linspace(xmin, xmax, res);
    // A reused twin loses its earlier lines, so it shows the derivatives of the current
    // expressions.
    for (const auto& line : twin->lines()) twin->remove(*line);
    for (std::size_t i = 0; i < exprs.size(); ++i) {
        const Function1D f = plot_engine.parser.build_1d_function(exprs[i], params);
        const Array Y = plot_engine.parser.safe_evaluate_1d(f, X);
        Array dY = finite_derivative(X, Y);
        // Happens when there are fewer than two points.
        if (dY.empty()) continue;
        fig::LineOptions style;
        // Colours follow the expression's index and wrap round: the seventh expression takes the
        // first colour again.
        style.color = DERIVATIVE_COLORS[i % std::size(DERIVATIVE_COLORS)];
        style.linestyle = ":";
        style.linewidth = 1.5;
        style.alpha = 0.75;
        twin->plot(X, std::move(dY), style);
    }
    fig::LabelStyle label = twin->ylabel_style();
    label.fontsize = 10;
    twin->set_ylabel("d/dx", label);
}

void PlotUI::_toggle_or_mosaic() {
    SidebarUI* s = sidebar();
    // The first press just opens the section. Without a sidebar the call goes on to draw_mosaic,
    // which shows the warning.
    if (s && !s->_mosaic_expanded) {
        s->_toggle_mosaic();  // opens the section; nothing is drawn
        return;
    }
    draw_mosaic();
}

}  // namespace kovra
