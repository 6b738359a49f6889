#pragma once
// Scenes shared by the gallery test and the benchmarks: the reference renderings' 2D scenes,
// drawn with the application's usual style.
#include <cmath>
#include <memory>
#include <vector>

#include "figure/colors.h"
#include "figure/figure.h"

namespace kovra::fig::gallery {

inline std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = n == 1 ? a : a + (b - a) * i / (n - 1);
    return v;
}

// The application's style with base font size F on a plain axes.
inline void apply_style(Axes& ax, int f = 14, bool box = false) {
    ax.tick_params("both", {.color = "black", .labelcolor = "black", .labelsize = f - 2.0});
    if (!box) {
        ax.spine(Side::Top).visible = false;
        ax.spine(Side::Right).visible = false;
    }
}

// sin(x) and cos(x), x from -10 to 10, 200 samples, legend.
inline void sin_cos(Figure& fig) {
    auto ax = fig.add_subplot();
    const auto x = linspace(-10, 10, 200);
    std::vector<double> s(x.size()), c(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) { s[i] = std::sin(x[i]); c[i] = std::cos(x[i]); }
    const double lw = 0.5 + 6 * 7.5 / 31;
    ax->plot(x, s, {.color = "#2980b9", .linewidth = lw, .label = "sin(x)", .picker = 8.0});
    ax->plot(x, c, {.color = "#e74c3c", .linewidth = lw, .label = "cos(x)", .picker = 8.0});
    ax->set_title("Gráfico 2D", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    apply_style(*ax);
    ax->legend({.loc = "best", .fontsize = 10, .facecolor = "white", .edgecolor = "black", .picker = 5.0});
}

// sin(x)·cos(y) on a 200 x 200 grid over -10..10 as an image with a colour bar.
inline void image_colorbar(Figure& fig) {
    auto ax = fig.add_subplot();
    const int n = 200;
    ImageGrid g{n, n, std::vector<double>(n * n)};
    const auto v = linspace(-10, 10, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) g.data[i * n + j] = std::sin(v[j]) * std::cos(v[i]);
    auto img = ax->imshow(g, {.cmap = "viridis", .extent = std::array<double, 4>{-10, 10, -10, 10}});
    fig.colorbar(img, ax);
    ax->set_title("Mapa", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    apply_style(*ax, 14, true);
}

// A 2 x 2 mosaic (hspace 0.45, wspace 0.35) of 2D panels, titles 11 pt bold with pad 5, ticks 8 pt.
inline void mosaic(Figure& fig) {
    fig.subplots_adjust(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.35, 0.45);
    const auto x = linspace(-10, 10, 200);
    const char* titles[] = {"Seno", "Cosseno", "Dados com erro", "Mapa"};
    for (int k = 0; k < 4; ++k) {
        auto ax = fig.add_subplot(2, 2, k + 1);
        ax->set_title(titles[k], {.fontsize = 11, .pad = 5, .weight = QFont::Bold});
        ax->tick_params("both", {.labelsize = 8});
        if (k < 2) {
            std::vector<double> y(x.size());
            for (std::size_t i = 0; i < x.size(); ++i) y[i] = k == 0 ? std::sin(x[i]) : std::cos(x[i]);
            ax->plot(x, y, {.color = k == 0 ? "#2980b9" : "#27ae60", .linewidth = 1.95});
        } else if (k == 2) {
            std::vector<double> xs, ys, es;
            for (int i = 0; i < 12; ++i) { xs.push_back(i); ys.push_back(0.5 * i + std::sin(i)); es.push_back(0.3 + 0.05 * i); }
            ax->errorbar(xs, ys, es, {.fmt = "o", .color = "#2c3e50", .markersize = 4, .capsize = 3});
        } else {
            ImageGrid g{50, 50, std::vector<double>(2500)};
            for (int i = 0; i < 50; ++i)
                for (int j = 0; j < 50; ++j) g.data[i * 50 + j] = std::sin(j * 0.4 - 10) * std::cos(i * 0.4 - 10);
            auto img = ax->imshow(g, {.cmap = "plasma", .extent = std::array<double, 4>{-10, 10, -10, 10}});
            fig.colorbar(img, ax)->tick_params("y", {.labelsize = 8});
        }
    }
}

// Measured points with error bars, a fitted curve, a band, a reference line, a text box, an arrow
// and a table; a twin axis with a derivative on the right.
inline void annotated(Figure& fig, bool dark = false) {
    auto ax = fig.add_subplot();
    std::vector<double> xs, ys, es;
    for (int i = 0; i <= 20; ++i) {
        xs.push_back(i * 0.5);
        ys.push_back(2.0 * std::exp(-0.3 * i * 0.5) + 0.05 * std::sin(7.0 * i));
        es.push_back(0.06);
    }
    const auto xf = linspace(0, 10, 300);
    std::vector<double> yf(xf.size()), lo(xf.size()), hi(xf.size()), d(xf.size());
    for (std::size_t i = 0; i < xf.size(); ++i) {
        yf[i] = 2.0 * std::exp(-0.3 * xf[i]);
        lo[i] = yf[i] - 0.08;
        hi[i] = yf[i] + 0.08;
        d[i] = -0.6 * std::exp(-0.3 * xf[i]);
    }
    ax->fill_between(xf, lo, hi, {.facecolor = "#e74c3c", .label = "Banda de confiança", .alpha = 0.2});
    ax->errorbar(xs, ys, es, {.fmt = "o", .color = "#2980b9", .markersize = 5, .capsize = 3, .label = "Dados"});
    ax->plot(xf, yf, {.color = "red", .linewidth = 1.95, .label = "Ajuste"});
    ax->axhline(0.0, {.color = "gray", .linewidth = 1.0, .linestyle = "--", .label = "Zero"});
    ax->text(0.6, 0.7, "y = A·exp(−kx)\nA = 2,00 ± 0,03", {.coords = Coords::AxesFraction, .fontsize = 12,
             .ha = "center", .va = "center", .bbox = TextBox::parse("round,pad=0.5"), .zorder = 200});
    ax->annotate_arrow({4.5, 1.3}, {2.2, 1.05}, {.arrowstyle = "-|>", .mutation_scale = 20, .linewidth = 2, .color = "darkred", .zorder = 300});
    ax->table({{"Parâmetro", "Valor"}, {"A", "2,00"}, {"k", "0,300"}},
              {.cell_colours = {{"#dfe6e9", "#dfe6e9"}, {"white", "white"}, {"white", "white"}}, .loc = "upper center",
               .bbox = std::array<double, 4>{0.72, 0.05, 0.25, 0.2}, .fontsize = 9, .bold_cells = {{0, 0}, {0, 1}}});
    ax->set_title("Decaimento exponencial", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("Tempo (s)", {.fontsize = 14});
    ax->set_ylabel("Sinal (V)", {.fontsize = 14});
    auto twin = fig.twinx(ax);
    twin->plot(xf, d, {.color = "#8e44ad", .linewidth = 1.2, .linestyle = ":", .label = "Derivada"});
    twin->set_ylabel("dy/dx", {.fontsize = 12});
    const std::string text = dark ? "white" : "black", bg = dark ? "#1a1a2e" : "white";
    for (auto* a : {ax.get(), twin.get()}) {
        a->tick_params("both", {.color = text, .labelcolor = text, .labelsize = 12});
        for (Side s : {Side::Left, Side::Right, Side::Bottom, Side::Top}) a->spine(s).color = require_color(text);
    }
    ax->set_facecolor(bg);
    fig.set_facecolor(bg);
    ax->grid(true, {.linestyle = "--", .alpha = 0.5, .color = text});
    ax->legend({.loc = "best", .fontsize = 12, .facecolor = bg, .edgecolor = text, .labelcolor = text, .picker = 5.0});
}

}  // namespace kovra::fig::gallery
