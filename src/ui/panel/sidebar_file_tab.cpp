// The "Arquivo" tab: project file commands, figure exports, the card of keyboard shortcuts and
// the button back to the main menu. The workspace binds every button.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/panel/sidebar_tab_parts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/panel/widgets/button.h"
#include "ui/style/theme.h"

namespace kovra {

namespace {

using panel::indented_row;

// Builds the page as sections of command buttons, then the shortcut card, a separator and the way
// back to the menu. The section buttons go through file_button, which makes, colours and places
// one and returns it for a SidebarUI member. The back button is made by hand because its outlined
// look comes from a style sheet of its own. No click is connected here: the members are the
// handles for that.
constexpr int BUTTON_GAP = 3;  // px between the buttons of a section

// One string for one label: the arrows line up through runs of spaces, which holds only in a
// fixed-width font. The first eleven rows share one arrow column and the two mouse rows a wider
// one, so pad a new row to its group. The text binds no key.
const char* const SHORTCUT_CARD =
    "Ctrl+G   →  Gerar gráfico\n"
    "Ctrl+A   →  Adicionar curva (overlay)\n"
    "Ctrl+M   →  Mosaico (expandir/gerar)\n"
    "Ctrl+S   →  Salvar rápido\n"
    "Ctrl+O   →  Abrir projeto\n"
    "Ctrl+P   →  Exportar PNG\n"
    "Ctrl+E   →  Exportar PDF\n"
    "Ctrl+T   →  Caixa de texto\n"
    "Ctrl+R   →  Seta\n"
    "Ctrl+L   →  Limpar tela\n"
    "Esc      →  Menu principal\n"
    "2×clique na curva  →  Mover curva\n"
    "Arrastar seta      →  Mover seta";

// Text, colour and hover colour arrive as C strings; the text is read as UTF-8 because the labels
// hold emoji and accents.
QPushButton* file_button(QVBoxLayout* page, const char* text, const char* color, const char* hover) {
    QPushButton* b = make_button(QString::fromUtf8(text), ButtonLook{QString::fromLatin1(color), QString::fromLatin1(hover)});
    QHBoxLayout* row = indented_row(page, 8, 8);
    // Drops the 2 px that indented_row leaves above and below, so BUTTON_GAP sets the distance,
    // together with any spacing of the page itself.
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(b);
    page->addSpacing(BUTTON_GAP);
    return b;
}

// %1 serves as border and as pressed fill, %2 as hover fill and %3 as the text colour over both
// fills. A pressed button is also hovered, and of two equally specific rules the later one wins,
// so the pressed rule must stay below the hover rule.
QString back_button_style() {
    return QStringLiteral(
               "QPushButton { background-color: transparent; color: palette(button-text); border: 2px solid %1;"
               " border-radius: 6px; padding: 0px 10px; }"
               "QPushButton:hover { background-color: %2; color: %3; }"
               "QPushButton:pressed { background-color: %1; color: %3; }"
               "QPushButton:focus { outline: none; }")
        .arg(QLatin1String(_GRAY_SEP), QLatin1String(_DARK_BG), QLatin1String(BANNER_TEXT));
}

}  // namespace

void SidebarUI::_build_file_tab() {
    QVBoxLayout* page = page_layout(_tab_file);
    if (!page) return;

    _section_header(page, QStringLiteral("Projeto .kvr"), QString::fromLatin1(_GREEN), QStringLiteral("💾"));
    save_proj_btn = file_button(page, "💾  Salvar Projeto Como…", _GREEN, "#2ecc71");
    quick_save_btn = file_button(page, "⚡  Salvar Rápido  (Ctrl+S)", _TEAL, "#1abc9c");
    load_proj_btn = file_button(page, "📂  Abrir Projeto  (Ctrl+O)", _ACCENT, "#2471a3");

    _section_header(page, QStringLiteral("Exportar"), QString::fromLatin1(_ORANGE), QStringLiteral("📤"));
    export_png = file_button(page, "🖼  Exportar PNG (300 DPI)  (Ctrl+P)", _ORANGE, "#d35400");
    export_pdf = file_button(page, "📄  Exportar PDF Vetorial  (Ctrl+E)", _RED, "#c0392b");

    _section_header(page, QStringLiteral("Atalhos do Teclado"), QStringLiteral("#7f8c8d"), QStringLiteral("⌨"));
    _shortcut_card = new QLabel(QString::fromUtf8(SHORTCUT_CARD));
    _shortcut_card->setFont(mono_font(10));
    _shortcut_card->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps the line breaks and the padding spaces of the card; read as rich text, they
    // would collapse.
    _shortcut_card->setTextFormat(Qt::PlainText);
    _shortcut_card->setContentsMargins(10, 2, 8, 2);
    page->addWidget(_shortcut_card);

    _sep(page);
    page->addSpacing(10);
    back_btn = new QPushButton(QStringLiteral("⬅  Voltar ao Menu Principal"));
    // Font, height, cursor and size policy are set one by one, since this button does not pass
    // through make_button.
    back_btn->setFont(ui_font(11, true));
    back_btn->setFixedHeight(36);
    back_btn->setCursor(Qt::PointingHandCursor);
    back_btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    back_btn->setStyleSheet(back_button_style());
    QHBoxLayout* row = indented_row(page, 8, 8);
    row->addWidget(back_btn);
}

}  // namespace kovra
