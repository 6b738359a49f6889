// Thermal-lens averaging: the list of files averaged point by point (their mean, its ±σ band and
// its fit), and the mean cycle of the loaded data file.
#include <QComboBox>
#include <QLabel>

#include <cmath>
#include <exception>
#include <numeric>
#include <optional>
#include <string>

#include "canvas/figure_canvas.h"
#include "core/error.h"
#include "core/numerics/text_format.h"
#include "figure/figure.h"
#include "ui/dialogs.h"
#include "ui/experimental/experimental_tables.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra {

using namespace plot_ui_support;

namespace {

// Fitted curves are sampled on their own even grid, so they look smooth even when the average has
// few points.
constexpr int FIT_POINTS = 3000;
constexpr const char* FIT_RED = "#e74c3c";

// A column field read as a position; a text that is not a whole number fails the averaging.
int column_field(const QComboBox* box, int fallback) {
    if (!box) return fallback;
    const std::string t = box->currentText().toStdString();
    const auto v = parse_int(t);
    if (!v) throw Error("Índice de coluna inválido: '" + t + "' não é um número inteiro.");
    return *v;
}

// The thermal-lens model a fit choice asks for, or nothing for the general fit path.
std::optional<std::string> robust_model_for(const std::string& fit_type) {
    if (fit_type == "Lente Térmica (Shen)") return fit_type;
    if (fit_type == "Nenhum" || fit_type == "Lente Térmica + Offset" || fit_type == "Ajuste Inteligente (IA)" ||
        fit_type == "Automático (Melhor Ajuste)")
        return std::string("Lente Térmica + Offset");
    return std::nullopt;
}

// Divides by n, not n - 1: for 1 and 3 the mean is 2, the squares sum to 2 and the result is 1. An
// empty array gives 0 instead of a division by zero.
double population_std(const Array& v) {
    if (v.empty()) return 0.0;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    double ss = 0.0;
    for (double x : v) ss += (x - mean) * (x - mean);
    return std::sqrt(ss / static_cast<double>(v.size()));
}

// Shades from mean - sd to mean + sd, so a mean of 5 with a deviation of 0.5 covers 4.5 to 5.5. sd
// must be at least as long as mean, which sets the loop's range.
void sigma_band(fig::Axes& ax, const Array& t, const Array& mean, const Array& sd, const char* color, double alpha,
                std::string label, double zorder) {
    Array lo(mean.size()), hi(mean.size());
    for (std::size_t i = 0; i < mean.size(); ++i) {
        lo[i] = mean[i] - sd[i];
        hi[i] = mean[i] + sd[i];
    }
    fig::PatchOptions band;
    band.facecolor = color;
    band.alpha = alpha;
    band.label = std::move(label);
    band.zorder = zorder;
    ax.fill_between(t, std::move(lo), std::move(hi), band);
}

// A result box at the upper left corner of the axes.
void result_box(fig::Axes& ax, const std::string& text, double fontsize, double linespacing, double alpha,
                const QColor& edge, double edge_width, double pad) {
    fig::TextBox box;
    box.shape = fig::BoxShape::Round;
    box.pad = pad;
    box.facecolor = Qt::white;
    box.edgecolor = edge;
    box.linewidth = edge_width;
    box.alpha = alpha;
    fig::TextOptions o;
    o.coords = fig::Coords::AxesFraction;
    o.ha = "left";
    o.va = "top";
    o.family = "DejaVu Sans Mono";
    o.fontsize = fontsize;
    o.linespacing = linespacing;
    o.bbox = box;
    // Above the curves and bands of this file, whose explicit orders go from 1 to 6.
    o.zorder = 10;
    ax.text(0.012, 0.985, text, o);
}

// A horizontal line across the full width of the axes, with its value given through the legend
// label.
void level_line(fig::Axes& ax, double y, const char* color, std::string label) {
    fig::LineOptions o;
    o.linestyle = ":";
    o.linewidth = 1.2;
    o.color = color;
    o.alpha = 0.8;
    o.label = std::move(label);
    ax.axhline(y, o);
}

// The robust fit of the mean with its tolerance band, the two levels and the result box. A
// failure leaves what was drawn before it and writes its message in the middle of the axes.
void draw_robust_fit(fig::Axes& ax, const ExperimentalEngine& engine, const Array& t, const Array& mean,
                     const std::string& model) {
    try {
        const TLFitResult fit = engine.fit_thermal_lens_robust(t, mean, model);
        // Needs a non-empty t, because front() and back() are read without a test; tl_plot_average
        // checks this before it calls either fit function.
        const Array xf = plot_support::linspace(t.front(), t.back(), FIT_POINTS);
        const Array yf = fit.model(xf, fit.params);

        fig::LineOptions line;
        line.color = FIT_RED;
        line.linewidth = 1.8;
        line.label = "Ajuste LT  (R²=" + fmt_f(fit.r2, 5) + ")";
        line.zorder = 6;
        ax.plot(xf, yf, line);

        // The half-width of the band is 0.5 % of the local value plus 0.5 % of the spread of the
        // whole mean curve. With a value of 2 and a spread of 0.4 that is 0.01 + 0.002 = 0.012, so
        // the band runs from 1.988 to 2.012. The second term keeps the band open where the curve
        // passes through zero.
        const double spread = 0.005 * population_std(mean);
        Array lo(yf.size()), hi(yf.size());
        for (std::size_t i = 0; i < yf.size(); ++i) {
            const double tol = 0.005 * std::abs(yf[i]) + spread;
            lo[i] = yf[i] - tol;
            hi[i] = yf[i] + tol;
        }
        fig::PatchOptions band;
        band.facecolor = FIT_RED;
        band.alpha = 0.12;
        // Just below the fit line at 6 and above the mean curve at 4.
        band.zorder = 5;
        ax.fill_between(xf, std::move(lo), std::move(hi), band);

        // Both levels come from the fit result, not from the first and last averaged samples.
        level_line(ax, fit.extra.I_0, "#27ae60", "I(0)  = " + fmt_e(fit.extra.I_0, 4));
        level_line(ax, fit.extra.I_inf, "#e67e22", "I(∞) = " + fmt_e(fit.extra.I_inf, 4));
        result_box(ax, engine.format_tl_result(fit.params, fit.r2, model, fit.extra), 8.5, 1.45, 0.92,
                   QColor("#2980b9"), 1.2, 0.55);
    } catch (const std::exception& e) {
        fig::TextOptions note;
        note.coords = fig::Coords::AxesFraction;
        note.ha = "center";
        note.va = "center";
        note.color = "red";
        note.fontsize = 9;
        ax.text(0.5, 0.5, std::string("Ajuste falhou:\n") + e.what(), note);
    }
}

// Any other model of the menu; a fit that fails or does not converge draws nothing.
void draw_general_fit(fig::Axes& ax, const ExperimentalEngine& engine, const Array& t, const Array& mean,
                      const std::string& fit_type) {
    try {
        const FitResult fit = engine.apply_fit(t, mean, fit_type);
        // Leaves before anything is drawn when there are no parameters to show or no function to
        // evaluate.
        if (fit.empty() || !fit.model) return;
        const Array xf = plot_support::linspace(t.front(), t.back(), FIT_POINTS);
        fig::LineOptions line;
        line.color = FIT_RED;
        line.linestyle = "--";
        line.linewidth = 2.5;
        line.label = "Fit: " + fit.name + "  R²=" + fmt_f(fit.r2, 4);
        line.zorder = 6;
        ax.plot(xf, fit.model(xf, fit.params), line);
        result_box(ax, ExperimentalEngine::format_result(fit.name, fit.params, fit.r2), 9, 1.2, 0.9,
                   QColor(128, 128, 128), 1.0, 0.5);
    } catch (const std::exception&) {
        // A general fit that fails is not reported.
    }
}

}  // namespace

void PlotUI::_tl_update_label() {
    SidebarUI* s = sidebar();
    if (!s || !s->tl_files_label) return;
    const std::size_t n = _tl_files.size();
    s->tl_files_label->setText(
        QString::fromStdString(std::to_string(n) + (n == 1 ? " arquivo carregado" : " arquivos carregados")));
}

void PlotUI::tl_add_file() {
    // A cancelled dialog returns no path and leaves the list unchanged.
    const auto path = dialogs().open_file("Adicionar arquivo de Lente Térmica", data_file_types());
    if (!path) return;
    // Only the path is stored; the files are handed to the engine when tl_plot_average runs. A
    // path chosen twice is listed and counted twice.
    _tl_files.push_back(*path);
    _tl_update_label();
}

void PlotUI::tl_clear_files() {
    // Empties the list only: the figure on screen and _last_average stay.
    _tl_files.clear();
    _tl_update_label();
}

// Averages first and asks for new axes afterwards, so an unreadable column field or a failed
// average leaves the current plot alone. The fit is then made on the mean curve, not on the single
// files.
void PlotUI::tl_plot_average() {
    if (_tl_files.empty()) {
        dialogs().warning("Aviso", "Adicione ao menos 1 arquivo TL.");
        return;
    }
    SidebarUI* s = sidebar();
    TLFilesAverage avg;
    try {
        const int col_x = column_field(s ? s->tl_col_x : nullptr, 0);
        const int col_y = column_field(s ? s->tl_col_y : nullptr, 1);
        avg = exp_engine.average_tl_files(_tl_files, col_x, col_y);
    } catch (const std::exception& e) {
        dialogs().error("Erro na Média TL", e.what());
        return;
    }
    // Shared with tl_plot_intra: whichever average ran last is the one kept here. It is set before
    // the drawing and does not include the fit.
    _last_average = AveragedCurve{avg.t, avg.mean, avg.std};
    const std::string n = std::to_string(avg.n);

    const auto ax = _new_view_axes();
    // One file has no spread to show, so the band needs at least two, even with the option on.
    if (checked(s ? s->tl_show_std : nullptr, true) && avg.n > 1)
        sigma_band(*ax, avg.t, avg.mean, avg.std, "#3498db", 0.2, "Incerteza ±σ  (n=" + n + ")", 2);

    fig::LineOptions mean;
    mean.color = "#2980b9";
    mean.linestyle = "-";
    mean.marker = "o";
    mean.markersize = 4.0;
    mean.linewidth = 3.2;
    mean.label = "Média  (n=" + n + ")";
    mean.zorder = 4;
    ax->plot(avg.t, avg.mean, mean);

    const std::string fit_type = text(s ? s->fit_type : nullptr, "Nenhum");
    if (!avg.t.empty()) {
        // The order of the two tests matters. "Nenhum" and the automatic choices are also in the
        // separator table, so testing is_fit_separator first would leave them without their robust
        // fit. What remains of that table are the menu's separator rows, which draw no fit.
        if (const auto model = robust_model_for(fit_type))
            draw_robust_fit(*ax, exp_engine, avg.t, avg.mean, *model);
        else if (!is_fit_separator(fit_type))
            draw_general_fit(*ax, exp_engine, avg.t, avg.mean, fit_type);
    }

    _apply_labels(*ax, s);
    fig::TitleStyle title = ax->title_style();
    title.fontsize = 12;
    title.pad = 10;
    ax->set_title("Lente Térmica — Média de " + n + " medição(ões)", title);
    apply_style(*ax, s);
    canvas->draw();
}

// Cuts one recording into cycles and averages those, where tl_plot_average works across files. It
// uses the X and Y columns of the Graph tab, not the column fields of the file list, and makes no
// fit.
void PlotUI::tl_plot_intra() {
    if (_exp_file.empty()) {
        dialogs().warning("Aviso", "Carregue um arquivo de dados primeiro (aba Gráfico).");
        return;
    }
    SidebarUI* s = sidebar();
    TLCycleAverage avg;
    // Lives outside the try block because the y label and the closing message need it too.
    bool normalize = true;
    try {
        const std::string cx = text(s ? s->col_x_selector : nullptr);
        const std::string cy = text(s ? s->col_y_selector : nullptr);
        if (cx.empty() || cy.empty()) throw Error("Selecione as colunas X e Y na aba Gráfico.");
        const auto [x, y] = exp_engine.get_data_xy(cx, cy);
        // A field without a whole number passes on an empty optional, that is, no requested count,
        // instead of raising an error as column_field does.
        const std::optional<int> n_cycles = parse_int(text(s ? s->tl_n_cycles : nullptr));
        normalize = checked(s ? s->tl_intra_normalize : nullptr, true);
        avg = exp_engine.average_tl_intra(x, y, n_cycles, normalize);
    } catch (const std::exception& e) {
        dialogs().error("Erro na Média TL Intra-Arquivo", e.what());
        return;
    }
    _last_average = AveragedCurve{avg.t, avg.mean, avg.std};
    // The number reported by the average, not the text of the field; the legend, the title and the
    // message all show it.
    const std::string n = std::to_string(avg.n_cycles);

    const auto ax = _new_view_axes();
    if (checked(s ? s->tl_show_std : nullptr, true) && avg.n_cycles > 1)
        sigma_band(*ax, avg.t, avg.mean, avg.std, "#e67e22", 0.25, "±σ  (n=" + n + " ciclos)", 1);
    fig::LineOptions mean;
    mean.color = "#d35400";
    mean.linewidth = 2.2;
    mean.label = "Média  (n=" + n + " ciclos)";
    ax->plot(avg.t, avg.mean, mean);

    _apply_labels(*ax, s);
    // The labels set by _apply_labels are replaced, but their styles are read back first and used
    // again.
    fig::LabelStyle xl = ax->xlabel_style(), yl = ax->ylabel_style();
    ax->set_xlabel("Tempo (relativo ao início do ciclo)", xl);
    ax->set_ylabel(normalize ? "Intensidade normalizada" : "Intensidade", yl);
    ax->set_title("Média Intra-Arquivo  |  Período detectado: " + fmt_g(avg.period, 4) + " s  |  " + n + " ciclos",
                  fig::TitleStyle{});
    apply_style(*ax, s);
    canvas->draw();

    // Shown after the canvas is drawn, so the message comes up once the new plot is in place.
    dialogs().info("Média TL Intra", "Período detectado: " + fmt_g(avg.period, 4) + " s\nCiclos usados:     " + n +
                                         "\nNormalizado:       " + (normalize ? "Sim" : "Não"));
}

}  // namespace kovra
