// The experimental top of the "Gráfico" tab: the data file, the two columns, the curve format
// and the quick total-area button.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "ui/dialogs.h"
#include "ui/panel/sidebar_tab_parts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/panel/vocabularies_experimental.h"
#include "ui/panel/widgets/button.h"
#include "ui/style/theme.h"

namespace kovra {

using panel::indented_row;

namespace {

// Fills the experimental top of the page from top to bottom, so the order of the statements is the
// order on screen. Each control goes into a SidebarUI member, through which other code reaches it
// after the build. Both column menus open with "--" as their one entry. The colour button is the
// one control wired here: its click runs _pick_exp_color, which hands the text of the colour entry
// to the dialog and writes the choice back. The line style and marker menus take their labels from
// the vocabulary tables.
QLabel* axis_letter(const QString& letter) {
    auto* label = new QLabel(letter);
    label->setFont(ui_font(12, true));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(_ACCENT)));
    label->setFixedWidth(22);
    return label;
}

// "--" is both the one option and the initial text, so make_combo finds it at index 0 and selects
// it. The fixed width keeps the X and Y menus equal whatever entries they hold later.
QComboBox* column_selector() {
    auto* box = panel::make_combo(std::array<std::string_view, 1>{"--"}, QStringLiteral("--"));
    box->setFixedWidth(120);
    return box;
}

}  // namespace

void SidebarUI::_build_graph_tab_experimental(QVBoxLayout* page) {
    _section_header(page, QStringLiteral("Arquivo de Dados"), QString::fromLatin1(_ACCENT), QStringLiteral("📂"));
    file_label = new QLabel(QStringLiteral("Nenhum arquivo carregado"));
    file_label->setFont(ui_font(10));
    file_label->setStyleSheet(QStringLiteral("color: gray;"));
    // A long text breaks into further lines at its word gaps and stays within 270 px instead of
    // widening the panel.
    file_label->setWordWrap(true);
    file_label->setMaximumWidth(270);
    file_label->setContentsMargins(8, 2, 8, 2);
    page->addWidget(file_label);
    load_data_btn = make_button(QStringLiteral("📂  Abrir Arquivo de Dados"), ButtonLook{_ACCENT, {}});
    indented_row(page)->addWidget(load_data_btn);

    _section_header(page, QStringLiteral("Colunas"), QString::fromLatin1(_GREEN), QStringLiteral("🗂"));
    QHBoxLayout* columns = indented_row(page);
    col_x_selector = column_selector();
    col_y_selector = column_selector();
    columns->addWidget(axis_letter(QStringLiteral("X:")));
    columns->addWidget(col_x_selector);
    columns->addWidget(axis_letter(QStringLiteral("Y:")));
    columns->addWidget(col_y_selector);
    columns->addStretch(1);
    make_caption(page, QStringLiteral("Rótulo da curva:"));
    legend_label = new Entry(QStringLiteral("Dados"), QStringLiteral("Ex: Amostra 1"), false, 11);
    indented_row(page)->addWidget(legend_label);

    _section_header(page, QStringLiteral("Formato da Curva"), QString::fromLatin1(_ORANGE), QStringLiteral("🎨"));
    make_caption(page, QStringLiteral("Estilo de linha:"));
    // The table holds pairs while make_combo wants plain labels, so the first members are gathered
    // here. The size comes from the table at compile time, so a new style reaches the menu with no
    // change here. The views may end with this function, as make_combo turns each into a QString.
    std::array<std::string_view, LINE_STYLES.size()> styles{};
    for (std::size_t i = 0; i < styles.size(); ++i) styles[i] = LINE_STYLES[i].first;
    // Both menus take typed labels too: an unknown one draws a solid line, or no marker.
    exp_line_style = panel::make_combo(styles, panel::qstr(LINE_STYLES[0].first), 11, true);
    // Has to follow make_combo, which sets the ui font itself.
    exp_line_style->setFont(mono_font(11));
    indented_row(page)->addWidget(exp_line_style);
    make_caption(page, QStringLiteral("Marcador:"));
    std::array<std::string_view, MARKERS.size()> markers{};
    for (std::size_t i = 0; i < markers.size(); ++i) markers[i] = MARKERS[i].first;
    exp_marker = panel::make_combo(markers, panel::qstr(MARKERS[0].first), 11, true);
    exp_marker->setFont(mono_font(11));
    indented_row(page)->addWidget(exp_marker);
    // The caption cuts the fraction instead of rounding: 6.9 reads "6 pt".
    exp_marker_size = _slider_row(page, QStringLiteral("Tamanho do marcador"), 2, 20, 18, 6, {}, [](double v) {
                          return std::to_string(static_cast<long long>(std::trunc(v))) + " pt";
                      }).first;

    make_caption(page, QStringLiteral("Cor da curva (nome ou #hex):"));
    QHBoxLayout* color_row = indented_row(page);
    // Starts empty, so the hint "auto (paleta)" shows until a colour is typed or picked.
    exp_color_entry = new Entry(QString(), QStringLiteral("auto (paleta)"), true, 11);
    exp_color_entry->setFixedWidth(170);
    exp_color_btn = make_button(QStringLiteral("🎨"), ButtonLook{_DARK_BG, QString::fromLatin1(_GRAY_SEP), 30});
    exp_color_btn->setFixedSize(40, 30);
    connect(exp_color_btn, &QPushButton::clicked, this, &SidebarUI::_pick_exp_color);
    color_row->addWidget(exp_color_entry);
    color_row->addWidget(exp_color_btn);
    color_row->addStretch(1);

    _section_header(page, QStringLiteral("Cálculos Rápidos"), QString::fromLatin1(_PURPLE), QStringLiteral("⚡"));
    calc_integral_btn = make_button(QStringLiteral("∫  Calcular Área Total"), ButtonLook{_PURPLE, {}, 32});
    indented_row(page)->addWidget(calc_integral_btn);
}

// The entry exists only once the experimental top has been built, and the dialogs may be absent;
// in either case the click does nothing. The dialog gets the text as typed, which can be empty or
// a colour name.
void SidebarUI::_pick_exp_color() {
    if (!dialogs || !exp_color_entry) return;
    const auto picked = dialogs->choose_color("Cor da Curva Experimental", exp_color_entry->text().toStdString());
    // A dialog that ends without a colour leaves the typed text as it was.
    if (picked) exp_color_entry->setText(QString::fromStdString(*picked));
}

}  // namespace kovra
