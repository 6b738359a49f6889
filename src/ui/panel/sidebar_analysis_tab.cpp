// The "Análise" tab of the experimental environment: five sub-tabs holding the fit model, the
// signal treatment, thermal-lens averaging, Raman deconvolution with the hand-marked baseline,
// and the batch of samples.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "core/numerics/text_format.h"
#include "ui/panel/sidebar_tab_parts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/panel/vocabularies_experimental.h"
#include "ui/panel/widgets/button.h"
#include "ui/style/theme.h"

namespace kovra {

using panel::indented_row;
using panel::make_combo;

namespace {

std::string whole_with(double v, const char* unit) {
    return std::to_string(static_cast<long long>(std::trunc(v))) + unit;
}

// The sub-tab pages are narrower than the panel's other pages.
constexpr int SUBTAB_HELP_WIDTH = 296;

QLabel* help(QVBoxLayout* page, const QString& text) { return make_help(page, text, 10, false, SUBTAB_HELP_WIDTH); }

// Adds the label to the page, whose widget then owns it, and returns it so that a caller can keep
// the pointer and change the text later. The style sheet sets only the colour, so the font chosen
// above it still applies; `color` must be text that a style sheet accepts as a colour.
QLabel* status_label(QVBoxLayout* page, const QString& text, const char* color) {
    auto* label = new QLabel(text);
    label->setFont(ui_font(10, true));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    label->setContentsMargins(8, 2, 8, 2);
    page->addWidget(label);
    return label;
}

QLabel* sub_heading(QVBoxLayout* page, const QString& text, const char* color) {
    QLabel* label = status_label(page, text, color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The label is not in any layout yet and has no parent: the caller must add it to a row, which
// then gives it an owner.
QLabel* inline_caption(const QString& text, int size = 11) {
    auto* label = new QLabel(text);
    label->setFont(ui_font(size));
    return label;
}

// Sets the font after make_button, so size 10 replaces whatever font the button was given there.
QPushButton* neutral_button(const QString& text, int height) {
    QPushButton* b = make_button(text, ButtonLook{QString::fromLatin1(NEUTRAL_BTN),
                                                  QString::fromLatin1(NEUTRAL_BTN_HOVER), height, 6, 10});
    b->setFont(ui_font(10));
    return b;
}

// A template, so that vocabularies of different container types can be passed straight to
// make_combo. The fixed width sets the minimum and the maximum at once; a caller that wants a
// flexible box has to loosen them afterwards.
template <class Options>
QComboBox* small_combo(const Options& options, const QString& initial, int width, bool editable = false) {
    QComboBox* box = make_combo(options, initial, 11, editable);
    box->setFixedWidth(width);
    return box;
}

Entry* small_entry(const QString& initial, const QString& placeholder, int width, bool monospace = true) {
    auto* e = new Entry(initial, placeholder, monospace, 11);
    e->setFixedWidth(width);
    return e;
}

// Caption and entry on one line, the entry at the right.
Entry* caption_and_entry(QVBoxLayout* page, const QString& caption, Entry* entry, int caption_size) {
    QHBoxLayout* row = indented_row(page);
    row->addWidget(inline_caption(caption, caption_size));
    row->addStretch(1);
    row->addWidget(entry);
    return entry;
}

// Caption of 10 points above a full-width entry.
Entry* captioned_entry(QVBoxLayout* page, const QString& caption, const QString& placeholder) {
    make_caption(page, caption, 10);
    // Starts with an empty text: the placeholder is only a hint, and code reading the entry gets
    // an empty string until the user types.
    auto* e = new Entry(QString(), placeholder, true, 11);
    indented_row(page)->addWidget(e);
    return e;
}

// "Col X:" and "Col Y:" with their column-number menus.
void column_numbers(QVBoxLayout* page, QComboBox*& col_x, QComboBox*& col_y) {
    // The two boxes are handed back through the reference parameters, so each sub-tab that calls
    // this gets its own pair, independent of the others.
    QHBoxLayout* row = indented_row(page);
    // Typed positions beyond the listed ones are allowed (negative ones count from the end).
    col_x = small_combo(FILE_COLUMNS, QStringLiteral("0"), 55, true);
    col_y = small_combo(FILE_COLUMNS, QStringLiteral("1"), 55, true);
    row->addWidget(inline_caption(QStringLiteral("Col X:")));
    row->addWidget(col_x);
    row->addWidget(inline_caption(QStringLiteral("Col Y:")));
    row->addWidget(col_y);
    row->addStretch(1);
}

// Equal stretch factors share the row's width evenly, whatever the length of the two texts.
void two_buttons(QVBoxLayout* page, QPushButton* left, QPushButton* right) {
    QHBoxLayout* row = indented_row(page);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
}

// Returns its argument, so a button can be created, placed and stored in a member by one
// statement.
QPushButton* full_width(QVBoxLayout* page, QPushButton* button) {
    indented_row(page)->addWidget(button);
    return button;
}

}  // namespace

// Creates the sub-tab view, then fills the pages one after another, each block adding rows to the
// layout it got from add_subtab, and sets the page heights last, because a size hint is only right
// once the page is complete. With no layout for the tab it returns before any of the members below
// are set.
void SidebarUI::_build_analysis_tab() {
    QVBoxLayout* tab = page_layout(_tab_analysis);
    if (!tab) return;

    analysis_subtabs = new QTabWidget;
    analysis_subtabs->setObjectName(QStringLiteral("analysisSubtabs"));
    // Without scroll buttons and without elision, the five titles have to fit the panel's width in
    // full; the small font and the narrow tab padding in the style sheet make room for them. A
    // longer title or a sixth tab needs the same check.
    analysis_subtabs->setUsesScrollButtons(false);
    analysis_subtabs->tabBar()->setExpanding(true);
    analysis_subtabs->tabBar()->setElideMode(Qt::ElideNone);
    analysis_subtabs->tabBar()->setDrawBase(false);
    analysis_subtabs->setFont(ui_font(9, true));
    // Unselected tabs take their colours from the palette and so follow it, while the selected and
    // hovered colours are fixed. The hover rule excludes the selected tab, which would otherwise
    // lose its colour under the pointer.
    analysis_subtabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: none; background: transparent; }"
        "QTabWidget::tab-bar { alignment: center; }"
        "QTabBar::tab { background: palette(button); color: palette(button-text); border: 1px solid palette(mid);"
        " padding: 4px 2px; margin: 0px; min-width: 20px; }"
        "QTabBar::tab:first { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
        "QTabBar::tab:last { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"
        "QTabBar::tab:selected { background: #5dade2; color: #ffffff; border-color: #5dade2; }"
        "QTabBar::tab:hover:!selected { background: #85c1e9; color: #ffffff; }"));
    tab->addWidget(analysis_subtabs);

    // One vertically scrolling frame per sub-tab; the frame is as tall as its content, so the
    // panel's own scroll bar scrolls it, and the sub-tab view as tall as the page on show.
    std::vector<QScrollArea*> frames;
    // Returns the layout to fill. The frame is pushed to `frames` in the same order as it is added
    // as a tab, so a tab index is also an index into `frames`; fit_frames depends on this, and a
    // tab added or moved by other means would break it. The scroll area owns the content and the
    // tab widget owns the frame, so `frames` holds plain pointers.
    const auto add_subtab = [this, &frames](const QString& title) {
        auto* frame = new QScrollArea;
        // Lets the content follow the frame's width. The horizontal scroll bar is off, so a row
        // whose minimum width exceeds the frame would be cut at the edge rather than become
        // scrollable.
        frame->setWidgetResizable(true);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frame->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 4, 0, 8);
        layout->setSpacing(2);
        frame->setWidget(content);
        frame->viewport()->setAutoFillBackground(false);
        analysis_subtabs->addTab(frame, title);
        frames.push_back(frame);
        return layout;
    };

    QVBoxLayout* fit = add_subtab(QStringLiteral("Ajuste"));
    _section_header(fit, QStringLiteral("Ajuste Matemático (Fit)"), QString::fromLatin1(_ACCENT), QStringLiteral("📈"));
    make_caption(fit, QStringLiteral("Modelo de ajuste:"));
    fit_type = make_combo(FIT_MODELS, QStringLiteral("Nenhum"));
    // A fixed width keeps a long model name from widening the box, and with it the whole page.
    fit_type->setFixedWidth(290);
    indented_row(fit)->addWidget(fit_type);
    fit_copy_btn = full_width(fit, make_button(QStringLiteral("📋  Copiar Resultado"), ButtonLook{_ACCENT, {}, 32}));
    _section_header(fit, QStringLiteral("Parâmetros e Anotações"), QStringLiteral("#7f8c8d"), QStringLiteral("🔧"));
    params_box = new TextBox(QStringLiteral("BOX="), 70, true, 11);
    indented_row(fit)->addWidget(params_box);
    // The stretch takes any spare height, so the rows stay together at the top instead of
    // spreading over the page.
    fit->addStretch(1);

    QVBoxLayout* pre = add_subtab(QStringLiteral("Pré-proc"));
    _section_header(pre, QStringLiteral("Normalização"), QString::fromLatin1(_GREEN), QStringLiteral("⚖"));
    norm_type = make_combo(NORM_TYPES, QStringLiteral("Nenhuma"));
    indented_row(pre)->addWidget(norm_type);
    _section_header(pre, QStringLiteral("Suavização (Smooth)"), QString::fromLatin1(_ORANGE), QStringLiteral("〰"));
    apply_smooth = make_check(pre, QStringLiteral("Ativar Savitzky-Golay Filter"));
    // A span of 48 in 24 steps moves by 2 from 3, so each stop is odd (3, 5, ... 51), as the
    // centred window of a Savitzky-Golay filter requires; the start value 11 is step 4. Keep this
    // when changing the range: 25 steps would move by 1.92 and give even and fractional windows.
    smooth_window = _slider_row(pre, QStringLiteral("Intensidade (janela)"), 3, 51, 24, 11, {},
                                [](double v) { return whole_with(v, " pts"); })
                        .first;
    _section_header(pre, QStringLiteral("Cálculos sobre o Sinal"), QString::fromLatin1(_PURPLE), QStringLiteral("∫"));
    show_derivative = make_check(pre, QStringLiteral("Mostrar Derivada  d/dx"));
    show_integral = make_check(pre, QStringLiteral("Mostrar Integral Acumulada"));
    calc_integral_btn_analysis =
        full_width(pre, make_button(QStringLiteral("∫  Calcular Área Total"), ButtonLook{_PURPLE, {}, 32}));
    _section_header(pre, QStringLiteral("Correção de Baseline"), QString::fromLatin1(_RED), QStringLiteral("📉"));
    apply_baseline = make_check(pre, QStringLiteral("Ativar Correção de Baseline"));
    baseline_method = make_combo(BASELINE_METHODS, QStringLiteral("Linear  (ponto a ponto)"));
    indented_row(pre)->addWidget(baseline_method);
    help(pre, QStringLiteral("Lambda ALS (padrão: 1e5):"));
    // The same value as the 1e5 in the help line, written out. The entry holds text, so whoever
    // reads it has to convert it and deal with input that is not a number.
    baseline_lambda = new Entry(QStringLiteral("100000"), QStringLiteral("100000"), true, 11);
    indented_row(pre)->addWidget(baseline_lambda);
    pre->addStretch(1);

    QVBoxLayout* tl = add_subtab(QStringLiteral("Lente Térmica"));
    _section_header(tl, QStringLiteral("Média — Lente Térmica"), QString::fromLatin1(_TEAL), QStringLiteral("📊"));
    help(tl, QStringLiteral("Carregue vários arquivos TL e calcule a\nmédia ponto a ponto antes do ajuste."));
    // These columns are for the files added in this section. The averaging of cycles further down
    // works on the loaded file, and its help text refers the user to the columns of the "Gráfico"
    // tab instead.
    column_numbers(tl, tl_col_x, tl_col_y);
    tl_add_file_btn =
        full_width(tl, make_button(QStringLiteral("➕  Adicionar Arquivo TL"), ButtonLook{_TEAL, {}, 32}));
    // Kept in a member because the count is part of the text: the label has to be rewritten
    // whenever the list of files changes.
    tl_files_label = status_label(tl, QStringLiteral("0 arquivos carregados"), _TEAL);
    tl_show_std = make_check(tl, QStringLiteral("Mostrar banda de incerteza (±σ)"));
    tl_show_std->setChecked(true);
    tl_average_btn = make_button(QStringLiteral("📊  Média e Plotar"), ButtonLook{_GREEN, {}, 32});
    tl_clear_btn = neutral_button(QStringLiteral("🗑  Limpar"), 32);
    two_buttons(tl, tl_average_btn, tl_clear_btn);
    _section_header(tl, QStringLiteral("Média Intra-Arquivo (ciclos)"), QString::fromLatin1(_PURPLE),
                    QStringLiteral("🔁"));
    help(tl, QStringLiteral("Calcula a média dos ciclos periódicos\ndentro do arquivo carregado (col X/Y da aba Gráfico)."));
    // Starts empty, and the caption defines empty as automatic, so the empty text must be handled
    // before any conversion to a number. "auto" is only the placeholder and is not the entry's
    // text.
    tl_n_cycles = caption_and_entry(tl, QStringLiteral("Nº de ciclos (vazio=auto):"),
                                    small_entry({}, QStringLiteral("auto"), 70, false), 11);
    tl_intra_normalize = make_check(tl, QStringLiteral("Normalizar cada ciclo para [0, 1]"));
    tl_intra_normalize->setChecked(true);
    tl_intra_btn =
        full_width(tl, make_button(QStringLiteral("🔁  Média Intra-Arquivo (ciclos)"), ButtonLook{_PURPLE, {}, 34}));
    tl_export_btn = full_width(tl, make_button(QStringLiteral("💾  Exportar Média (CSV)"), ButtonLook{_TEAL, {}, 32}));
    tl->addStretch(1);

    QVBoxLayout* raman = add_subtab(QStringLiteral("Raman"));
    _section_header(raman, QStringLiteral("Deconvolução Raman"), QString::fromLatin1(_PURPLE), QStringLiteral("🔬"));
    help(raman, QStringLiteral("Ajusta automaticamente N picos sobre o espectro.\n"
                             "Picos iniciais por detecção automática."));
    {
        QHBoxLayout* row = indented_row(raman);
        raman_n_peaks = small_combo(RAMAN_PEAK_COUNTS, QStringLiteral("2"), 65);
        raman_peak_type = small_combo(RAMAN_PEAK_TYPES, QStringLiteral("Lorentziano"), 130);
        // Up to 130 px, narrower when the captions need the room.
        raman_peak_type->setMinimumWidth(90);
        // small_combo has already fixed both limits at 130; lowering the minimum is what lets the
        // box shrink, to 90 at the least, and the upper limit stays as it was.
        raman_peak_type->setMaximumWidth(130);
        // small_combo creates its boxes at size 11; both are brought down to 10 to match the
        // captions in this crowded row.
        raman_n_peaks->setFont(ui_font(10));
        raman_peak_type->setFont(ui_font(10));
        row->setSpacing(4);
        row->addWidget(inline_caption(QStringLiteral("Nº picos:"), 10));
        row->addWidget(raman_n_peaks);
        row->addWidget(inline_caption(QStringLiteral("Forma:"), 10));
        row->addWidget(raman_peak_type);
        row->addStretch(1);
    }
    raman_deconv_btn =
        full_width(raman, make_button(QStringLiteral("🔬  Deconvolver Picos"), ButtonLook{_PURPLE, {}, 32}));
    _section_header(raman, QStringLiteral("Baseline Manual"), QString::fromLatin1(_RED), QStringLiteral("✏️"));
    help(raman, QStringLiteral("Clique no gráfico para marcar pontos do\nbackground → Aplicar subtrai a spline."));
    manual_baseline_label = status_label(raman, QStringLiteral("0 pontos marcados"), _ORANGE);
    // The buttons follow the order of use given in the help text: mark points on the plot, then
    // apply, with clearing on a row of its own below.
    manual_baseline_btn = make_button(QStringLiteral("✏️  Modo Marcar"), ButtonLook{_RED, {}, 32});
    manual_baseline_apply_btn = make_button(QStringLiteral("✅  Aplicar"), ButtonLook{_GREEN, {}, 32});
    two_buttons(raman, manual_baseline_btn, manual_baseline_apply_btn);
    manual_baseline_clear_btn = full_width(raman, neutral_button(QStringLiteral("🗑  Limpar Pontos"), 28));
    raman->addStretch(1);

    QVBoxLayout* batch = add_subtab(QStringLiteral("Lote"));
    _sep(batch);
    _section_header(batch, QStringLiteral("Resultados Complexos (Lote)"), QString::fromLatin1(_ORANGE),
                    QStringLiteral("🧪"));
    help(batch, QStringLiteral("Carregue VÁRIAS amostras, ajuste todas de uma vez\ne gere: tabela de parâmetros, curva de "
                             "calibração\ne comparação de espectros (estilo artigo)."));
    // A second pair of column boxes, separate from the thermal-lens pair: changing one does not
    // touch the other.
    column_numbers(batch, batch_col_x, batch_col_y);
    batch_add_btn = make_button(QStringLiteral("➕  Adicionar Amostra(s)"), ButtonLook{_ORANGE, {}, 32});
    batch_clear_btn = neutral_button(QStringLiteral("🗑  Limpar"), 32);
    two_buttons(batch, batch_add_btn, batch_clear_btn);
    batch_files_label = status_label(batch, QStringLiteral("0 amostra(s) no lote"), _ORANGE);
    // Empty means all parameters, as the caption says. The "θ, tc" shown in the empty box is an
    // example and filters nothing.
    batch_param_keys = captioned_entry(batch, QStringLiteral("Parâmetros na tabela (ex.: θ,tc — vazio=todos):"),
                                       QStringLiteral("θ, tc"));
    // Each item is a parameter name and its display factor joined by a colon, as in θ:10. Empty at
    // the start, unlike the calibration entries below, which begin with real values for one name
    // and one factor.
    batch_param_scale = captioned_entry(batch, QStringLiteral("Escala de exibição (ex.: θ:10):"), QStringLiteral("θ:10"));
    // The radius is in metres, so 35 µm is typed as 35e-6; a plain 35 would mean 35 metres. The
    // field is optional, and empty has to be told apart from zero.
    batch_beam_radius = captioned_entry(batch, QStringLiteral("Raio do feixe wₑ [m] p/ Difusividade (opcional):"),
                                        QStringLiteral("ex.: 35e-6"));
    batch_avg_cycles = make_check(batch, QStringLiteral("Média das quedas (ciclos do chopper)"));
    // Empty stands for all the drops here, although the placeholder reads "auto" as it does in the
    // thermal-lens entry.
    batch_n_cycles = caption_and_entry(batch, QStringLiteral("Nº de quedas (vazio=todas):"),
                                       small_entry({}, QStringLiteral("auto"), 70), 10);
    make_caption(batch, QStringLiteral("Geometria Shen Completo  (m, M, V):"), 10);
    {
        QHBoxLayout* row = indented_row(batch);
        // The first and last entries start with real text, 1.0 and 1.5. The middle one starts
        // empty, and its "=m" placeholder tells the user that blank means the same value as the
        // first, so with the defaults both are 1.0. Two of the member names differ only in the
        // case of their last letter, and swapping them still compiles.
        batch_geo_m = small_entry(QStringLiteral("1.0"), {}, 55);
        batch_geo_M = small_entry({}, QStringLiteral("=m"), 55);
        batch_geo_V = small_entry(QStringLiteral("1.5"), {}, 55);
        row->addWidget(inline_caption(QStringLiteral("m")));
        row->addWidget(batch_geo_m);
        row->addWidget(inline_caption(QStringLiteral("M")));
        row->addWidget(batch_geo_M);
        row->addWidget(inline_caption(QStringLiteral("V")));
        row->addWidget(batch_geo_V);
        row->addStretch(1);
    }
    batch_square = make_check(batch, QStringLiteral("Painel quadrado (proporção 1:1)"));
    batch_fit_btn =
        full_width(batch, make_button(QStringLiteral("📊  Ajustar Lote + Tabela"), ButtonLook{_GREEN, {}, 34}));
    batch_export_btn =
        full_width(batch, make_button(QStringLiteral("💾  Exportar Tabela (CSV)"), ButtonLook{_ORANGE, {}, 32}));
    sub_heading(batch, QStringLiteral("── Curva de Calibração ──"), _ACCENT);
    {
        QHBoxLayout* row = indented_row(batch);
        // Real starting values, not just placeholders: the calibration begins with the parameter θ
        // and the factor 10. One name and one factor are held in two entries, so no colon is
        // needed here.
        batch_calib_key = small_entry(QStringLiteral("θ"), QStringLiteral("θ"), 70);
        batch_calib_scale = small_entry(QStringLiteral("10"), QStringLiteral("10"), 70);
        row->addWidget(inline_caption(QStringLiteral("Parâm.:")));
        row->addWidget(batch_calib_key);
        row->addWidget(inline_caption(QStringLiteral("×")));
        row->addWidget(batch_calib_scale);
        row->addStretch(1);
    }
    // A comma separates the labels, and the colon is part of the label itself: the example holds
    // five labels, the first being 1:0. This differs from the display scale entry, where the colon
    // separates a name from its factor.
    batch_calib_cats = captioned_entry(batch, QStringLiteral("Rótulos do eixo X (ex.: 1:0,1:2,1:1,2:1,0:1):"),
                                       QStringLiteral("1:0, 1:2, 1:1, 2:1, 0:1"));
    batch_calib_btn =
        full_width(batch, make_button(QStringLiteral("📈  Gerar Curva de Calibração"), ButtonLook{_ACCENT, {}, 32}));
    sub_heading(batch, QStringLiteral("── Comparar Espectros ──"), _PURPLE);
    batch_normalize = make_check(batch, QStringLiteral("Normalizar cada espectro [0,1]"));
    batch_normalize->setChecked(true);
    // A span of 2.0 in 20 steps moves by 0.1, and the start value 0.6 is step 6.
    batch_offset = _slider_row(batch, QStringLiteral("Deslocamento vertical"), 0.0, 2.0, 20, 0.6, {},
                               [](double v) { return fmt_f(v, 2); })
                       .first;
    batch_spectra_btn = full_width(
        batch, make_button(QStringLiteral("📑  Empilhar e Comparar Espectros"), ButtonLook{_PURPLE, {}, 32}));
    batch->addStretch(1);

    // `frames` is captured by value because the connection outlives this function; a reference to
    // the local vector would dangle at the first tab change. The copied pointers stay valid as
    // long as the sub-tab view keeps its pages.
    const auto fit_frames = [this, frames](int current) {
        for (int i = 0; i < int(frames.size()); ++i) {
            QScrollArea* frame = frames[std::size_t(i)];
            // A tab widget asks for the height of its tallest page, so the hidden pages are set to
            // 0 and only the current one counts. If one page needs 1200 pixels and the one on show
            // 300, the view asks for about 300 plus the tab bar rather than 1200. The height is
            // measured when this runs, so code that adds rows to the visible page must have it run
            // again.
            const int h = i == current ? frame->widget()->sizeHint().height() : 0;
            frame->setFixedHeight(h);
        }
        // Tells the layouts, from the sub-tab view outwards, that the wanted height has changed,
        // so that the panel's scroll range follows the page on show.
        analysis_subtabs->updateGeometry();
        if (_tab_analysis) _tab_analysis->updateGeometry();
        if (tabs) tabs->updateGeometry();
    };
    // Connected only after all the pages exist: the signal also fires when the first tab is added,
    // at a time when that page is still empty. No signal follows for the page already on show,
    // hence the direct call below.
    connect(analysis_subtabs, &QTabWidget::currentChanged, this, fit_frames);
    fit_frames(analysis_subtabs->currentIndex());
}

}  // namespace kovra
