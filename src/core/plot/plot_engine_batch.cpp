// Report plots of a batch: the samples with their fits, the calibration line, the parameter
// table and the stacked curves. Data are never red; red marks the fits, drawn thinner and above.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/numerics/text_format.h"
#include "core/plot/plot_engine.h"
#include "figure/axes.h"
#include "figure/figure_error.h"

namespace kovra {

namespace {

constexpr double LEGEND_FONTSIZE = 9.0;
constexpr double LEGEND_FRAMEALPHA = 0.9;
constexpr int FIT_POINTS = 1500;

using plot_support::translated;

void report_legend(fig::Axes& ax, const std::string& loc = "best") {
    fig::LegendOptions options;
    options.loc = loc;
    options.fontsize = LEGEND_FONTSIZE;
    options.framealpha = LEGEND_FRAMEALPHA;
    ax.legend(options);
}

const std::string& batch_color(std::size_t i) {
    const auto& palette = PlotEngine::_BATCH_PALETTE();
    return palette[i % palette.size()];
}

}  // namespace

const std::vector<std::string>& PlotEngine::_BATCH_PALETTE() {
    static const std::vector<std::string> colors{"#f1c40f", "#e91e63", "#1abc9c", "#2ecc71", "#7f8c8d",
                                                 "#3498db", "#9b59b6", "#e67e22", "#16a085", "#2980b9"};
    return colors;
}

fig::Axes& PlotEngine::plot_batch_overlay(fig::Axes& ax, std::vector<SampleResult>& samples, bool show_fit,
                                          double lw, const std::string& marker, std::optional<int> markevery,
                                          double fit_lw) const {
    bool any_fit = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SampleResult& s = samples[i];
        s.color = _safe_data_color(s.color.empty() ? batch_color(i) : s.color);

        fig::LineOptions data;
        data.color = s.color;
        data.linewidth = lw;
        data.alpha = 0.9;
        data.zorder = 3;
        data.label = s.label;
        data.marker = marker;
        data.markevery = markevery ? *markevery : std::max<int>(1, static_cast<int>(s.x.size() / 25));
        translated([&] { return ax.plot(s.x, s.y, data); });

        if (!show_fit || !s.func || s.popt.empty() || s.x.empty()) continue;
        const Array fx = plot_support::linspace(s.x.front(), s.x.back(), FIT_POINTS);
        fig::LineOptions fit;
        fit.color = _FIT_RED;
        fit.linewidth = fit_lw;
        fit.alpha = 1.0;
        fit.zorder = 6;
        ax.plot(fx, s.func(fx, s.popt), fit);
        any_fit = true;
    }
    // One entry for every fit: an empty line of the fits' look, kept by later legend rebuilds.
    if (any_fit) {
        fig::LineOptions entry;
        entry.color = _FIT_RED;
        entry.linewidth = fit_lw;
        entry.label = FIT_LEGEND_LABEL;
        entry.zorder = 6;
        ax.plot({}, {}, entry);
    }
    report_legend(ax);
    return ax;
}

fig::Axes& PlotEngine::plot_calibration(fig::Axes& ax, const Calibration& calib,
                                        const std::optional<std::string>& color, const std::string& point_color,
                                        bool show_equation, const std::string& ylabel, const std::string& marker,
                                        double markersize) const {
    const std::string line_color = color ? *color : std::string(_FIT_RED);
    std::string points = _safe_data_color(point_color);
    if (points.empty()) points = "#2c3e50";

    translated([&] {
        if (!calib.errors.empty()) {
            fig::ErrorBarOptions o;
            o.fmt = marker;
            o.linestyle = "None";
            o.color = points;
            o.markersize = markersize;
            o.capsize = 4;
            o.zorder = 5;
            o.label = "Dados";
            // Error bars for as many points as there are bars; a missing bar counts as none.
            Array err = calib.errors;
            err.resize(calib.y.size(), 0.0);
            ax.errorbar(calib.x, calib.y, err, o);
        } else {
            fig::LineOptions o;
            o.linestyle = "None";
            o.marker = marker;
            o.color = points;
            o.markersize = markersize;
            o.zorder = 5;
            o.label = "Dados";
            ax.plot(calib.x, calib.y, o);
        }
        fig::LineOptions line;
        line.color = line_color;
        line.linewidth = 2.0;
        line.label = "Ajuste Linear";
        line.zorder = 4;
        return ax.plot(calib.fit_x, calib.fit_y, line);
    });

    if (!calib.categories.empty()) {
        // Every position gets a tick; positions beyond the categories stay unlabelled.
        std::vector<std::string> labels = calib.categories;
        labels.resize(calib.x.size());
        ax.set_xticks(calib.x, labels);
    }
    ax.set_ylabel(ylabel);

    if (show_equation) {
        fig::TextBox box;
        box.shape = fig::BoxShape::Round;
        box.pad = 0.4;
        box.facecolor = Qt::white;
        box.edgecolor = QColor(128, 128, 128);  // "gray"
        box.alpha = 0.9;
        fig::TextOptions o;
        o.coords = fig::Coords::AxesFraction;
        o.fontsize = 10;
        o.family = "DejaVu Sans Mono";
        o.ha = "left";
        o.va = "top";
        o.bbox = box;  // drawn below the points, so no value hides behind it
        ax.text(0.04, 0.96, calib.equation + "\nR² = " + fmt_f(calib.r2, 4), o);
    }
    report_legend(ax);
    return ax;
}

std::shared_ptr<fig::Table> PlotEngine::plot_table(fig::Axes& ax, const std::vector<std::string>& headers,
                                                   const std::vector<std::vector<std::string>>& rows,
                                                   const std::optional<std::string>& title,
                                                   const std::string& header_color, const std::string& header_text,
                                                   const std::vector<std::string>& row_colors, double fontsize,
                                                   const std::string& title_color) const {
    // A bare axes: no frame, ticks, labels, grid or face.
    ax.set_axis_on(false);
    ax.grid(false);
    ax.set_facecolor(QColor(0, 0, 0, 0));
    if (title) {
        fig::TitleStyle style;
        style.fontsize = fontsize + 3;
        style.weight = QFont::Bold;
        style.color = title_color;
        style.pad = 12;
        ax.set_title(*title, style);
    }

    const std::vector<std::string> body_colors = row_colors.empty() ? std::vector<std::string>{"#ffffff"} : row_colors;
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size() + 1);
    cells.push_back(headers);
    cells.insert(cells.end(), rows.begin(), rows.end());
    std::size_t cols = 0;
    for (const auto& r : cells) cols = std::max(cols, r.size());

    fig::TableOptions o;
    o.loc = "center";
    o.fontsize = fontsize;
    o.row_scale = 1.6;
    o.cell_pad = 0.6;
    o.edgecolor = "#c9d6e0";
    o.cell_colours.reserve(cells.size());
    o.cell_colours.emplace_back(cols, header_color);
    o.text_colours.emplace_back(cols, header_text);
    for (std::size_t c = 0; c < cols; ++c) o.bold_cells.insert({0, static_cast<int>(c)});
    for (std::size_t r = 1; r < cells.size(); ++r) {
        o.cell_colours.emplace_back(cols, body_colors[(r - 1) % body_colors.size()]);
        o.bold_cells.insert({static_cast<int>(r), 0});
    }
    return translated([&] { return ax.table(std::move(cells), o); });
}

fig::Axes& PlotEngine::plot_spectra_stack(fig::Axes& ax, const std::vector<StackedTrace>& stacked, double lw,
                                          bool show_offset_label) const {
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        const StackedTrace& t = stacked[i];
        fig::LineOptions o;
        o.color = t.color.empty() ? batch_color(i) : t.color;
        o.linewidth = lw;
        o.label = t.label;
        translated([&] { return ax.plot(t.x, t.y_shifted, o); });
        if (!show_offset_label) continue;
        // At the last drawable point, so a trailing gap does not hide the label.
        std::size_t k = std::min(t.x.size(), t.y_shifted.size());
        while (k > 0 && !(std::isfinite(t.x[k - 1]) && std::isfinite(t.y_shifted[k - 1]))) --k;
        if (k == 0) continue;
        fig::TextOptions label;
        label.fontsize = 8;
        label.color = o.color;
        label.ha = "left";
        label.va = "center";
        ax.text(t.x[k - 1], t.y_shifted[k - 1], "  " + t.label, label);
    }
    ax.set_yticks({});
    report_legend(ax, "upper left");
    return ax;
}

}  // namespace kovra
