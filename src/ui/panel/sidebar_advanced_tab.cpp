// The "Avançado" tab: 3D view controls and, in the theoretical environment, the cross sections
// of a surface, the floor projection and the conversion of a surface into a 2D map.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/numerics/text_format.h"
#include "ui/panel/sidebar_tab_parts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/style/theme.h"
#include "ui/panel/vocabularies_style.h"
#include "ui/panel/widgets/button.h"

namespace kovra {

namespace {

using panel::indented_row;

// Cuts the fraction toward zero without rounding: 199.9 gives "199" and -0.5 gives "0". The value
// must be finite and fit a long long, or the cast is undefined.
std::string whole(double v) { return std::to_string(static_cast<long long>(std::trunc(v))); }

}  // namespace

// Adds the controls from top to bottom, so the order of the statements is the order on the page.
// With no layout for the tab it returns before setting any member. In the experimental environment
// it stops after the elevation row: the cross-section, floor and conversion members are not set
// here, and code shared by both environments must allow for that.
void SidebarUI::_build_advanced_tab() {
    QVBoxLayout* page = page_layout(_tab_advanced);
    if (!page) return;

    _section_header(page, QStringLiteral("Controles 3D"), QString::fromLatin1(_ACCENT), QStringLiteral("🔷"));
    make_caption(page, QStringLiteral("Estilo 3D:"));
    axis_3d_style = panel::make_combo(AXIS_3D_STYLES, QStringLiteral("Cubo Completo"));
    indented_row(page)->addWidget(axis_3d_style);

    // A span of 350 in 70 steps moves the slider by 5, and the start value 200 is step 30. The row
    // returns a pair whose first part is the slider.
    resolution_slider = _slider_row(page, QStringLiteral("Resolução da Malha"), 50, 400, 70, 200, {},
                                    [](double v) { return whole(v) + " pts"; })
                            .first;
    // Steps of 0.05 (1.0 / 20), which two decimals show in full; the start value 0.9 is step 18.
    alpha_slider = _slider_row(page, QStringLiteral("Transparência Superfície"), 0.0, 1.0, 20, 0.9, {},
                               [](double v) { return fmt_f(v, 2); })
                       .first;
    alpha_floor_slider = _slider_row(page, QStringLiteral("Transparência do Piso"), 0.0, 1.0, 20, 0.85, {},
                                     [](double v) { return fmt_f(v, 2); })
                             .first;
    // 250 lies beyond the upper end: the row holds 180.
    azim_slider = _slider_row(page, QStringLiteral("Azimute (Rot. Horizontal)"), -180, 180, 360, 250, {},
                              [](double v) { return whole(v) + "°"; })
                      .first;
    // 180 degrees in 180 steps: one degree each, so whole() has no fraction to cut.
    elev_slider = _slider_row(page, QStringLiteral("Elevação (Rot. Vertical)"), -90, 90, 180, 30, {},
                              [](double v) { return whole(v) + "°"; })
                      .first;

    if (experimental()) return;

    _section_header(page, QStringLiteral("Cortes Transversais (3D)"), QString::fromLatin1(_ORANGE),
                    QStringLiteral("✂"));
    show_cross_sections = make_check(page, QStringLiteral("Ativar Cortes Transversais"));

    // The count label follows the slider on every move and whenever a value is set on it.
    cross_section_count = _slider_row(page, QStringLiteral("Nº de cortes:"), 1, 5, 4, 3, {},
                                      [](double v) { return whole(v); })
                              .first;
    _cross_lbl = cross_section_count->value_label();
    _cross_lbl->setFixedWidth(30);

    make_caption(page, QStringLiteral("Posições (% separadas por vírgula):"));
    // Three positions, as many as the count slider's start value; change the two defaults
    // together.
    cross_positions = new Entry(QStringLiteral("20, 50, 80"), QStringLiteral("Ex: 20, 50, 80"), true, 11);
    indented_row(page)->addWidget(cross_positions);

    show_floor_map = make_check(page, QStringLiteral("Projetar distribuição no piso"));
    show_floor_map->setChecked(true);

    _sep(page);
    quick_2d_btn = make_button(QStringLiteral("🗺  Converter 3D → Mapa 2D"), ButtonLook{_ACCENT, {}, 34});
    indented_row(page)->addWidget(quick_2d_btn);
}

}  // namespace kovra
