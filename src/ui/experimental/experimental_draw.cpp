// The experimental environment's drawing: reading a data file into the engine, and drawing the
// chosen columns through clipping, normalisation, baseline, smoothing, fit, derivative and
// cumulative integral, then the labels, the style and the annotations.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/analysis/fitting.h"
#include "core/analysis/thermal_lens.h"
#include "core/data/data_file.h"
#include "core/error.h"
#include "core/numerics/text_format.h"
#include "core/plot/plot_engine.h"
#include "figure/figure.h"
#include "figure/text.h"
#include "ui/dialogs.h"
#include "ui/experimental/data_curve.h"
#include "ui/experimental/experimental_tables.h"
#include "ui/experimental/result_box.h"
#include "ui/long_work.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"

namespace kovra {

using plot_ui_support::trim;

namespace {

constexpr const char* FIT_COLOR = "#e74c3c";
// Points at which a fitted model is drawn, so its curve looks smooth even over sparse data.
constexpr int FIT_SAMPLES = 2000;

double nan() { return std::numeric_limits<double>::quiet_NaN(); }

// Largest and smallest value; NaN as soon as one value is NaN (as NumPy's max and min).
double nan_max(const Array& v) {
    // Starts below every number, so an empty array would give minus infinity; draw_experimental
    // rejects empty data before it gets here.
    double m = -std::numeric_limits<double>::infinity();
    for (double d : v) {
        // Needs its own test, because std::max(m, NaN) returns m and would silently skip the NaN.
        if (std::isnan(d)) return nan();
        m = std::max(m, d);
    }
    return m;
}
double nan_min(const Array& v) {
    double m = std::numeric_limits<double>::infinity();
    for (double d : v) {
        if (std::isnan(d)) return nan();
        m = std::min(m, d);
    }
    return m;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Normalisation by the leading words of the menu text; a guard that fails (NaN included) leaves y.
void normalise(const ExperimentalEngine& engine, const Array& x, Array& y, const std::string& kind) {
    // The first matching word decides; a text that matches none, such as "Nenhuma", leaves y
    // unchanged.
    if (contains(kind, "Pico")) {
        Array a(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) a[i] = std::abs(y[i]);
        // The peak is the largest magnitude, so signs are kept: {-4, 2} becomes {-1, 0.5}.
        const double peak = nan_max(a);
        if (peak > 0) for (double& v : y) v /= peak;
    } else if (contains(kind, "Área") || contains(kind, "Area")) {
        const double area = engine.calculate_integral(x, y);
        // Divides by the signed area, which makes the integral 1; a negative area therefore flips
        // the curve. An area of practically zero is left alone.
        if (std::abs(area) > 1e-30) for (double& v : y) v /= area;
    } else if (contains(kind, "Min-Max")) {
        const double lo = nan_min(y), span = nan_max(y) - lo;
        // Maps the smallest value to 0 and the largest to 1: {2, 4, 6} becomes {0, 0.5, 1}. A
        // constant curve has span 0 and stays as it is.
        if (span > 0) for (double& v : y) v = (v - lo) / span;
    } else if (contains(kind, "Z-Score")) {
        double mean = 0;
        for (double v : y) mean += v;
        mean /= double(y.size());
        double var = 0;
        for (double v : y) var += (v - mean) * (v - mean);
        // Population deviation, divided by n and not n - 1: {1, 3} has mean 2 and sigma 1 and
        // becomes {-1, 1}.
        const double sigma = std::sqrt(var / double(y.size()));
        if (sigma > 0) for (double& v : y) v = (v - mean) / sigma;
    }
}

// Cumulative trapezoidal integral from 0 at the first point, one value per point.
Array cumulative_trapezoid(const Array& x, const Array& y) {
    Array out(y.size(), 0.0);
    // For x = {0, 1, 3} and y = {2, 4, 4} the result is {0, 3, 11}: 1 · 6 / 2, then 2 · 8 / 2
    // added. Steps where x decreases count negatively.
    for (std::size_t i = 1; i < y.size(); ++i) out[i] = out[i - 1] + (x[i] - x[i - 1]) * (y[i] + y[i - 1]) / 2.0;
    return out;
}

// For optional values: blank means "not given", while text that is not a finite number throws an
// error naming the field, so that a typing slip is not taken for a blank.
std::optional<double> number_or_none(const Entry* entry, const char* what) {
    const std::string t = entry ? trim(entry->text().toStdString()) : std::string();
    if (t.empty()) return std::nullopt;
    const auto v = parse_finite(t);
    if (!v) throw Error(std::string("Valor inválido para ") + what + ": \"" + t + "\".");
    return v;
}

// For values with a default: blank and unreadable text both give the fallback, without an error.
double number_or(const Entry* entry, double fallback) {
    const std::string t = entry ? trim(entry->text().toStdString()) : std::string();
    return parse_finite(t).value_or(fallback);
}


}  // namespace

// Reads the controls without changing them; a missing panel or control is replaced by a default.
fig::LineOptions data_curve_options(const SidebarUI* s, double linewidth) {
    fig::LineOptions data;
    data.linewidth = linewidth;
    data.linestyle = line_style_code(s ? text(s->exp_line_style, std::string(LINE_STYLES[0].first)) : "");
    data.marker = marker_code(s ? text(s->exp_marker, "Nenhum") : "Nenhum");
    // Without this, a curve with neither line nor marker would be invisible.
    if (data.linestyle.empty() && data.marker.empty()) data.marker = "o";
    data.markersize = value(s ? s->exp_marker_size : nullptr, 6.0);
    data.label = s && s->legend_label ? s->legend_label->text().toStdString() : "Dados";
    data.color = PlotEngine::_safe_data_color(s && s->exp_color_entry ? trim(s->exp_color_entry->text().toStdString())
                                                                       : std::string());
    data.picker = 8.0;
    data.zorder = 3.0;
    return data;
}

void PlotUI::import_file() {
    const auto path = dialogs().open_file("Abrir arquivo de dados", plot_ui_support::data_file_types());
    if (!path) return;
    _open_data_file(*path);
}

// Shared by the file button and by dropped files. The engine's table, _exp_file and the column
// menus change only after a successful read, so a failed or cancelled one keeps the previous file
// in use.
void PlotUI::_open_data_file(const std::string& path) {
    std::vector<std::string> columns;
    try {
        // Read off the interface thread; the table replaces the engine's only once read whole.
        auto table = LongWork::run(dialogs(), "Abrir arquivo de dados", "Lendo o arquivo…",
                                   [path] { return read_data_file(path); });
        if (!table) return;
        if (table->names.empty()) throw Error("Falha na Extração de Dados: o arquivo não tem colunas.");
        // Copied before the table is moved into the engine; the menus are filled from this list.
        columns = table->names;
        exp_engine.df = std::move(*table);
    } catch (const std::exception& e) {
        dialogs().error("Erro ao abrir arquivo", e.what());
        return;
    }
    _exp_file = path;
    SidebarUI* s = sidebar();
    if (!s) return;
    QStringList names;
    for (const auto& c : columns) names << QString::fromStdString(c);
    for (QComboBox* box : {s->col_x_selector, s->col_y_selector}) {
        if (!box) continue;
        box->clear();
        box->addItems(names);
    }
    if (s->col_x_selector) s->col_x_selector->setCurrentIndex(0);
    // Proposes the first two columns as X and Y; a file with a single column uses it for both.
    if (s->col_y_selector) s->col_y_selector->setCurrentIndex(names.size() > 1 ? 1 : 0);
    if (s->file_label) s->file_label->setText(QFileInfo(QString::fromStdString(path)).fileName());
}

// Each step works on the result of the one before, so the fit, the derivative and the integral all
// see the clipped, normalised, corrected and smoothed data. Everything that can be cancelled runs
// before the figure is touched. Errors thrown outside the inner try blocks go to the caller.
void PlotUI::draw_experimental() {
    SidebarUI* s = sidebar();
    const bool overlay = s && checked(s->overlay_mode);
    // Cleared only once the fit is done: a cancelled fit leaves the figure as it was.
    const auto start_figure = [&] {
        if (!overlay) figure->clear();
    };
    if (_exp_file.empty()) {
        start_figure();
        dialogs().warning("Aviso", "Carregue um arquivo de dados primeiro.");
        return;
    }
    const std::string col_x = s ? text(s->col_x_selector) : std::string();
    const std::string col_y = s ? text(s->col_y_selector) : std::string();
    // "--" is the menu's entry for no column chosen.
    if (col_x.empty() || col_y.empty() || col_x == "--") {
        start_figure();
        dialogs().warning("Aviso", "Selecione as colunas X e Y.");
        return;
    }

    auto [x, y] = exp_engine.get_data_xy(col_x, col_y);

    // Clipping, both bounds included; a bound that is not a number clips nothing.
    if (s && checked(s->apply_limits_exp)) {
        const auto lo = plot_ui_support::finite_entry(s->xmin);
        const auto hi = plot_ui_support::finite_entry(s->xmax);
        // Both bounds are needed; one alone does not clip. With 1 and 3, x = {0, 1, 2, 3, 4} keeps
        // {1, 2, 3}. A NaN in x fails both comparisons and is dropped.
        if (lo && hi) {
            Array cx, cy;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (x[i] >= *lo && x[i] <= *hi) {
                    cx.push_back(x[i]);
                    cy.push_back(y[i]);
                }
            x = std::move(cx);
            y = std::move(cy);
        }
    }
    // Also reached when the lower bound lies above the upper one. The steps below rely on at least
    // one point: the Z-score divides by the count, and the fit curves read x.front() and x.back().
    if (x.empty()) throw Error("Nenhum ponto de dados no intervalo X escolhido.");

    // Comes before the baseline and the smoothing, so these work on the normalised scale and may
    // move the peak or the area away from 1 again.
    normalise(exp_engine, x, y, s ? text(s->norm_type, "Nenhuma") : "Nenhuma");

    if (s && checked(s->apply_baseline)) {
        // Thrown outside the try below, so this error reaches the caller instead of being
        // swallowed.
        if (x.size() < 3) throw Error("A correção de baseline requer ao menos 3 pontos.");
        try {
            const std::string lam_text = s->baseline_lambda ? trim(s->baseline_lambda->text().toStdString()) : "";
            // Used when the lambda entry is blank or missing. Unreadable text throws instead, and
            // the catch below then skips the correction.
            double lam = 100000.0;
            if (!lam_text.empty()) {
                const auto parsed = parse_double(lam_text);
                if (!parsed) throw Error("lambda");
                lam = *parsed;
            }
            y = exp_engine.correct_baseline(x, y, text(s->baseline_method), lam);
        } catch (const std::exception&) {
            // A baseline that cannot be made leaves the data as they are.
        }
    }

    // The window is cut to a whole number, so 11.9 smooths as 11.
    if (s && checked(s->apply_smooth)) y = exp_engine.smooth_data(y, std::trunc(value(s->smooth_window, 11)));

    const std::string fit_type = s ? text(s->fit_type, "Nenhum") : "Nenhum";
    const bool dark = s && checked(s->dark_mode);

    // The fit runs off the interface thread on copies of the data; it is drawn below.
    std::optional<TLFitResult> shen;
    std::string shen_error;
    FitResult model;
    if (fit_type == "Lente Térmica (Shen Completo)") {
        const double m = number_or(s ? s->batch_geo_m : nullptr, 1.0);
        const double V = number_or(s ? s->batch_geo_V : nullptr, 1.5);
        // Bad text in M or in the beam radius throws here, before the fit starts and before the
        // figure is cleared; a blank passes on as no value.
        const auto M = number_or_none(s ? s->batch_geo_M : nullptr, "M");
        const auto radius = number_or_none(s ? s->batch_beam_radius : nullptr, "o raio do feixe");
        try {
            // Written as x = x because x and y are structured bindings, which a lambda cannot
            // capture by plain name before C++20.
            auto fit = LongWork::run(dialogs(), "Ajuste Shen", "Ajustando o modelo de Shen completo…",
                                     [x = x, y = y, m, M, V, radius] { return fit_shen_full(x, y, m, M, V, radius); });
            // Cancelled: returning here keeps both the figure and _last_fit from the previous
            // drawing.
            if (!fit) return;
            shen = std::move(*fit);
        } catch (const std::exception& e) {
            // Kept for later instead of stopping, so the data curve is still drawn when the Shen
            // fit fails. An exception from the other fits below goes to the caller, with the
            // figure untouched.
            shen_error = e.what();
        }
    } else if (!is_fit_separator(fit_type)) {
        auto fit = LongWork::run(dialogs(), "Ajuste", "Ajustando o modelo…",
                                 [x = x, y = y, fit_type] { return apply_fit(x, y, fit_type); });
        if (!fit) return;
        model = std::move(*fit);
    }

    start_figure();
    // An overlay adds to the last axes if there are any; otherwise the curve gets a new panel.
    std::shared_ptr<fig::Axes> ax = overlay && figure_has_axes() ? figure->last_axes() : figure->add_subplot(1, 1, 1);

    const fig::LineOptions data = data_curve_options(
        s, value(s ? s->linewidth_slider : nullptr, 2.0) + (contains(fit_type, "Lente Térmica") ? 1.2 : 0.0));
    ax->plot(x, y, data);

    // Forgets the fit of an earlier drawing, so that without a new successful fit no old result
    // stays behind.
    _last_fit.reset();
    fig::LineOptions fit_line;
    fit_line.color = FIT_COLOR;
    fit_line.linewidth = 2.0;
    // Above the data curve, which is drawn at 3.
    fit_line.zorder = 6.0;
    if (!shen_error.empty()) dialogs().error("Erro no ajuste Shen", shen_error);
    // At most one of shen and model is filled, as they come from opposite branches above.
    if (shen) {
        const Array xf = plot_support::linspace(x.front(), x.back(), FIT_SAMPLES);
        fit_line.linestyle = "-";
        // The legend carries R² to four decimals; the box below shows the fit's own result text.
        fit_line.label = "Shen (R²=" + fmt_f(shen->r2, 4) + ")";
        ax->plot(xf, shen->model(xf, shen->params), fit_line);
        result_box(*ax, shen->eq, 8.5, 0.9, "#2980b9", dark);
        _last_fit = summarize_shen_full(*shen);
    }
    if (!model.empty()) {
        const Array xf = plot_support::linspace(x.front(), x.back(), FIT_SAMPLES);
        fit_line.linestyle = "--";
        fit_line.label = "Fit: " + model.name;
        ax->plot(xf, model.model(xf, model.params), fit_line);
        result_box(*ax, ExperimentalEngine::format_result(model.name, model.params, model.r2), 9, 0.88, "gray", dark);
        _last_fit = summarize_fit(model);
    }

    // Taken from the processed data, so smoothing also calms the derivative.
    if (s && checked(s->show_derivative)) {
        auto [dx, dy] = exp_engine.calculate_derivative(x, y);
        fig::LineOptions d;
        d.color = "purple";
        d.linestyle = ":";
        d.linewidth = 1.5;
        d.label = "d/dx";
        ax->plot(std::move(dx), std::move(dy), d);
    }
    if (s && checked(s->show_integral)) {
        fig::LineOptions d;
        d.color = "green";
        d.linestyle = "-.";
        d.linewidth = 1.5;
        d.label = "∫y dx";
        // A running integral drawn on the same axes: it starts at 0 and ends at the total area of
        // the processed curve.
        ax->plot(x, cumulative_trapezoid(x, y), d);
    }

    // Labels come before the style so that the style covers them too; the annotations go on last,
    // over the finished axes.
    _apply_labels(*ax, s);
    apply_style(*ax, s);
    _render_annotations(ax);
}

}  // namespace kovra
