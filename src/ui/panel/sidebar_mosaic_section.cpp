// The collapsible mosaic section at the foot of the "Gráfico" tab.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <functional>

#include "ui/panel/sidebar_tab_parts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/style/theme.h"
#include "ui/panel/widgets/button.h"

namespace kovra {

namespace {

using panel::indented_row;

// Builds a clickable header bar and, below it, a container that is filled once and then only shown
// or hidden, so typed text outlives closing the section. ClickFilter turns a left press on the bar
// into _toggle_mosaic, which changes the visibility, the title arrow and _mosaic_expanded
// together. A second way in is the graph type menu: picking an entry that starts with "Mosaico"
// runs _on_graph_type_changed, which opens the section and copies the grid size from the entry's
// text into the row and column menus.
const QString TITLE_CLOSED = QStringLiteral("▶  Mosaico de Gráficos  (Ctrl+M)");
const QString TITLE_OPEN = QStringLiteral("▼  Mosaico de Gráficos  (Ctrl+M)");

// Runs `on_click` for a left-button press on the watched widgets.
class ClickFilter : public QObject {
public:
    // The owner is the QObject parent, so Qt deletes the filter along with it and nobody else has
    // to. The callback can therefore hold a bare pointer to the owner.
    ClickFilter(QObject* owner, std::function<void()> on_click) : QObject(owner), on_click_(std::move(on_click)) {}

protected:
    // Returning true ends the press here. A label passes an unhandled press on to its parent, and
    // the title's parent is the bar, which has this same filter: without the true, one click on
    // the title would toggle twice and the section would seem not to react. The type test must
    // come before the cast, as only then is the event known to be a QMouseEvent. Other events and
    // other buttons go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            on_click_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_click_;
};

// Offers 1 to 6 and starts at "2". The box is editable, so its text can also be something outside
// the list; whoever reads it has to check the number.
QComboBox* count_combo() {
    static constexpr std::array<std::string_view, 6> COUNTS = {"1", "2", "3", "4", "5", "6"};
    auto* box = panel::make_combo(COUNTS, QStringLiteral("2"), 11, true);
    box->setFixedWidth(65);
    return box;
}

}  // namespace

void SidebarUI::_build_mosaic_section(QVBoxLayout* parent) {
    _sep(parent);

    _mosaic_header = new QFrame;
    // The style sheet below selects by this name. A bare QFrame rule would also match the labels
    // inside, since QLabel derives from QFrame, and would give them the rounded background too.
    // Change the name in both places.
    _mosaic_header->setObjectName(QStringLiteral("mosaicHeader"));
    _mosaic_header->setCursor(Qt::PointingHandCursor);
    _mosaic_header->setStyleSheet(QStringLiteral("QFrame#mosaicHeader { background-color: %1; border-radius: 6px; }")
                                      .arg(QLatin1String(_DARK_BG)));
    // The title takes the whole first line; the hint sits at the right under it, as the two
    // do not fit side by side in the panel's width.
    auto* bar = new QGridLayout(_mosaic_header);
    bar->setContentsMargins(10, 5, 10, 4);
    bar->setVerticalSpacing(0);
    _mosaic_toggle_lbl = new QLabel(TITLE_CLOSED, _mosaic_header);
    _mosaic_toggle_lbl->setFont(ui_font(12, true));
    _mosaic_toggle_lbl->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(_ORANGE)));
    _mosaic_toggle_lbl->setCursor(Qt::PointingHandCursor);
    auto* hint = new QLabel(QStringLiteral("clique para expandir"), _mosaic_header);
    hint->setFont(ui_font(9));
    hint->setStyleSheet(QStringLiteral("color: gray; background: transparent;"));
    bar->addWidget(_mosaic_toggle_lbl, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(hint, 1, 0, Qt::AlignRight | Qt::AlignVCenter);

    // The title label takes the press itself; a press on the hint reaches the bar.
    auto* filter = new ClickFilter(this, [this] { _toggle_mosaic(); });
    _mosaic_header->installEventFilter(filter);
    _mosaic_toggle_lbl->installEventFilter(filter);

    parent->addSpacing(2);
    auto* margins = new QHBoxLayout;
    margins->setContentsMargins(6, 0, 6, 0);
    margins->addWidget(_mosaic_header);
    parent->addLayout(margins);

    _mosaic_container = new QWidget;
    _mosaic_container->setObjectName(QStringLiteral("mosaicContainer"));
    _fill_mosaic_container(_mosaic_container);
    // Never stretched by a taller neighbouring tab: spare height stays below the section.
    _mosaic_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Hidden explicitly before it joins the layout, so it takes no room and does not appear when
    // the tab is first shown.
    _mosaic_container->setVisible(false);
    parent->addWidget(_mosaic_container);

    // Must agree with the hidden container and the closed title set above, as _toggle_mosaic goes
    // by this flag alone.
    _mosaic_expanded = false;
    // textActivated fires when the user picks an entry, not when code sets the text, so a type set
    // by code does not open the section. In experimental mode the tab builder makes no graph_type,
    // hence the test.
    if (graph_type) connect(graph_type, &QComboBox::textActivated, this, &SidebarUI::_on_graph_type_changed);
}

// Creates the inputs that _on_graph_type_changed and the code behind the buttons work with. It has
// to run once per container, because it installs the container's layout.
void SidebarUI::_fill_mosaic_container(QWidget* container) {
    auto* page = new QVBoxLayout(container);
    page->setContentsMargins(0, 4, 0, 0);
    page->setSpacing(2);

    make_help(page,
              QStringLiteral("Sintaxe por painel:\n"
                             "  [tipo:]expr[;expr2][|Título][|params]\n"
                             "Tipos: 2D  Polar  Paramétrico  Contourf\n"
                             "       Contour  Imshow  3D Superfície\n"
                             "       Campo Vetorial  Streamplot\n"
                             "Ex: 2D:sin(x)|Seno\n"
                             "    3D Superfície:sin(sqrt(x**2+y**2))\n"
                             "    Campo Vetorial:y;-x|Rotação"),
              9, true);

    auto* counts = new QGridLayout;
    counts->setContentsMargins(8, 4, 8, 4);
    counts->setHorizontalSpacing(6);
    auto* rows_caption = new QLabel(QStringLiteral("Linhas:"));
    rows_caption->setFont(ui_font(11));
    auto* cols_caption = new QLabel(QStringLiteral("Colunas:"));
    cols_caption->setFont(ui_font(11));
    mosaic_rows = count_combo();
    mosaic_cols = count_combo();
    counts->addWidget(rows_caption, 0, 0);
    counts->addWidget(mosaic_rows, 0, 1);
    counts->addWidget(cols_caption, 0, 2);
    counts->addWidget(mosaic_cols, 0, 3);
    // The empty fifth column takes the spare width and keeps the captions and menus together at
    // the left.
    counts->setColumnStretch(4, 1);
    page->addLayout(counts);

    QLabel* panels_caption = make_caption(page, QStringLiteral("Painéis (um por linha):"));
    panels_caption->setFont(ui_font(11, true));
    // The starting text follows the mode: three lines beginning with # that explain the column
    // format, or four sample panels, which fill the default grid of 2 rows by 2 columns.
    const QString initial_panels =
        experimental() ? QStringLiteral("# Modo experimental: use o formato\n"
                                        "# col_y|Título\n"
                                        "# ou deixe vazio para usar a coluna Y selecionada")
                       : QStringLiteral("2D:sin(x)|Seno\n"
                                        "2D:cos(x)|Cosseno\n"
                                        "Contourf:sin(x)*cos(y)|Calor 2D\n"
                                        "3D Superfície:sin(sqrt(x**2+y**2))|Superfície 3D");
    mosaic_expressions = new TextBox(initial_panels, 130, true, 10);
    // One panel per line: a long line scrolls instead of wrapping into what looks like two panels.
    mosaic_expressions->setLineWrapMode(QPlainTextEdit::NoWrap);
    indented_row(page)->addWidget(mosaic_expressions);

    make_help(page, QStringLiteral("Títulos alternativos (opcional):"), 10);
    mosaic_titles = new TextBox(QString(), 50, true, 10);
    mosaic_titles->setLineWrapMode(QPlainTextEdit::NoWrap);
    indented_row(page)->addWidget(mosaic_titles);

    make_caption(page, QStringLiteral("Parâmetros compartilhados:"));
    mosaic_params = new TextBox(QString(), 40, true, 10);
    indented_row(page)->addWidget(mosaic_params);

    mosaic_share_x = make_check(page, QStringLiteral("Compartilhar Eixo X"));
    mosaic_share_y = make_check(page, QStringLiteral("Compartilhar Eixo Y"));

    QHBoxLayout* range = indented_row(page);
    auto* x_caption = new QLabel(QStringLiteral("X:"));
    x_caption->setFont(ui_font(11));
    x_caption->setFixedWidth(18);
    // This range is separate from xmin and xmax of the axis section, though both start at -10 to
    // 10; changing one does not change the other here.
    mosaic_xmin = new Entry(QStringLiteral("-10"), QStringLiteral("Xmin"), true, 11);
    mosaic_xmax = new Entry(QStringLiteral("10"), QStringLiteral("Xmax"), true, 11);
    mosaic_xmin->setFixedWidth(75);
    mosaic_xmax->setFixedWidth(75);
    range->addWidget(x_caption);
    range->addWidget(mosaic_xmin);
    range->addWidget(mosaic_xmax);
    range->addStretch(1);

    mosaic_button = make_button(QStringLiteral("▶  GERAR  (Ctrl+M)"),
                                ButtonLook{_ORANGE, QStringLiteral("#d35400"), 36});
    mosaic_clear_btn = make_button(QStringLiteral("🗑 Limpar"),
                                   ButtonLook{NEUTRAL_BTN, NEUTRAL_BTN_HOVER, 36});
    // Replaces the font from make_button, so this has to come after it.
    mosaic_clear_btn->setFont(ui_font(11, false));
    QHBoxLayout* buttons = indented_row(page);
    buttons->addWidget(mosaic_button, 1);
    buttons->addWidget(mosaic_clear_btn, 1);
}

// Does nothing until both widgets exist. The state is kept in a flag because isVisible() would be
// false for an open section whenever its tab is in the background. Visibility, title and flag
// change together in each branch; a new way to open or close the section should come through here.
void SidebarUI::_toggle_mosaic() {
    if (!_mosaic_container || !_mosaic_toggle_lbl) return;
    if (_mosaic_expanded) {
        _mosaic_container->setVisible(false);
        _mosaic_toggle_lbl->setText(TITLE_CLOSED);
        _mosaic_expanded = false;
    } else {
        _mosaic_container->setVisible(true);
        _mosaic_toggle_lbl->setText(TITLE_OPEN);
        _mosaic_expanded = true;
    }
}

// Reads the grid from the second word of the entry. A text such as "Mosaico 2×3" gives the words
// "Mosaico" and "2×3", then "2x3", then rows "2" and columns "3". Other graph types leave the
// section as it is, open or closed. If the size can't be read, the section has already been opened
// and the menus keep their values.
void SidebarUI::_on_graph_type_changed(const QString& picked) {
    if (!picked.startsWith(QStringLiteral("Mosaico"))) return;
    // The test is needed because _toggle_mosaic flips the state: without it, picking a second
    // mosaic type would close the section.
    if (!_mosaic_expanded) _toggle_mosaic();
    if (!mosaic_rows || !mosaic_cols) return;

    const QStringList words = picked.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2) return;
    QString grid = words[1];
    // Turns the multiplication sign into a plain x, so "2×3" and "2x3" split alike.
    grid.replace(QChar(0x00D7), QLatin1Char('x'));
    const QStringList parts = grid.split(QLatin1Char('x'));
    // Rejects a word without an x, as in "2 × 3" written with spaces, where the second word is
    // just "2", and also one with three parts.
    if (parts.size() != 2) return;
    const QString rows = parts[0].trimmed(), cols = parts[1].trimmed();
    // "x3" splits into an empty part and "3"; without this test the rows menu would be blanked.
    if (rows.isEmpty() || cols.isEmpty()) return;

    // Holds back the signals of both menus until the function returns, so no listener sees the new
    // row count paired with the old column count.
    const QSignalBlocker block_rows(mosaic_rows), block_cols(mosaic_cols);
    // In an editable box this sets the text of the line but does not select the matching list
    // entry, so read these menus through currentText(), not currentIndex(). A number beyond 6 is
    // shown as well.
    mosaic_rows->setCurrentText(rows);
    mosaic_cols->setCurrentText(cols);
}

}  // namespace kovra
