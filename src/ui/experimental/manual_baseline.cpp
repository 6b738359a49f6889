// The hand-marked baseline: a marking mode in which left clicks on the plot add background
// points, and a corrected figure of the raw signal minus the line through them.
#include <QLabel>

#include <exception>

#include "canvas/figure_canvas.h"
#include "figure/figure.h"
#include "figure/lines.h"
#include "ui/dialogs.h"
#include "ui/experimental/raw_columns.h"
#include "ui/plot_ui.h"

namespace kovra {

namespace {

constexpr const char* TITLE_HINT = "  [clique para marcar baseline — Enter para sair]";
constexpr double HINT_FONT_SIZE = 9.0;
constexpr double POINT_MARKER_SIZE = 9.0;
// High enough to keep the marks on top of curves such as this file's own, which set no drawing
// order.
constexpr double POINT_ZORDER = 200.0;

// Only 1 takes the singular, so an empty list reads "0 pontos marcados".
std::string count_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " ponto marcado" : " pontos marcados");
}

}  // namespace

// Enter leaves the marking mode but keeps the points, so apply_manual_baseline can still use them.
// The id of this key connection is not stored; the handler stays connected and tests
// _baseline_mode on each key press instead.
void PlotUI::_connect_baseline_keys() {
    canvas->mpl_connect_key(fig::EventType::KeyPress, [this](const fig::KeyEvent& e) {
        if (!_baseline_mode || e.key != "enter") return;
        _baseline_mode = false;
        if (_baseline_cid) canvas->mpl_disconnect(*_baseline_cid);
        _baseline_cid.reset();
    });
}

void PlotUI::_update_baseline_label() {
    if (SidebarUI* s = sidebar(); s && s->manual_baseline_label)
        s->manual_baseline_label->setText(QString::fromStdString(count_text(_baseline_pts.size())));
}

// Entering the mode does not empty _baseline_pts: marks from an earlier round stay and new clicks
// add to them. clear_manual_baseline is what starts from zero.
void PlotUI::start_manual_baseline() {
    if (!figure_has_axes()) {
        dialogs().warning("Aviso", "Gere o gráfico antes de marcar o baseline.");
        return;
    }
    _baseline_mode = true;
    // Drops the handler of a previous start first; with two connected, one click would add the
    // same point twice.
    if (_baseline_cid) canvas->mpl_disconnect(*_baseline_cid);
    _baseline_cid = canvas->mpl_connect(fig::EventType::ButtonPress,
                                        [this](const fig::MouseEvent& e) { _baseline_click(e); });

    fig::Axes& ax = *figure->axes().front();
    // Starts from the current title style, so only the size and the colour change.
    fig::TitleStyle hint = ax.title_style();
    hint.fontsize = HINT_FONT_SIZE;
    hint.color = "red";
    ax.set_title(ax.get_title() + TITLE_HINT, hint);

    canvas->draw_idle();
    dialogs().info("Modo Baseline Manual",
                   "Clique sobre os pontos do background no gráfico.\nClique em '✅ Aplicar' quando terminar.");
}

void PlotUI::_baseline_click(const fig::MouseEvent& event) {
    // The event's coordinates are optional and inaxes is null outside the axes, so both are tested
    // before they are dereferenced below. Button 1 is the left one.
    if (!_baseline_mode || !event.inaxes || event.button != 1 || !event.xdata || !event.ydata) return;
    const double x = *event.xdata, y = *event.ydata;
    _baseline_pts.emplace_back(x, y);

    fig::LineOptions marker;
    marker.color = "red";
    // An empty line style draws the marker alone.
    marker.linestyle = "";
    marker.marker = "v";
    marker.markersize = POINT_MARKER_SIZE;
    marker.zorder = POINT_ZORDER;
    auto line = event.inaxes->plot({x}, {y}, marker);
    // Without clipping, a mark close to the edge of the axes is drawn whole.
    line->set_clip_on(false);
    // Kept beside the point so that clear_manual_baseline can take the marker off the plot again.
    _baseline_artists.emplace_back(line);

    canvas->draw_idle();
    _update_baseline_label();
}

// Subtracts the baseline from the raw columns, not from the curve on screen, and replaces the
// whole figure with the result. It works whether or not the marking mode is still on, since it
// looks only at the points; two is the least that defines a line.
void PlotUI::apply_manual_baseline() {
    if (_baseline_pts.size() < 2) {
        dialogs().warning("Aviso", "Marque ao menos 2 pontos no gráfico.");
        return;
    }
    if (_exp_file.empty()) {
        dialogs().warning("Aviso", "Nenhum arquivo carregado.");
        return;
    }
    try {
        // All the computing comes before figure->clear(), so an exception here leaves the plot,
        // the marks and the marking mode as they were.
        const auto [x, y] = experimental::raw_columns(*this);
        const Array base = exp_engine.compute_manual_baseline(x, _baseline_pts);
        Array corrected(y.size());
        // Sample by sample: a signal of 12 over a baseline of 10 leaves 2. base must have a value
        // for each sample of y.
        for (std::size_t i = 0; i < y.size(); ++i) corrected[i] = y[i] - base[i];

        _baseline_mode = false;
        if (_baseline_cid) canvas->mpl_disconnect(*_baseline_cid);
        _baseline_cid.reset();

        const SidebarUI* s = sidebar();
        figure->clear();
        auto ax = figure->add_subplot(1, 1, 1);
        fig::LineOptions original;
        original.color = "gray";
        original.alpha = 0.5;
        original.linewidth = 1.2;
        original.label = "Original";
        ax->plot(x, y, original);
        fig::LineOptions baseline;
        baseline.linestyle = "--";
        baseline.color = "#e74c3c";
        baseline.linewidth = 1.5;
        baseline.label = "Baseline";
        ax->plot(x, base, baseline);
        fig::LineOptions fixed;
        fixed.color = "#2980b9";
        fixed.linewidth = 2.0;
        fixed.label = "Corrigido";
        ax->plot(x, corrected, fixed);
        // The zero line takes the text colour, so it stays visible on the dark face.
        fig::LineOptions zero;
        zero.color = _text_color(s);
        zero.linewidth = 0.7;
        zero.linestyle = ":";
        ax->axhline(0.0, zero);

        _apply_labels(*ax, s);
        fig::TitleStyle title = ax->title_style();
        title.fontsize = 12.0;
        title.pad = 8.0;
        ax->set_title("Correção de Baseline Manual", title);
        apply_style(*ax, s);
        canvas->draw();
        // Comes last because the points are needed until the picture is done. The figure was
        // cleared above, so this mainly empties the lists and sets the counter back to zero.
        clear_manual_baseline();
    } catch (const std::exception& e) {
        dialogs().error("Erro no Baseline Manual", e.what());
    }
}

// Also ends the marking mode. It can be called at any time: with no connection and no marks it
// just redraws and refreshes the label.
void PlotUI::clear_manual_baseline() {
    _baseline_pts.clear();
    _baseline_mode = false;
    if (_baseline_cid) canvas->mpl_disconnect(*_baseline_cid);
    _baseline_cid.reset();
    // A marker whose figure was cleared since is gone already: its handle no longer resolves.
    for (const auto& handle : _baseline_artists)
        if (auto line = handle.lock())
            if (auto* axes = line->axes()) axes->remove(*line);
    _baseline_artists.clear();
    canvas->draw_idle();
    _update_baseline_label();
}

}  // namespace kovra
