/*
 * Builds the frame of the control panel: a vertically scrolling column with a banner and a tab
 * view, plus a footer strip that lies outside the scrolled content. The constructor checks the
 * environment, creates empty tab pages, calls one builder per tab to fill them and then ties the
 * tab view's height to the page on show. The footer is made last and put back in place on resize.
 * The mode string steers the variants: badge, tab font and the extra analysis tab.
 */
#include "ui/panel/sidebar_ui.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/error.h"
#include "ui/style/theme.h"
#include "ui/panel/widgets/button.h"
#include "ui/panel/widgets/help_label.h"
#include "ui/panel/widgets/section_header.h"

namespace kovra {

namespace {

constexpr int PANEL_WIDTH = 330;
// While no scroll bar shows, the column offers 330 - 4 - 4 = 322 px between its margins, so the
// centred tab view has 2 px to spare on either side.
constexpr int TABS_WIDTH = 318;

// The first rule matches by object name, so it depends on the constructor naming the panel
// "sidebar".
QString scroll_style() {
    return QStringLiteral(
               "QScrollArea#sidebar { border: none; background: transparent; }"
               "QScrollBar:vertical { background: transparent; width: 12px; margin: 2px 2px 2px 0px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 40px; }"
               "QScrollBar::handle:vertical:hover { background: #2471a3; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(QLatin1String(_ACCENT));
}

// With zero margins and rounding on the outer corners only, the tabs read as one joined bar. The
// palette() colours follow the widget's palette; the selected and hover colours are fixed.
QString tab_style() {
    return QStringLiteral(
               "QTabWidget::pane { border: 1px solid palette(mid); border-radius: 8px; top: -1px;"
               " background: transparent; }"
               "QTabWidget::tab-bar { alignment: center; }"
               "QTabBar::tab { background: palette(button); color: palette(button-text);"
               " border: 1px solid palette(mid); padding: 5px 4px; margin: 0px; min-width: 30px; }"
               "QTabBar::tab:first { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
               "QTabBar::tab:last { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
               "QTabBar::tab:selected { background: %1; color: #ffffff; border-color: %1; }"
               "QTabBar::tab:hover:!selected { background: %2; color: #ffffff; }")
        .arg(QLatin1String(_ACCENT), QStringLiteral("#5dade2"));
}

}  // namespace

// The label starts without a parent; the widget that carries the layout adopts and owns it. This
// holds for the other make_ helpers here too.
QLabel* make_caption(QVBoxLayout* parent, const QString& text, int size) {
    auto* label = new QLabel(text);
    label->setFont(ui_font(size));
    label->setContentsMargins(8, 4, 8, 0);
    parent->addWidget(label);
    return label;
}

QLabel* make_help(QVBoxLayout* parent, const QString& text, int size, bool monospace, int width) {
    // Long help lines wrap at blanks; the tab pages do not lay out height-for-width, so the
    // label has the fixed size of its wrapped text.
    auto* label = new HelpLabel(text, monospace ? mono_font(size) : ui_font(size), width, QMargins(8, 2, 8, 2));
    label->setStyleSheet(QStringLiteral("color: gray;"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    parent->addWidget(label);
    return label;
}

QCheckBox* make_check(QVBoxLayout* parent, const QString& text, int size) {
    auto* box = new QCheckBox(text);
    box->setFont(ui_font(size));
    box->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 4, 8, 4);
    row->addWidget(box);
    parent->addLayout(row);
    return box;
}

// The tab builders need the pages created by _build_tabs, so that call has to come before them.
SidebarUI::SidebarUI(QWidget* parent, const std::string& mode_)
    : QScrollArea(parent), mode(mode_) {
    // Checked before any child widget exists. The match is exact, so "Theoretical" is refused, and
    // from here on a false experimental() means the theoretical environment.
    if (mode != "theoretical" && mode != "experimental")
        throw Error("Ambiente desconhecido: \"" + mode + "\" (use \"theoretical\" ou \"experimental\").");
    _mosaic_expanded = false;

    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(PANEL_WIDTH);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the content follow the viewport's size; otherwise it would keep its own size and the
    // stretch at the end of the column would have no spare height to take.
    setWidgetResizable(true);
    setStyleSheet(scroll_style());

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sidebarContent"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    // The selector by object name keeps this background off the controls inside the content.
    content->setStyleSheet(QStringLiteral("QWidget#sidebarContent { background: palette(window); }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 0, 4, 10);
    column->setSpacing(0);

    _build_banner(column);
    _build_tabs(column);
    _build_graph_tab();
    _build_style_tab();
    _build_advanced_tab();
    _build_file_tab();
    if (experimental()) _build_analysis_tab();
    _fit_tabs_to_current_page();
    column->addStretch(1);
    // The scroll area takes ownership of the content, which should have its layout before it is
    // handed over.
    setWidget(content);
    _build_generate();
}

// Qt also delivers the viewport's own resizes here, so the margin set by _place_footer can bring a
// second pass. That pass sets the same margin, the viewport keeps its size and the chain ends.
void SidebarUI::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    _place_footer();
}

void SidebarUI::_place_footer() {
    // Resize events may arrive before _build_generate has created the footer.
    if (!_footer) return;
    const int h = _footer->sizeHint().height();
    // Shortens the viewport by the footer's height so the end of the column can scroll clear of
    // it. With a panel 800 px high and a footer of 100, the viewport ends at y = 700, where the
    // footer begins.
    setViewportMargins(0, 0, 0, h);
    // The scroll bar runs beside the column only; the footer spans the panel's full width.
    _footer->setGeometry(0, height() - h, width(), h);
    // The footer is a sibling of the viewport and the scroll bar, so it has to be on top wherever
    // they overlap.
    _footer->raise();
}

// Meant to run once, after _build_tabs: a second call would add another stretch to each holder and
// another connection.
void SidebarUI::_fit_tabs_to_current_page() {
    // Each page packs its controls at the top.
    for (int i = 0; i < tabs->count(); ++i)
        if (QVBoxLayout* layout = page_layout(tabs->widget(i))) layout->addStretch(1);
    // The tab view is as tall as the page on show, not as the tallest page, so a short tab
    // leaves no empty run of panel under it: pages not on show are hidden inside their holder.
    const auto fit = [this](int current) {
        // The tab view takes its height from the largest page hint, and a hidden page adds nothing
        // to its holder's hint. With pages of 900 and 300 px, showing the second gives 300 instead
        // of 900.
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* holder = tabs->widget(i);
            // Item 0 is the page that add_page inserted; the stretch added above comes after it. A
            // tab added in another way must also have a layout with an item in it.
            if (QWidget* page = holder->layout()->itemAt(0)->widget()) page->setVisible(i == current);
            holder->updateGeometry();
        }
        tabs->updateGeometry();
    };
    connect(tabs, &QTabWidget::currentChanged, this, fit);
    // The first tab became current before the signal was connected, so the starting state has to
    // be applied by hand.
    fit(tabs->currentIndex());
}

void SidebarUI::_build_banner(QVBoxLayout* column) {
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("banner"));
    banner->setStyleSheet(QStringLiteral("QFrame#banner { background-color: %1; border-radius: 0px; }")
                              .arg(QLatin1String(_DARK_BG)));
    auto* lines = new QVBoxLayout(banner);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(2);

    banner_title = new QLabel(emoji_caption(QStringLiteral("⚛"), QStringLiteral("KOVRA  v5.4")), banner);
    banner_title->setTextFormat(Qt::RichText);
    banner_title->setFont(ui_font(14, true));
    banner_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(BANNER_TEXT)));
    banner_title->setAlignment(Qt::AlignCenter);

    const bool exp = experimental();
    const QString badge = exp ? emoji_caption(QStringLiteral("🔬"), QStringLiteral("Física Experimental"))
                              : emoji_caption(QStringLiteral("📐"), QStringLiteral("Física Teórica"));
    environment_badge = new QLabel(badge, banner);
    environment_badge->setTextFormat(Qt::RichText);
    environment_badge->setFont(ui_font(11, true));
    environment_badge->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                         .arg(QLatin1String(exp ? _PURPLE : _GREEN)));
    environment_badge->setAlignment(Qt::AlignCenter);

    lines->addWidget(banner_title);
    lines->addWidget(environment_badge);
    // The banner spans the panel edge to edge.
    auto* edge = new QHBoxLayout;
    // The -4 px cancel the column's side margins of 4, so change both together.
    edge->setContentsMargins(-4, 0, -4, 0);
    edge->addWidget(banner);
    column->addLayout(edge);
    column->addSpacing(4);
}

void SidebarUI::_build_tabs(QVBoxLayout* column) {
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("panelTabs"));
    tabs->setFixedWidth(TABS_WIDTH);
    tabs->setDocumentMode(false);
    // With neither scroll buttons nor shortened titles, all the titles must fit into TABS_WIDTH.
    tabs->setUsesScrollButtons(false);
    tabs->tabBar()->setExpanding(true);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
    tabs->tabBar()->setDrawBase(false);
    // Five tabs get about 64 px each and four about 80, hence the smaller font in the experimental
    // environment.
    tabs->setFont(ui_font(experimental() ? 10 : 11, true));
    tabs->setStyleSheet(tab_style());

    // Each tab holds one page widget that the tab builders fill, inside a bare holder.
    const auto add_page = [this](const QString& title) {
        auto* holder = new QWidget;
        auto* holder_layout = new QVBoxLayout(holder);
        holder_layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new QWidget(holder);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 0, 2, 10);
        layout->setSpacing(2);
        holder_layout->addWidget(page);
        tabs->addTab(holder, title);
        // Callers receive the inner page, not the holder that the tab view knows. Looking up
        // _tab_graph with tabs->indexOf() gives -1; its parent widget is the one to ask for.
        return page;
    };
    _tab_graph = add_page(QStringLiteral("Gráfico"));
    _tab_style = add_page(QStringLiteral("Estilo"));
    _tab_advanced = add_page(QStringLiteral("Avançado"));
    _tab_file = add_page(QStringLiteral("Arquivo"));
    if (experimental()) _tab_analysis = add_page(QStringLiteral("Análise"));

    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(tabs, 0, Qt::AlignHCenter);
    column->addLayout(centred);
}

void SidebarUI::_build_generate() {
    // Below the tab view, outside the tabs: a strip held at the bottom of the panel, so the
    // Generate button never scrolls out of sight however long the page on show is.
    _footer = new QWidget(this);
    _footer->setObjectName(QStringLiteral("sidebarFooter"));
    _footer->setAttribute(Qt::WA_StyledBackground, true);
    _footer->setStyleSheet(QStringLiteral("QWidget#sidebarFooter { background: palette(window);"
                                          " border-top: 1px solid palette(mid); }"));
    auto* column = new QVBoxLayout(_footer);
    column->setContentsMargins(4, 8, 4, 4);
    column->setSpacing(0);
    // The braces follow the member order of ButtonLook: fill, hover, height 48, radius 8, font
    // size 14.
    plot_button = make_button(QStringLiteral("▶  GERAR GRÁFICO  (Ctrl+G)"),
                              ButtonLook{_GREEN, QStringLiteral("#2ecc71"), 48, 8, 14});
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 0, 6, 0);
    row->addWidget(plot_button);
    column->addLayout(row);
    column->addSpacing(2);
    overlay_mode = make_check(column, QStringLiteral("Sobreposição (Ctrl+A = nova curva)"), 11);
    overlay_mode->setChecked(false);
    // Sets the viewport margin at once instead of waiting for the next resize.
    _place_footer();
}

QFrame* SidebarUI::_section_header(QVBoxLayout* parent, const QString& text, const QString& color,
                                   const QString& icon) {
    return make_section_header(parent, text, color.isEmpty() ? QString::fromLatin1(_ACCENT) : color, icon);
}

std::pair<SliderRow*, QLabel*> SidebarUI::_slider_row(QVBoxLayout* parent, const QString& caption, double from,
                                                      double to, int steps, double initial, const QString& unit,
                                                      SliderFormat format) {
    auto* row = new SliderRow(caption, from, to, steps, initial, unit, std::move(format));
    parent->addWidget(row);
    return {row, row->value_label()};
}

void SidebarUI::_sep(QVBoxLayout* parent) { make_separator(parent); }

// Gives nullptr for a null page, a page without a layout or a layout of another kind, so test the
// result before use.
QVBoxLayout* SidebarUI::page_layout(QWidget* page) {
    return page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
}

}  // namespace kovra
