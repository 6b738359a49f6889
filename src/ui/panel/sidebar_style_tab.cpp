// The "Estilo" tab: titles and labels, font and line, curve colours with the palette, the
// theoretical derivative, colour map, visual options, tick visibility and legend.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/numerics/text_format.h"
#include "ui/panel/sidebar_tab_parts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/style/theme.h"
#include "ui/panel/vocabularies_style.h"

namespace kovra {

namespace {

using panel::indented_row;
using panel::qstr;

// Builds the style page section by section and keeps the controls in SidebarUI members, with their
// starting states set along the way. The palette is the interactive part: a click on a swatch runs
// _append_color, which adds that colour to the comma-separated text of curve_colors_entry, the
// same field the user can type in. The derivative section exists only outside experimental mode.
// The small helpers above the builder format slider values, make a captioned field and style a
// swatch.
std::string whole_with(double v, const char* unit) {
    return std::to_string(static_cast<long long>(std::trunc(v))) + unit;
}

// Adds the colon itself, so pass the caption without one. The field starts empty and shows the
// placeholder.
Entry* labelled_entry(QVBoxLayout* page, const QString& caption, const QString& placeholder) {
    make_caption(page, caption + QStringLiteral(":"));
    auto* entry = new Entry(QString(), placeholder, false, 11);
    indented_row(page)->addWidget(entry);
    return entry;
}

// The hover rule repeats the background, so that pointing at a swatch changes only its border and
// the colour stays true. Zero padding leaves the small fixed square to the colour.
QString swatch_style(const QString& color) {
    return QStringLiteral(
               "QPushButton { background-color: %1; border: 1px solid #555; border-radius: 3px; padding: 0px; }"
               "QPushButton:hover { background-color: %1; border: 1px solid %2; }"
               "QPushButton:focus { outline: none; }")
        .arg(color, QLatin1String(_ACCENT));
}

}  // namespace

// Adds a separator only where one is needed. An empty field plus "red" gives "red"; "red" plus
// "green" gives "red, green"; "red, " is trimmed to "red," and becomes "red,green". Existing
// entries stay in place and a colour clicked twice is listed twice, so a colour can be repeated
// for several curves.
void SidebarUI::_append_color(const QString& color) {
    if (!curve_colors_entry) return;
    QString current = curve_colors_entry->text().trimmed();
    if (!current.isEmpty() && !current.endsWith(QLatin1Char(','))) current += QStringLiteral(", ");
    curve_colors_entry->setText(current + color);
}

void SidebarUI::_build_style_tab() {
    QVBoxLayout* page = page_layout(_tab_style);
    if (!page) return;

    _section_header(page, QStringLiteral("Títulos e Rótulos"), QString::fromLatin1(_ACCENT), QStringLiteral("🏷"));
    title_entry = labelled_entry(page, QStringLiteral("Título do gráfico"), QStringLiteral("Título"));
    xlabel_entry = labelled_entry(page, QStringLiteral("Eixo X"), QStringLiteral("Rótulo X"));
    ylabel_entry = labelled_entry(page, QStringLiteral("Eixo Y"), QStringLiteral("Rótulo Y"));
    zlabel_entry = labelled_entry(page, QStringLiteral("Eixo Z (3D)"), QStringLiteral("Rótulo Z"));

    _section_header(page, QStringLiteral("Fonte e Linha"), QString::fromLatin1(_GREEN), QStringLiteral("✒"));
    // whole_with cuts the fraction, so 14.8 reads "14 pt".
    font_size_slider = _slider_row(page, QStringLiteral("Tamanho da Fonte"), 8, 36, 28, 14, {},
                                   [](double v) { return whole_with(v, " pt"); })
                           .first;
    // The range starts at 0.5, which whole_with would show as 0, so this caption keeps a decimal.
    linewidth_slider = _slider_row(page, QStringLiteral("Espessura da Linha"), 0.5, 8, 31, 2.0, {},
                                   [](double v) { return fmt_f(v, 1) + " px"; })
                           .first;

    _section_header(page, QStringLiteral("Cores das Curvas 2D"), QString::fromLatin1(_ORANGE), QStringLiteral("🎨"));
    make_help(page,
              QStringLiteral("Cores separadas por vírgula (nome ou #hex).\n"
                             "Deixe vazio para usar a paleta automática.\n"
                             "Ex: #2980b9, #e74c3c, green"),
              10);
    curve_colors_entry = new Entry(QString(), QStringLiteral("blue, red, green …"), true, 11);
    indented_row(page)->addWidget(curve_colors_entry);
    make_help(page, QStringLiteral("Clique para acrescentar à lista:"), 10);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    // Keeps pointers from an earlier build out of the list; it does not delete the buttons.
    _palette_buttons.clear();
    for (std::size_t i = 0; i < PALETTE_COLORS.size(); ++i) {
        const QString color = qstr(PALETTE_COLORS[i]);
        // After a skipped name, positions in _palette_buttons no longer match those in
        // PALETTE_COLORS: if colour 3 is skipped, button 3 carries colour 4. Identify a swatch by
        // its paletteColor property, not by its position.
        if (!QColor::isValidColorName(color)) continue;  // the cell stays empty
        auto* swatch = new QPushButton;
        swatch->setFixedSize(22, 22);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setToolTip(color);
        swatch->setProperty("paletteColor", color);
        swatch->setStyleSheet(swatch_style(color));
        // The colour is captured by value because the local variable ends with each pass of the
        // loop, long before a click. Naming this as the context drops the connection when the
        // sidebar is destroyed.
        connect(swatch, &QPushButton::clicked, this, [this, color] { _append_color(color); });
        // Fills the grid row by row from the palette index: index 0 is the top left cell, and
        // index PALETTE_COLUMNS starts the second row.
        grid->addWidget(swatch, int(i) / PALETTE_COLUMNS, int(i) % PALETTE_COLUMNS);
        _palette_buttons.push_back(swatch);
    }
    QHBoxLayout* grid_row = indented_row(page, 10, 8);
    grid_row->addLayout(grid);
    // Without this stretch the grid would spread its cells over the full width of the page.
    grid_row->addStretch(1);

    if (!experimental()) {
        _section_header(page, QStringLiteral("Derivada Teórica"), QString::fromLatin1(_PURPLE), QStringLiteral("∂"));
        // Left unset in experimental mode, so readers of show_derivative_theo must check for it
        // first.
        show_derivative_theo = make_check(page, QStringLiteral("Mostrar d/dx no eixo secundário (Y2)"));
    }

    _section_header(page, QStringLiteral("Mapa de Cores (Colormap)"), QString::fromLatin1(_ACCENT),
                    QStringLiteral("🌈"));
    // This menu is not editable: if "viridis" were dropped from CMAPS, the first entry would be
    // selected instead. The same holds for "best" in the legend menu.
    cmap_selector = panel::make_combo(CMAPS, QStringLiteral("viridis"));
    indented_row(page)->addWidget(cmap_selector);

    _section_header(page, QStringLiteral("Opções Visuais"), QString::fromLatin1(_GREEN), QStringLiteral("🖥"));
    dark_mode = make_check(page, QStringLiteral("Modo Escuro"));
    show_grid = make_check(page, QStringLiteral("Mostrar Grade"));
    box_style = make_check(page, QStringLiteral("Borda Completa (Box Style)"));
    show_colorbar = make_check(page, QStringLiteral("Barra de Cores (Colorbar)"));
    // The only one of these four options that is switched on here.
    show_colorbar->setChecked(true);

    _section_header(page, QStringLiteral("Visibilidade dos Eixos"), QString::fromLatin1(_ACCENT),
                    QStringLiteral("📊"));
    show_x_labels = make_check(page, QStringLiteral("Mostrar números do Eixo X"));
    show_y_labels = make_check(page, QStringLiteral("Mostrar números do Eixo Y"));
    show_z_labels = make_check(page, QStringLiteral("Mostrar números do Eixo Z (3D)"));
    // Tick numbers start visible on all three axes. The Z box is made in both modes and for every
    // graph type.
    for (QCheckBox* box : {show_x_labels, show_y_labels, show_z_labels}) box->setChecked(true);

    _section_header(page, QStringLiteral("Legenda"), QString::fromLatin1(_TEAL), QStringLiteral("📋"));
    show_legend = make_check(page, QStringLiteral("Mostrar Legenda"));
    show_legend->setChecked(true);
    make_caption(page, QStringLiteral("Posição:"));
    legend_position = panel::make_combo(LEGEND_POSITIONS, QStringLiteral("best"));
    indented_row(page)->addWidget(legend_position);
    legend_fontsize_slider = _slider_row(page, QStringLiteral("Fonte da Legenda"), 6, 28, 22, 10, {},
                                         [](double v) { return whole_with(v, " pt"); })
                                 .first;
    legend_frame_cb = make_check(page, QStringLiteral("Exibir borda (frame)"));
    // The frame starts on, like the legend itself, while the shadow below is not switched on here.
    legend_frame_cb->setChecked(true);
    legend_shadow_cb = make_check(page, QStringLiteral("Sombra"));
}

}  // namespace kovra
