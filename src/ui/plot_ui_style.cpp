// Styling of a drawn axes from the Style tab and the axis range of the Graph tab.
#include <QCheckBox>
#include <QComboBox>

#include <cmath>
#include <optional>
#include <string>

#include "core/numerics/text_format.h"
#include "figure/axes.h"
#include "figure/three_d/axes3d.h"
#include "figure/figure.h"
#include "figure/legend.h"
#include "figure/polar/polar_axes.h"
#include "ui/annotations/legend_editor.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/panel/widgets/readers.h"

namespace kovra {

namespace {

constexpr const char* DARK_BACKGROUND = "#1a1a2e";

// Each reader looks at the control only when the panel has it.
template <class Control>
const Control* control(const SidebarUI* s, Control* SidebarUI::*member) {
    return s ? s->*member : nullptr;
}

int whole_value(const SidebarUI* s, SliderRow* SidebarUI::*member, double fallback) {
    return static_cast<int>(std::trunc(value(control(s, member), fallback)));
}

int base_font_size(const SidebarUI* s) { return whole_value(s, &SidebarUI::font_size_slider, 14); }

bool is_dark(const SidebarUI* s) { return checked(control(s, &SidebarUI::dark_mode), false); }

// Title and axis labels follow the text colour so they stay legible on the dark background.
std::string text_color(const SidebarUI* s) { return is_dark(s) ? "white" : "black"; }

// A range entry read as a finite double; empty, unreadable, inf and nan all count as not a number.
std::optional<double> range_value(const SidebarUI* s, Entry* SidebarUI::*member) {
    const Entry* entry = control(s, member);
    if (!entry) return std::nullopt;
    return parse_finite(entry->text().toStdString());
}

void recolor_labels(fig::Axes& ax, const std::string& color) {
    fig::TitleStyle title = ax.title_style();
    title.color = color;
    ax.set_title(ax.get_title(), title);
    if (ax.kind() == fig::AxesKind::Polar) return;
    fig::LabelStyle xl = ax.xlabel_style(), yl = ax.ylabel_style();
    xl.color = color;
    yl.color = color;
    ax.set_xlabel(ax.get_xlabel(), xl);
    ax.set_ylabel(ax.get_ylabel(), yl);
    if (auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax)) {
        fig::LabelStyle zl = ax3->zaxis().label_style;
        zl.color = color;
        ax3->set_zlabel(ax3->get_zlabel(), zl);
    }
}

// Ticks, tick numbers, axis labels, title and borders of one axes, and the boxed notes inside it.
// Texts of another colour (contour labels, errors) keep theirs; only their boxes follow the face.
void recolor_axes(fig::Axes& ax, const std::string& fg, const std::string& bg) {
    const QColor text_c(QString::fromStdString(fg)), face_c(QString::fromStdString(bg));
    recolor_labels(ax, fg);
    ax.tick_params("both", {.color = fg, .labelcolor = fg});
    // Axis lines of a 3D axes are its bottom spine; a polar axes' border is its circle.
    for (fig::Side side : {fig::Side::Left, fig::Side::Right, fig::Side::Bottom, fig::Side::Top})
        ax.spine(side).color = text_c;
    if (auto* pol = dynamic_cast<fig::PolarAxes*>(&ax)) pol->outer_spine().color = text_c;
    if (auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax)) {
        ax3->zaxis().tick_color = text_c;
        ax3->zaxis().tick_label_color = text_c;
    }
    // Transparent faces (twins, colour bars) stay transparent.
    if (ax.facecolor().alpha() > 0) ax.set_facecolor(face_c);
    // Black or white is the text colour of either face; any other colour is the text's own.
    const auto follow = [](QColor& c, const QColor& to) {
        if (c.rgb() != QColor(Qt::black).rgb() && c.rgb() != QColor(Qt::white).rgb()) return;
        const int alpha = c.alpha();
        c = to;
        c.setAlpha(alpha);
    };
    for (const auto& t : ax.texts()) {
        if (!t->bbox()) continue;
        QColor face = face_c;
        face.setAlpha(t->bbox()->facecolor.alpha());
        t->bbox()->facecolor = face;
        follow(t->bbox()->edgecolor, text_c);
        QColor c = t->color();
        follow(c, text_c);
        t->set_color(c);
    }
}

}  // namespace

const char* PlotUI::error_text_color(const SidebarUI* s) { return is_dark(s) ? "#ff8a80" : "red"; }

void PlotUI::apply_theme_colors(fig::Figure& figure, const SidebarUI* s) {
    const bool dark = is_dark(s);
    const std::string fg = dark ? "white" : "black";
    const std::string bg = dark ? DARK_BACKGROUND : "white";
    figure.set_facecolor(bg);
    for (const auto& ax : figure.axes()) recolor_axes(*ax, fg, bg);
}

void PlotUI::_apply_labels(fig::Axes& ax, const SidebarUI* s) {
    const int F = base_font_size(s);
    const std::string color = text_color(s);

    if (const Entry* title = control(s, &SidebarUI::title_entry)) {
        fig::TitleStyle style = ax.title_style();
        style.fontsize = F + 2;
        style.pad = 10.0;
        style.color = color;
        ax.set_title(title->text().toStdString(), style);
    }
    if (ax.kind() == fig::AxesKind::Polar) return;

    const auto set_label = [&](Entry* SidebarUI::*member, auto setter, const fig::LabelStyle& current) {
        const Entry* entry = control(s, member);
        if (!entry) return;
        fig::LabelStyle style = current;
        style.fontsize = F;
        style.color = color;
        setter(entry->text().toStdString(), style);
    };
    set_label(&SidebarUI::xlabel_entry,
              [&](std::string t, const fig::LabelStyle& st) { ax.set_xlabel(std::move(t), st); }, ax.xlabel_style());
    set_label(&SidebarUI::ylabel_entry,
              [&](std::string t, const fig::LabelStyle& st) { ax.set_ylabel(std::move(t), st); }, ax.ylabel_style());
    if (auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax))
        set_label(&SidebarUI::zlabel_entry,
                  [&](std::string t, const fig::LabelStyle& st) { ax3->set_zlabel(std::move(t), st); },
                  ax3->zaxis().label_style);
}

void PlotUI::apply_style(fig::Axes& ax, const SidebarUI* s) {
    const fig::AxesKind kind = ax.kind();
    const bool polar = kind == fig::AxesKind::Polar;
    const bool three_d = kind == fig::AxesKind::ThreeD;
    const int F = base_font_size(s);

    // 1. Colours.
    const bool dark = is_dark(s);
    const std::string fg = dark ? "white" : "black";
    const std::string bg = dark ? DARK_BACKGROUND : "white";
    recolor_labels(ax, fg);

    // 2. Ticks of x and y (and z on 3D axes, which would otherwise stay black on the dark background).
    ax.tick_params("both", {.color = fg, .labelcolor = fg, .labelsize = double(F - 2)});
    auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax);
    if (ax3) {
        const QColor c = fg == "white" ? QColor(Qt::white) : QColor(Qt::black);
        ax3->zaxis().tick_color = c;
        ax3->zaxis().tick_label_color = c;
        ax3->zaxis().tick_label_size = F - 2;
    }

    // 3. Box.
    if (!three_d) {
        const QColor c(QString::fromStdString(fg));
        for (fig::Side side : {fig::Side::Left, fig::Side::Right, fig::Side::Bottom, fig::Side::Top})
            ax.spine(side).color = c;
        if (auto* pol = dynamic_cast<fig::PolarAxes*>(&ax)) pol->outer_spine().color = c;  // its border is the circle
        const QCheckBox* box = control(s, &SidebarUI::box_style);
        if (!polar && box && !box->isChecked()) {
            ax.spine(fig::Side::Top).visible = false;
            ax.spine(fig::Side::Right).visible = false;
        }
    }

    // 4. Background of the axes and of the whole figure; everything else drawn on it (twins, colour
    // bars, overlays, notes) takes the same text colour.
    ax.set_facecolor(bg);
    if (fig::Figure* figure = ax.figure()) apply_theme_colors(*figure, s);

    // 5. Grid.
    if (checked(control(s, &SidebarUI::show_grid), false)) {
        ax.grid(true, fig::GridStyle{.linestyle = "--", .alpha = 0.5, .color = fg});
    } else if (polar) {
        ax.grid(true, fig::GridStyle{.linestyle = ":", .alpha = 0.4, .color = fg});
    }

    // 6. Legend, built anew when something carries a label.
    if (!ax.legend_handles().empty()) {
        std::string loc = text(control(s, &SidebarUI::legend_position), "best");
        if (!fig::parse_legend_loc(loc)) loc = "best";
        fig::LegendOptions options;
        options.loc = loc;
        options.fontsize = whole_value(s, &SidebarUI::legend_fontsize_slider, F - 2);
        options.facecolor = bg;
        options.edgecolor = fg;
        options.labelcolor = fg;
        options.frameon = checked(control(s, &SidebarUI::legend_frame_cb), true);
        options.shadow = checked(control(s, &SidebarUI::legend_shadow_cb), false);
        options.picker = LEGEND_EDITOR_PICK_TOLERANCE;
        if (auto legend = ax.legend(options)) {
            legend->set_picker(LEGEND_EDITOR_PICK_TOLERANCE);
            legend->set_visible(checked(control(s, &SidebarUI::show_legend), true));
        }
    }

    // 7. Fixed axis window on plain axes; the first text that is not a number ends it.
    if (checked(control(s, &SidebarUI::fix_axis_window), false) && kind == fig::AxesKind::Cartesian) {
        [&] {
            const auto x0 = range_value(s, &SidebarUI::xmin);
            if (!x0) return;
            const auto x1 = range_value(s, &SidebarUI::xmax);
            if (!x1) return;
            ax.set_xlim(*x0, *x1);
            const auto y0 = range_value(s, &SidebarUI::ymin);
            if (!y0) return;
            const auto y1 = range_value(s, &SidebarUI::ymax);
            if (!y1) return;
            ax.set_ylim(*y0, *y1);
        }();
    }

    // 8. Tick numbers follow their boxes (marks stay), so an axes reused in overlay mode gets its
    // numbers back when the box is ticked again.
    if (!polar) {
        ax.set_xticklabels_visible(checked(control(s, &SidebarUI::show_x_labels), true));
        ax.set_yticklabels_visible(checked(control(s, &SidebarUI::show_y_labels), true));
        if (ax3) ax3->set_zticklabels_visible(checked(control(s, &SidebarUI::show_z_labels), true));
    }
}

bool PlotUI::_dark_mode(const SidebarUI* s) { return is_dark(s); }
std::string PlotUI::_text_color(const SidebarUI* s) { return text_color(s); }

}  // namespace kovra
