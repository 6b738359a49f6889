// The Raman deconvolution view: the measured points, the total fit, each fitted peak as a shaded
// dashed curve, and a box with R² and every peak's parameters.
#include <QComboBox>

#include <cmath>
#include <exception>

#include "canvas/figure_canvas.h"
#include "core/analysis/raman.h"
#include "core/error.h"
#include "core/numerics/text_format.h"
#include "figure/figure.h"
#include "figure/lines.h"
#include "figure/patches.h"
#include "figure/text.h"
#include "ui/dialogs.h"
#include "ui/experimental/raw_columns.h"
#include "ui/experimental/result_box.h"
#include "ui/long_work.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"

namespace kovra {

namespace {

// Used in turn, one per peak; see the modulo in deconvolve_raman.
constexpr const char* PEAK_COLORS[] = {"#3498db", "#27ae60", "#e67e22", "#8e44ad",
                                       "#16a085", "#d35400", "#2980b9", "#c0392b"};
constexpr const char* POINTS_LIGHT = "#2c3e50";
constexpr const char* POINTS_DARK = "#bdc3c7";

// The default of 2 applies only when there is no selector. A text that is not an integer throws,
// and deconvolve_raman shows the message in its error dialog.
int read_peak_count(const QComboBox* box) {
    if (!box) return 2;
    const std::string t = box->currentText().toStdString();
    const auto n = plot_ui_support::parse_integer(t);
    if (!n) throw Error("Número de picos inválido: '" + t + "'");
    // The parsed value is a long long; clamping it first keeps the cast to int in range, so
    // 5000000 becomes 1000000.
    return static_cast<int>(std::clamp<long long>(*n, -1000000, 1000000));
}

// Every pair of consecutive spaces becomes one space.
std::string single_spaced(const std::string& s) {
    // The loop skips the second space of a pair and does not look back, so runs are halved rather
    // than collapsed: two spaces give one, three give two and four give two.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
            out += ' ';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// Works in two stages: reading the columns and fitting, inside the try block, then drawing. The
// figure is cleared only once a result exists, so a failed fit leaves the previous picture in
// place.
void PlotUI::deconvolve_raman() {
    if (_exp_file.empty()) {
        dialogs().warning("Aviso", "Carregue um arquivo de dados primeiro.");
        return;
    }
    const SidebarUI* s = sidebar();
    std::string pk_type = "Lorentziano";
    // Declared outside the try block because the drawing below needs them after the fit.
    Array x, y;
    std::optional<RamanResult> fit;
    try {
        std::tie(x, y) = experimental::raw_columns(*this);
        const int n_peaks = read_peak_count(s ? s->raman_n_peaks : nullptr);
        // The label text itself selects the peak shape in raman_deconvolution and is shown again
        // in each peak's legend entry.
        if (s && s->raman_peak_type) pk_type = s->raman_peak_type->currentText().toStdString();
        // The worker gets its own copies; the figure is drawn here afterwards.
        fit = LongWork::run(dialogs(), "Deconvolução Raman", "Ajustando os picos…",
                            [x, y, n_peaks, pk_type] { return raman_deconvolution(x, y, n_peaks, pk_type); });
    } catch (const std::exception& e) {
        dialogs().error("Erro na Deconvolução", e.what());
        return;
    }
    if (!fit) return;  // cancelled: the previous picture stays
    const RamanResult& res = *fit;

    figure->clear();
    auto ax = figure->add_subplot(1, 1, 1);
    fig::LineOptions points;
    points.linestyle = "";
    points.marker = "o";
    points.markersize = 3.0;
    // The points change with the theme to stay readable on a dark face; the fit and peak colours
    // are the same in both.
    points.color = _dark_mode(s) ? POINTS_DARK : POINTS_LIGHT;
    points.alpha = 0.6;
    points.label = "Dados";
    points.zorder = 5.0;
    ax->plot(x, y, points);
    fig::LineOptions total;
    total.linewidth = 2.5;
    total.color = "#e74c3c";
    total.label = "Ajuste total  (R²=" + fmt_f(res.r2, 4) + ")";
    // One above the points, so the fit line is not hidden by dense data.
    total.zorder = 6.0;
    ax->plot(x, res.total, total);

    constexpr std::size_t n_colors = std::size(PEAK_COLORS);
    for (std::size_t i = 0; i < res.components.size(); ++i) {
        // The eight colours repeat: peak 9 has i = 8, and 8 % 8 gives the first colour again. The
        // band and its dashed outline share the colour.
        const std::string color = PEAK_COLORS[i % n_colors];
        fig::PatchOptions band;
        band.facecolor = color;
        band.alpha = 0.25;
        // The area is shaded down to zero, so the second boundary is a row of zeros as long as x.
        ax->fill_between(x, res.components[i], Array(x.size(), 0.0), band);
        fig::LineOptions peak;
        peak.linestyle = "--";
        peak.linewidth = 1.5;
        peak.color = color;
        peak.label = "Pico " + std::to_string(i + 1) + "  (" + pk_type + ")";
        ax->plot(x, res.components[i], peak);
    }

    std::string box_text = "R² = " + fmt_f(res.r2, 5);
    // One line for each peak, below R²; the padding in the labels is tightened to keep the box
    // narrow.
    for (const auto& label : res.labels) box_text += "\n" + single_spaced(label);
    // In the default drawing order, unlike the fit result boxes.
    result_box(*ax, box_text, 8.0, 0.88, "gray", _dark_mode(s), "round,pad=0.4")->set_zorder(fig::TextOptions{}.zorder);

    _apply_labels(*ax, s);
    apply_style(*ax, s);
    canvas->draw();
}

}  // namespace kovra
