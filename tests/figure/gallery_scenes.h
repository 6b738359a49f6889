/*
 * Draws ready-made test scenes into a figure that the caller owns. Each scene adds its axes,
 * computes its data from fixed formulas with no random input, and hands the data to the plotting
 * calls, so every run starts from the same numbers. Grids come from one even-spacing helper and
 * are stored row by row with x running fastest, which is the layout the image, contour, stream and
 * surface scenes share. The 3D surface scene returns its axes, so that other scenes can place it
 * in a mosaic cell and finish its titles and ticks. Scenes keep no state between calls beyond what
 * they add to the figure.
 */
#pragma once
// Scenes shared by the gallery test and the benchmarks: the reference renderings' scenes (2D,
// polar, fields, contours and 3D), drawn with the application's usual style.
#include <cmath>
#include <memory>
#include <vector>

#include "figure/three_d/axes3d.h"
#include "figure/scales/colors.h"
#include "figure/fields/contour_set.h"
#include "figure/figure.h"
#include "figure/polar/polar_axes.h"
#include "figure/fields/quiver.h"
#include "figure/fields/streamplot.h"

namespace kovra::fig::gallery {

// Both ends are included, so n samples make n - 1 steps: linspace(-10, 10, 5) gives -10, -5, 0, 5,
// 10. An even n over a symmetric range has no sample at 0. A single sample yields a, which also
// avoids dividing by zero, and n = 0 yields an empty vector; n must not be negative.
inline std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = n == 1 ? a : a + (b - a) * i / (n - 1);
    return v;
}

// The application's style with base font size F on a plain axes.
inline void apply_style(Axes& ax, int f = 14, bool box = false) {
    // Tick labels are two points below the base size, so the default of 14 gives 12.
    ax.tick_params("both", {.color = "black", .labelcolor = "black", .labelsize = f - 2.0});
    // Images and contour maps pass box = true to keep all four edges; curve and arrow scenes lose
    // the top and right ones.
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
    // 6 * 7.5 / 31 is about 1.45, so the line is about 1.95 wide, the width the mosaic panels
    // write out directly.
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
    // Row i holds one y and column j one x, so the value for (v[j], v[i]) sits at i * n + j; with
    // n = 200, the second row starts at index 200. Swapping the two would draw cos(x)·sin(y)
    // instead.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) g.data[i * n + j] = std::sin(v[j]) * std::cos(v[i]);
    // The extent repeats the range of the samples, so the axes read in x and y rather than in row
    // and column numbers. Change both together.
    auto img = ax->imshow(g, {.cmap = "viridis", .extent = std::array<double, 4>{-10, 10, -10, 10}});
    fig.colorbar(img, ax);
    ax->set_title("Mapa", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    apply_style(*ax, 14, true);
}

// A 2 x 2 mosaic (hspace 0.45, wspace 0.35) of 2D panels, titles 11 pt bold with pad 5, ticks 8 pt.
inline void mosaic(Figure& fig) {
    // The last two arguments are the width spacing and then the height spacing; the first four are
    // left unset.
    fig.subplots_adjust(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.35, 0.45);
    const auto x = linspace(-10, 10, 200);
    const char* titles[] = {"Seno", "Cosseno", "Dados com erro", "Mapa"};
    for (int k = 0; k < 4; ++k) {
        // Panel numbers start at 1, hence k + 1. The value of k also picks the kind of panel: 0
        // and 1 are curves, 2 the error bars, 3 the image.
        auto ax = fig.add_subplot(2, 2, k + 1);
        ax->set_title(titles[k], {.fontsize = 11, .pad = 5, .weight = QFont::Bold});
        ax->tick_params("both", {.labelsize = 8});
        if (k < 2) {
            std::vector<double> y(x.size());
            for (std::size_t i = 0; i < x.size(); ++i) y[i] = k == 0 ? std::sin(x[i]) : std::cos(x[i]);
            ax->plot(x, y, {.color = k == 0 ? "#2980b9" : "#27ae60", .linewidth = 1.95});
        } else if (k == 2) {
            std::vector<double> xs, ys, es;
            // The error grows with i, from 0.3 at the first point to 0.3 + 0.05 * 11 = 0.85 at the
            // last, so the bars differ in length.
            for (int i = 0; i < 12; ++i) { xs.push_back(i); ys.push_back(0.5 * i + std::sin(i)); es.push_back(0.3 + 0.05 * i); }
            ax->errorbar(xs, ys, es, {.fmt = "o", .color = "#2c3e50", .markersize = 4, .capsize = 3});
        } else {
            // Fifty cells of 0.4 fill the 20 units of the extent. Each sample is taken at the
            // lower edge of its cell: j = 0 gives -10 and j = 49 gives 9.6. The 2500 values must
            // stay equal to 50 * 50.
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
    // The scatter around the curve is a sine of the index, not noise, so it repeats exactly. For i
    // = 2, x is 1 and y is 2·exp(-0.3) + 0.05·sin(14), about 1.48 + 0.05 = 1.53.
    for (int i = 0; i <= 20; ++i) {
        xs.push_back(i * 0.5);
        ys.push_back(2.0 * std::exp(-0.3 * i * 0.5) + 0.05 * std::sin(7.0 * i));
        es.push_back(0.06);
    }
    const auto xf = linspace(0, 10, 300);
    std::vector<double> yf(xf.size()), lo(xf.size()), hi(xf.size()), d(xf.size());
    // The derivative follows from the fitted curve, 2.0 * -0.3 = -0.6, so a change of amplitude or
    // rate has to be carried into d by hand. At x = 0 the curve is 2, the band runs from 1.92 to
    // 2.08 and d is -0.6.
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
    // Placed in fractions of the axes, so the box stays put when the data limits change.
    ax->text(0.6, 0.7, "y = A·exp(−kx)\nA = 2,00 ± 0,03", {.coords = Coords::AxesFraction, .fontsize = 12,
             .ha = "center", .va = "center", .bbox = TextBox::parse("round,pad=0.5"), .zorder = 200});
    ax->annotate_arrow({4.5, 1.3}, {2.2, 1.05}, {.arrowstyle = "-|>", .mutation_scale = 20, .linewidth = 2, .color = "darkred", .zorder = 300});
    // The colours follow the shape of the text, three rows of two cells, so a new row needs an
    // entry in both. The bold cells are the two of the header row.
    ax->table({{"Parâmetro", "Valor"}, {"A", "2,00"}, {"k", "0,300"}},
              {.cell_colours = {{"#dfe6e9", "#dfe6e9"}, {"white", "white"}, {"white", "white"}}, .loc = "upper center",
               .bbox = std::array<double, 4>{0.72, 0.05, 0.25, 0.2}, .fontsize = 9, .bold_cells = {{0, 0}, {0, 1}}});
    ax->set_title("Decaimento exponencial", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("Tempo (s)", {.fontsize = 14});
    ax->set_ylabel("Sinal (V)", {.fontsize = 14});
    // The derivative gets its own y scale over the same x. The twin has to exist before the loop
    // below, which colours both axes.
    auto twin = fig.twinx(ax);
    twin->plot(xf, d, {.color = "#8e44ad", .linewidth = 1.2, .linestyle = ":", .label = "Derivada"});
    twin->set_ylabel("dy/dx", {.fontsize = 12});
    const std::string text = dark ? "white" : "black", bg = dark ? "#1a1a2e" : "white";
    // The raw pointers only borrow the axes; ax and twin hold them until the function ends.
    for (auto* a : {ax.get(), twin.get()}) {
        a->tick_params("both", {.color = text, .labelcolor = text, .labelsize = 12});
        // The spine field takes a parsed colour, unlike the tick options, which take the name
        // itself.
        for (Side s : {Side::Left, Side::Right, Side::Bottom, Side::Top}) a->spine(s).color = require_color(text);
    }
    ax->set_facecolor(bg);
    fig.set_facecolor(bg);
    ax->grid(true, {.linestyle = "--", .alpha = 0.5, .color = text});
    ax->legend({.loc = "best", .fontsize = 12, .facecolor = bg, .edgecolor = text, .labelcolor = text, .picker = 5.0});
}

// ---- polar, fields, contours and 3D ---------------------------------------------------------------

inline SurfaceData surface_grid(int n, double (*f)(double, double)) {
    // The result is n x n with z[row * n + col] = f(x[col], y[row]). For n = 3 the order is (-10,
    // -10), (0, -10), (10, -10), (-10, 0) and so on.
    SurfaceData d;
    d.x = linspace(-10, 10, n);
    d.y = d.x;
    // The cast comes before the product, so n * n is not computed as an int.
    d.z.reserve(static_cast<std::size_t>(n) * n);
    for (double y : d.y)
        for (double x : d.x) d.z.push_back(f(x, y));
    return d;
}
// Depends only on the distance from the origin, so the surface is made of round waves with heights
// between -1 and 1.
inline double ripple(double x, double y) { return std::sin(std::sqrt(x * x + y * y)); }
// The same formula as the image scene, here as a plain function because surface_grid takes a
// function pointer.
inline double waves(double x, double y) { return std::sin(x) * std::cos(y); }
inline ContourData wave_data(int n = 200) {
    SurfaceData d = surface_grid(n, waves);
    return {d.x, d.y, d.z};
}

// r = 1 + cos(θ), 200 samples, closed; dotted grid.
inline void polar_cardioid(Figure& fig, const char* title = nullptr) {
    auto ax = fig.add_subplot_as<PolarAxes>(1, 1, 1);
    // The range includes both 0 and 2π, where r is 2, so the last point meets the first and the
    // curve closes without an extra sample.
    const auto t = linspace(0, 2 * 3.141592653589793, 200);
    std::vector<double> r(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) r[i] = 1 + std::cos(t[i]);
    ax->plot(t, r, {.color = "#2980b9", .linewidth = 0.5 + 6 * 7.5 / 31, .label = "1+cos(x)"});
    ax->grid(true, {.linestyle = ":", .alpha = 0.4, .color = "black"});
    ax->tick_params("both", {.color = "black", .labelcolor = "black", .labelsize = 12});
    if (title) ax->set_title(title, {.fontsize = 16, .pad = 10});
    ax->legend({.loc = "best", .fontsize = 10, .facecolor = "white", .edgecolor = "black"});
}

// The field (y, -x) as unit arrows on a 20 x 20 grid, coloured by the speed.
inline void vector_field(Figure& fig) {
    auto ax = fig.add_subplot();
    const auto g = linspace(-10, 10, 20);
    std::vector<double> x, y, u, v, c;
    for (double yv : g)
        for (double xv : g) {
            // Dividing by the length leaves only the direction; the length survives as the colour
            // value. At (3, 4) it would be 5 and the arrow (0.8, -0.6). With 20 samples no point
            // falls on the origin, but an odd count would put one there, and the test then gives a
            // zero arrow instead of 0 / 0.
            const double s = std::hypot(xv, yv);
            x.push_back(xv), y.push_back(yv), c.push_back(s);
            u.push_back(s > 0 ? yv / s : 0.0), v.push_back(s > 0 ? -xv / s : 0.0);
        }
    ax->add_artist(std::make_shared<Quiver>(x, y, u, v, c, QuiverOptions{.cmap = "plasma", .alpha = 0.85}));
    ax->set_title("Campo vetorial", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    apply_style(*ax);
}

// Stream lines of (y, -x) on a 40 x 40 grid.
inline void stream_lines(Figure& fig) {
    auto ax = fig.add_subplot();
    const auto g = linspace(-10, 10, 40);
    std::vector<double> u, v;
    // Unlike the arrows, these vectors keep their full length. The outer loop is y, so u and v
    // hold 40 rows of 40 values.
    for (double yv : g)
        for (double xv : g) u.push_back(yv), v.push_back(-xv);
    ax->add_artist(std::make_shared<StreamplotSet>(g, g, u, v, StreamplotOptions{.density = 1.2, .linewidth = 1.5}));
    ax->set_title("Linhas de corrente", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    apply_style(*ax);
}

// Contour lines of sin(x)·cos(y), a request of 20 levels, labelled at 9 pt.
inline void contour_lines(Figure& fig) {
    auto ax = fig.add_subplot();
    // add_artist hands back the contour set itself, which is what lets the labels be requested on
    // it afterwards.
    auto cs = ax->add_artist(std::make_shared<ContourSet>(wave_data(), ContourOptions{.levels = 20}));
    cs->clabel({.fontsize = 9});
    ax->set_title("Curvas de nível", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    apply_style(*ax, 14, true);
}

// Filled contours of the same grid, 50 levels, colour bar.
inline void filled_contours(Figure& fig) {
    auto ax = fig.add_subplot();
    auto cf = ax->add_artist(std::make_shared<FilledContourSet>(wave_data(), ContourOptions{.levels = 50}));
    fig.colorbar(cf, ax)->tick_params("y", {.color = "black", .labelcolor = "black", .labelsize = 12});
    ax->set_title("Mapa de calor", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    apply_style(*ax, 14, true);
}

// sin(√(x² + y²)) thinned to 50 x 50 over a floor projection, colour bar shrunk to 0.5.
inline std::shared_ptr<Axes3D> surface_floor(Figure& fig, int rows = 1, int cols = 1, int index = 1,
                                             bool colorbar = true) {
    auto ax = fig.add_subplot_as<Axes3D>(rows, cols, index);
    const SurfaceData d = surface_grid(200, ripple);
    // The range is taken from all 200 x 200 values, not from the thinned surface, and needs at
    // least one value to start from.
    double lo = d.z.front(), hi = d.z.front();
    for (double z : d.z) lo = std::min(lo, z), hi = std::max(hi, z);
    // The floor lies a fifth of the data's height below its lowest point: for heights from -1 to 1
    // that is -1 - 0.4 = -1.4.
    const double offset = lo - 0.2 * (hi - lo);
    // Surface and floor get the same vmin and vmax, so one colour means one height on both and the
    // single colour bar serves the two.
    auto surf = ax->plot_surface(d, {.vmin = lo, .vmax = hi, .alpha = 0.9, .max_samples = 50});
    ax->contourf_on_plane(d, {.offset = offset, .levels = 8, .vmin = lo, .vmax = hi, .alpha = 0.85});
    // The lower limit is the floor's own height, so the projection lies on the bottom of the box.
    ax->set_zlim(offset, hi);
    ax->view_init(30, 180);
    if (colorbar) fig.colorbar(surf, ax, ColorbarOptions{.shrink = 0.5});
    return ax;
}

// Uses the default placement, one panel filling the figure, and adds the labels that surface_floor
// leaves to its callers.
inline void surface_cubo_floor(Figure& fig) {
    auto ax = surface_floor(fig);
    ax->set_title("Superfície", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    ax->set_zlabel("z", {.fontsize = 14});
    ax->tick_params("both", {.color = "black", .labelcolor = "black", .labelsize = 12});
    // The z axis has its tick label size set apart from the tick_params call, so a new size has to
    // be written in both places.
    ax->zaxis().tick_label_size = 12;
}

// The bare presentation: a floor plane, a floor map, the surface and hand-drawn x and y axes.
inline void surface_wigner(Figure& fig) {
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = surface_grid(200, ripple);
    double lo = d.z.front(), hi = d.z.front();
    for (double z : d.z) lo = std::min(lo, z), hi = std::max(hi, z);
    SurfaceData floor;
    floor.x = linspace(-10, 10, 20);
    floor.y = floor.x;
    // 400 is 20 * 20, one height for each point of the floor grid; it has to follow the sample
    // count above.
    floor.z.assign(400, lo);
    // The plane and the map share the height lo, so depth cannot tell them apart; the explicit
    // orders 0 and 1 put the map over the plane.
    ax->plot_surface(floor, {.color = "whitesmoke", .alpha = 0.85, .zorder = 0.0});
    ax->contourf_on_plane(d, {.offset = lo, .levels = 15, .vmin = lo, .vmax = hi, .alpha = 0.85, .zorder = 1.0});
    ax->plot_surface(d, {.vmin = lo, .vmax = hi, .alpha = 0.9, .rstride = 2, .cstride = 2, .antialiased = true});
    // The first pass draws the x axis from -10 to 12.5 at y = 0, the second the y axis over the
    // same span at x = 0, both at the floor's height. Each letter stands at 13.5, one unit past
    // the end of its line.
    for (int k = 0; k < 2; ++k) {
        std::vector<double> ax_x{-10, 12.5}, ax_y{0, 0};
        if (k == 1) std::swap(ax_x, ax_y), ax_x = {0, 0}, ax_y = {-10, 12.5};
        ax->plot3D(ax_x, ax_y, {lo, lo}, {.color = "black", .linewidth = 1.5, .marker = ">", .markersize = 8});
        ax->text3D(k == 0 ? 13.5 : 0.0, k == 0 ? 0.0 : 13.5, lo, k == 0 ? "x" : "y",
                   {.fontsize = 18, .ha = "center", .va = "center"});
    }
    // The limits reach past the data's 10 to make room for the lines ending at 12.5 and the
    // letters at 13.5.
    ax->set_xlim(-10, 13.75);
    ax->set_ylim(-10, 13.75);
    ax->set_zlim(lo, hi);
    ax->set_axis_on(false);
    // Seen from the quadrant the two axes point into, so that both arrows and letters show.
    ax->view_init(25, 45);
}

// The reference mosaic: two curves, filled contours and the surface.
inline void mosaic_reference(Figure& fig) {
    fig.subplots_adjust(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.35, 0.45);
    const auto x = linspace(-10, 10, 200);
    // One title style for the four panels, so that curves, map and surface can be compared under
    // the same heading.
    const TitleStyle ts{.fontsize = 11, .pad = 5, .weight = QFont::Bold};
    for (int k = 0; k < 2; ++k) {
        auto ax = fig.add_subplot(2, 2, k + 1);
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = k == 0 ? std::sin(x[i]) : std::cos(x[i]);
        ax->plot(x, y, {.color = "#2980b9", .linewidth = 1.95});
        ax->set_title(k == 0 ? "Seno" : "Cosseno", ts);
        ax->tick_params("both", {.labelsize = 8});
    }
    auto heat = fig.add_subplot(2, 2, 3);
    heat->add_artist(std::make_shared<FilledContourSet>(wave_data(), ContourOptions{.levels = 50}));
    heat->set_title("Calor 2D", ts);
    heat->tick_params("both", {.labelsize = 8});
    // Takes the fourth cell without a colour bar; the returned axes then get the title and small
    // ticks that fit a mosaic.
    auto s = surface_floor(fig, 2, 2, 4, false);
    s->set_title("Superfície 3D", ts);
    s->tick_params("both", {.labelsize = 8});
    s->zaxis().tick_label_size = 8;
}

// A mosaic with a polar panel beside 2D and 3D ones (bold titles over every kind).
inline void mosaic_polar(Figure& fig) {
    fig.subplots_adjust(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.35, 0.45);
    const TitleStyle ts{.fontsize = 11, .pad = 5, .weight = QFont::Bold};
    // The same t and r feed three panels: twice as angle and radius, and once as plain x and y,
    // where the closed curve becomes a wave from 2 down to about 0 and back to 2.
    const auto t = linspace(0, 2 * 3.141592653589793, 200);
    auto p = fig.add_subplot_as<PolarAxes>(2, 2, 1);
    std::vector<double> r(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) r[i] = 1 + std::cos(t[i]);
    p->plot(t, r, {.color = "#2980b9", .linewidth = 1.95, .label = "1+cos(θ)"});
    p->set_title("Polar", ts);
    p->tick_params("both", {.labelsize = 8});
    p->legend({.loc = "best", .fontsize = 8, .facecolor = "white", .edgecolor = "black"});
    auto ax = fig.add_subplot(2, 2, 2);
    ax->plot(t, r, {.color = "#27ae60", .linewidth = 1.95});
    ax->set_title("Cartesiano", ts);
    ax->tick_params("both", {.labelsize = 8});
    // Here the surface keeps its colour bar, which has to fit beside it within a single cell.
    auto s = surface_floor(fig, 2, 2, 3, true);
    s->set_title("Superfície 3D", ts);
    s->tick_params("both", {.labelsize = 8});
    s->zaxis().tick_label_size = 8;
    auto big = fig.add_subplot_as<PolarAxes>(2, 2, 4);
    big->plot(t, r, {.color = "#e74c3c", .linewidth = 1.95});
    // 18 pt against 11 pt in the other panels, with the same pad, so this cell shows how a larger
    // title sits over a polar panel.
    big->set_title("Título grande", {.fontsize = 18, .pad = 5, .weight = QFont::Bold});
    big->tick_params("both", {.labelsize = 10});
}

}  // namespace kovra::fig::gallery
