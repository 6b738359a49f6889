// The report figures of a batch: the samples with their fits above the parameter table, the
// calibration line of one parameter, and the stacked curves.
#include <QCheckBox>
#include <QComboBox>

#include <cmath>
#include <exception>
#include <string>

#include "canvas/figure_canvas.h"
#include "canvas/navigation_toolbar.h"
#include "core/error.h"
#include "figure/figure.h"
#include "figure/table.h"
#include "ui/batch/batch_fields.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra {

using namespace plot_ui_support;

namespace {

// Gap between the two panels as a fraction of their mean height; also the value from which
// _fit_table_room starts widening.
constexpr double BATCH_HSPACE = 0.35;
// The widest gap given to a tall table; past it the table overlaps the panel above.
constexpr double MAX_HSPACE = 0.9;
constexpr const char* EMPTY_BATCH = "Adicione amostras ao lote primeiro.";
constexpr const char* TABLE_TITLE = "Parâmetros de Ajuste por Amostra";
// Light colours of the texts and points the report draws itself, for the dark background.
constexpr const char* DARK_TEXT = "white";
constexpr const char* DARK_POINTS = "#ecf0f1";

bool dark(const SidebarUI* s) { return s && checked(s->dark_mode, false); }

// The member pointer lets one helper read whichever entry the caller names. A missing panel or
// entry reads as empty, which the callers take as "use the default title or label".
std::string panel_text(const SidebarUI* s, Entry* SidebarUI::*member) {
    return s && s->*member ? trim((s->*member)->text().toStdString()) : std::string();
}

}  // namespace

// Fits on every call, unlike batch_calibration, which reuses fits it finds. The report is drawn
// only after _batch_fit returns, so a fit that throws leaves the figure as it was.
void PlotUI::batch_fit_table() {
    if (batch_engine.n() == 0) {
        dialogs().warning("Aviso", EMPTY_BATCH);
        return;
    }
    try {
        _batch_fit();
    } catch (const std::exception& e) {
        dialogs().error("Erro no ajuste em lote", e.what());
        return;
    }
    _draw_batch_report();
}

void PlotUI::_draw_batch_report() {
    SidebarUI* s = sidebar();
    const auto keys = batch_fields::param_keys(text(s ? s->batch_param_keys : nullptr));
    const auto factors = batch_fields::display_factors(text(s ? s->batch_param_scale : nullptr));
    // Built before the figure is cleared, so an exception here leaves the previous drawing in
    // place.
    const ParamTable table = batch_engine.build_param_table(keys, true, {}, factors);

    figure->clear();
    _clear_annotations();
    toolbar->reset_views();
    fig::SubplotParams layout = figure->subplot_params();
    // Every report begins with the standard gap; _fit_table_room widens it afterwards if the table
    // needs it.
    layout.hspace = BATCH_HSPACE;
    figure->subplots_adjust(layout);
    fig::GridOptions grid;
    // The upper panel gets 2.2/3.2 (about 69 %) of the panel height and the lower one 1/3.2. The
    // 2.0 / 3.2 in _fit_table_room rests on these ratios and must change with them.
    grid.height_ratios = {2.2, 1.0};
    const auto axes = figure->subplots(2, 1, grid);
    fig::Axes& top = *axes[0];
    fig::Axes& bottom = *axes[1];

    plot_engine.plot_batch_overlay(top, batch_engine.samples, true);
    _apply_labels(top, s);
    apply_style(top, s);
    if (s && checked(s->batch_square, false)) {
        try {
            top.set_box_aspect(1.0);
        } catch (const std::exception&) {
            // A panel that cannot be made square keeps its shape.
        }
    }
    // A title typed in the panel has priority; the default is set only when that entry is blank.
    if (panel_text(s, &SidebarUI::title_entry).empty()) {
        bool averaged = false;
        // One averaged sample is enough to choose the averaged title.
        for (const auto& sample : batch_engine.samples) averaged = averaged || sample.averaged;
        fig::TitleStyle title = top.title_style();
        title.fontsize = 12;
        title.pad = 8;
        // Styling is done already: the title takes the text colour itself.
        title.color = dark(s) ? DARK_TEXT : "black";
        top.set_title(averaged ? "Lente Térmica — Média das quedas + Ajuste Shen" : "Ajuste em lote por amostra",
                      title);
    }
    const auto drawn_table =
        plot_engine.plot_table(bottom, table.headers, table.rows, std::string(TABLE_TITLE), "#1a2a3a", "white",
                               {"#ffffff", "#eef3f7"}, 11, dark(s) ? DARK_TEXT : "#1a2a3a");
    // Drawn before measuring, so that the extent belongs to the laid-out table. Without a table
    // the empty rectangle makes _fit_table_room return at once.
    canvas->draw();
    _fit_table_room(bottom, drawn_table ? drawn_table->window_extent() : QRectF());
}

void PlotUI::_fit_table_room(fig::Axes& bottom, const QRectF& table) {
    // A table taller than its panel reaches above it (it is centred on the panel). The gap
    // between the panels then widens to hold that part, the title above it and the upper
    // panel's tick numbers, and the title moves up to stand above the table.
    if (table.isEmpty()) return;
    // Font sizes and title pads are in points, 72 to the inch, while the extents are in pixels: at
    // 100 dpi one point is about 1.39 px.
    const double px_per_pt = figure->dpi() / 72.0;
    // Pixel height shared by both panels and the gap between them.
    const double span = figure->height_px() * (figure->subplot_params().top - figure->subplot_params().bottom);
    const double title_room = (bottom.title_style().fontsize * 1.6 + 12 + 16) * px_per_pt;
    // Pixels by which the table sticks out above its panel for a given gap. Two mean heights plus
    // the gap fill the span: with a span of 500 and hspace 0.5 the mean is 200, the lower panel
    // 400 / 3.2 = 125, and a 185 px table reaches (185 - 125) / 2 = 30 px above it.
    const auto overflow_at = [&](double hspace) {
        const double mean_h = span / (2.0 + hspace);
        return (table.height() - mean_h * 2.0 / 3.2) / 2.0;
    };
    // A table that fits at the standard gap needs no new layout and no second draw.
    if (overflow_at(BATCH_HSPACE) <= 0) return;
    // Widening the gap also shrinks the panels, so the overflow grows and is computed again at
    // each step. With a span of 500, a 185 px table and 65.6 px of title room, 0.35 gives a gap of
    // 74 px against 92 needed; the loop stops at 0.5, where 100 px covers 95.6.
    double hspace = BATCH_HSPACE;
    while (hspace < MAX_HSPACE && hspace * span / (2.0 + hspace) < overflow_at(hspace) + title_room) hspace += 0.05;
    fig::SubplotParams layout = figure->subplot_params();
    layout.hspace = hspace;
    figure->subplots_adjust(layout);
    fig::TitleStyle style = bottom.title_style();
    // The overflow is turned back into points, the unit of the pad, and added to the pad the title
    // already has.
    style.pad += std::max(0.0, overflow_at(hspace)) / px_per_pt;
    bottom.set_title(bottom.get_title(), style);
    canvas->draw();
}

void PlotUI::batch_calibration() {
    if (batch_engine.n() < 2) {
        dialogs().warning("Aviso", "São necessárias ≥2 amostras no lote.");
        return;
    }
    // Fits only when no sample has a fit yet; one fitted sample is enough to go on with the
    // existing results.
    bool any_fitted = false;
    for (const auto& sample : batch_engine.samples) any_fitted = any_fitted || sample.fitted();
    if (!any_fitted) {
        try {
            _batch_fit();
        } catch (const std::exception& e) {
            dialogs().error("Erro no ajuste em lote", e.what());
            return;
        }
    }
    SidebarUI* s = sidebar();
    // "θ" stands in only when the entry itself is missing.
    const std::string key = s && s->batch_calib_key ? trim(s->batch_calib_key->text().toStdString()) : "θ";
    const double factor = batch_fields::calibration_factor(text(s ? s->batch_calib_scale : nullptr));
    const std::vector<std::string> labels =
        batch_fields::axis_labels(text(s ? s->batch_calib_cats : nullptr), batch_engine.samples);

    Calibration calib;
    try {
        const Array values = batch_engine.parameter_series(key, factor).first;
        bool any = false;
        // NaN marks a sample without a value for this parameter. One real value is enough to go
        // on; with none, the name was probably mistyped and the user is told so.
        for (double v : values) any = any || !std::isnan(v);
        if (!any) {
            dialogs().error("Erro", "Nenhuma amostra possui o parâmetro '" + key +
                                        "'.\nVerifique o nome (ex.: θ, tc, D, FWHM).");
            return;
        }
        calib = batch_engine.calibration(values, labels);
    } catch (const std::exception& e) {
        dialogs().error("Erro na calibração", e.what());
        return;
    }

    // New axes are made only after every check has passed, so the error paths above leave the
    // current view alone.
    const auto ax = _new_view_axes();
    const std::string ylabel = panel_text(s, &SidebarUI::ylabel_entry);
    plot_engine.plot_calibration(*ax, calib, std::nullopt, dark(s) ? DARK_POINTS : "#2c3e50", true,
                                 ylabel.empty() ? key : ylabel);
    const std::string title = panel_text(s, &SidebarUI::title_entry);
    fig::TitleStyle style;
    style.pad = 10;
    ax->set_title(title.empty() ? "Calibração: " + key + " vs. Amostra" : title, style);
    // Styling comes after the title and the points, so that it finds them in place.
    apply_style(*ax, s);
    canvas->draw();
}

void PlotUI::batch_spectra() {
    if (batch_engine.n() == 0) {
        dialogs().warning("Aviso", EMPTY_BATCH);
        return;
    }
    SidebarUI* s = sidebar();
    double offset = value(s ? s->batch_offset : nullptr, 0.6);
    // A typed "nan" or "inf" would put the curves at unusable heights, so it falls back to the
    // same 0.6 as a missing entry.
    if (!std::isfinite(offset)) offset = 0.6;
    const bool normalize = checked(s ? s->batch_normalize : nullptr, true);
    const auto stacked = batch_engine.stack_spectra(offset, normalize);

    const auto ax = _new_view_axes();
    plot_engine.plot_spectra_stack(*ax, stacked, 1.2);
    _apply_labels(*ax, s);
    apply_style(*ax, s);
    canvas->draw();
}

}  // namespace kovra
