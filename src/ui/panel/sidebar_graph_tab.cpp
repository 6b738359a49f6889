// The "Gráfico" tab: expression section (theoretical; the experimental top is built apart), axis range, axis window and annotations.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/panel/sidebar_tab_parts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/style/theme.h"
#include "ui/panel/vocabularies.h"
#include "ui/panel/widgets/button.h"

namespace kovra {

using panel::indented_row;

// Builds the page in a fixed order: a top that depends on the mode, then axis range, annotations
// and the mosaic section. The order matters beyond looks: the theoretical top creates graph_type,
// and the mosaic builder, which runs last, connects to that menu if it exists. experimental()
// picks the top here and also decides in _build_axis_range whether the data clipping box is made.
// The builders leave their widgets in SidebarUI members, and no button click is connected in them.
void SidebarUI::_build_graph_tab() {
    QVBoxLayout* page = page_layout(_tab_graph);
    if (experimental()) _build_graph_tab_experimental(page);
    else _build_theoretical_expression(page);
    _build_axis_range(page);
    _build_annotations(page);
    _build_mosaic_section(page);
}

void SidebarUI::_build_theoretical_expression(QVBoxLayout* page) {
    _section_header(page, QStringLiteral("Tipo e Expressão"), QString::fromLatin1(_GREEN), QStringLiteral("📐"));

    make_caption(page, QStringLiteral("Tipo de Gráfico:"));
    graph_type = new QComboBox;
    graph_type->setFont(ui_font(12));
    panel::style_combo(graph_type);
    // Lets the popup grow to the whole list instead of scrolling after Qt's default number of
    // rows.
    graph_type->setMaxVisibleItems(int(GRAPH_TYPES.size()));
    // A string_view need not end in a zero byte, so its length is passed along.
    for (std::string_view entry : GRAPH_TYPES)
        graph_type->addItem(QString::fromUtf8(entry.data(), qsizetype(entry.size())));
    // The box is not editable, so this selects the entry with exactly this text. Were "2D" missing
    // from GRAPH_TYPES, the first entry would stay selected.
    graph_type->setCurrentText(QStringLiteral("2D"));
    indented_row(page)->addWidget(graph_type);

    polar_degrees = make_check(page, QStringLiteral("Polar em graus (0–360°)"), 10);

    make_help(page, QStringLiteral("Expressão  (';' = múltiplas curvas  |  mosaic() = grade):"), 10);
    make_help(page,
              QStringLiteral("  mosaic(L, C, expr1|Titulo, tipo:expr2, expr3|T|params, ...)\n"
                             "  Ex: mosaic(2,2, sin(x)|Seno, cos(x), Contourf:sin(x)*cos(y), Polar:1+cos(x))"),
              8, true);
    // The first argument is the starting text and the second the hint of an empty field: the tab
    // opens with sin(x) ready to plot, and the hint shows the ';' form for two curves.
    expression_entry = new Entry(QStringLiteral("sin(x)"), QStringLiteral("sin(x); cos(x)"), true, 12);
    indented_row(page)->addWidget(expression_entry);

    make_caption(page, QStringLiteral("Parâmetros e Variáveis:"));
    make_help(page, QStringLiteral("sigma=9\nA=sigma**2\nb=x*A  (usa variável x)\nBOX=Texto no gráfico"), 10, true);
    // Opens with the BOX= key from the help above already typed, its value still empty.
    params_box = new TextBox(QStringLiteral("BOX="), 90, true, 12);
    indented_row(page)->addWidget(params_box);

    _sep(page);
    theo_calc_integral_btn = make_button(QStringLiteral("∫  Integral Teórica"), ButtonLook{_PURPLE, {}, 32});
    indented_row(page)->addWidget(theo_calc_integral_btn);
}

void SidebarUI::_build_axis_range(QVBoxLayout* page) {
    _section_header(page, QStringLiteral("Intervalo dos Eixos"), QString::fromLatin1(_ACCENT), QStringLiteral("📏"));

    // Builds one line with the lower and upper limit of an axis. low and high are references to
    // the member pointers, so the X call sets xmin and xmax themselves. Mind the order: the hint
    // comes before the text here, while Entry takes the text first. For xmin the pair "Xmin",
    // "-10" becomes a field holding -10 with the hint Xmin.
    const auto axis_line = [page](const QString& letter, Entry*& low, const QString& low_hint, const QString& low_text,
                                  Entry*& high, const QString& high_hint, const QString& high_text) {
        QHBoxLayout* row = indented_row(page);
        auto* label = new QLabel(letter);
        label->setFont(ui_font(12, true));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(_ACCENT)));
        label->setFixedWidth(22);
        low = new Entry(low_text, low_hint, true, 12);
        high = new Entry(high_text, high_hint, true, 12);
        low->setFixedWidth(90);
        high->setFixedWidth(90);
        row->addWidget(label);
        row->addWidget(low);
        row->addWidget(high);
        // Takes the spare width, so the fixed-width fields stay together at the left and the X and
        // Y lines match.
        row->addStretch(1);
    };
    axis_line(QStringLiteral("X:"), xmin, QStringLiteral("Xmin"), QStringLiteral("-10"), xmax, QStringLiteral("Xmax"),
              QStringLiteral("10"));
    axis_line(QStringLiteral("Y:"), ymin, QStringLiteral("Ymin"), QStringLiteral("-10"), ymax, QStringLiteral("Ymax"),
              QStringLiteral("10"));

    fix_axis_window = make_check(page, QStringLiteral("Fixar janela dos eixos"));
    // Made in experimental mode only, so code that reads apply_limits_exp must allow for a sidebar
    // without it.
    if (experimental()) apply_limits_exp = make_check(page, QStringLiteral("Recortar dados ao intervalo X"));
}

void SidebarUI::_build_annotations(QVBoxLayout* page) {
    _section_header(page, QStringLiteral("Anotações no Gráfico"), QString::fromLatin1(_ORANGE), QStringLiteral("✏️"));
    make_help(page,
              QStringLiteral("Texto: duplo-clique p/ editar | arrastar p/ mover\n"
                             "Seta : Clique 1=origem  Clique 2=destino\n"
                             "       arrastar p/ mover | duplo-clique p/ editar"),
              10);
    add_textbox_btn = make_button(QStringLiteral("+ Texto  (Ctrl+T)"), ButtonLook{_ACCENT, {}});
    add_arrow_btn = make_button(QStringLiteral("↗ Seta  (Ctrl+R)"), ButtonLook{_PURPLE, {}});
    QHBoxLayout* row = indented_row(page);
    // Equal stretch factors share the row evenly between the two buttons, though their labels
    // differ in length.
    row->addWidget(add_textbox_btn, 1);
    row->addWidget(add_arrow_btn, 1);
}

}  // namespace kovra
