/*
 * Fills a dialog from the legend an axes has now, or from the labels of its legend handles when it
 * has none, and turns the edited values back into a legend. read_legend_state supplies the
 * starting values; the colour choosers then change only the two stored colour strings and their
 * samples, while the other values stay in their widgets until _apply reads them. _apply and
 * _remove both end by closing the dialog. The axes is locked at each use, so it may disappear
 * while the dialog is open. legend_pick_target works apart from the dialog and finds the axes a
 * picked legend belongs to.
 */
#include "ui/annotations/legend_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRgba64>
#include <fmt/format.h>

#include <cmath>
#include <exception>

#include "canvas/figure_canvas.h"
#include "core/numerics/text_format.h"
#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/legend.h"
#include "figure/scales/colors.h"
#include "ui/dialogs.h"
#include "ui/panel/widgets/button.h"
#include "ui/panel/widgets/slider_row.h"
#include "ui/style/theme.h"

namespace kovra {

namespace {

std::string trim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

}  // namespace

std::string hex_cut(const QColor& color) {
    // The 16-bit channels in integers: an 8-bit colour comes back exactly, anything between is cut.
    const QRgba64 c = color.toRgb().rgba64();
    // An 8-bit component n is held as n * 257, and 65535 is 255 * 257, so 128 is stored as 32896
    // and comes back as 128, while 32895 gives 127. Dividing first would give 0 for every value
    // below 65535; the largest product, 65535 * 255, still fits in 32 bits.
    auto cut = [](unsigned v) { return static_cast<int>((v * 255u) / 65535u); };
    return fmt::format("#{:02x}{:02x}{:02x}", cut(c.red()), cut(c.green()), cut(c.blue()));
}

// Blank lines at either end vanish with the outer trim, but one in the middle stays as an empty
// text, so the lines after it keep their entries. The lines A, blank, B become A, empty, B, empty
// for a count of 4, and A, empty for a count of 2.
std::vector<std::string> fit_entry_texts(const std::string& content, std::size_t count) {
    std::vector<std::string> lines;
    const std::string body = trim(content);
    if (!body.empty()) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = body.find('\n', start);
            lines.push_back(trim(body.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            // The last line has no newline after it, so it is added before the loop ends; a single
            // line of text still gives one entry.
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    lines.resize(count);
    return lines;
}

// The match is exact, case included: 'Center' typed into the editable selector becomes 'best'.
std::string legend_position_or_best(const std::string& name) {
    for (const char* p : LegendEditor::_POSITIONS)
        if (name == p) return name;
    return "best";
}

LegendState read_legend_state(const fig::Axes& ax) {
    LegendState s;
    const auto legend = ax.get_legend();
    if (legend) {
        s.texts = legend->texts();
    } else {
        // Without a legend only the texts are filled in; the other fields keep their defaults, so
        // the visibility box starts unticked.
        for (const auto& a : ax.legend_handles()) s.texts.push_back(a->label());
    }
    // A legend without entries leaves the size at 11 and the colour at black, but its background,
    // position and visibility are still read below.
    if (legend && !legend->entries().empty()) {
        s.font_size = static_cast<int>(std::trunc(legend->fontsize()));
        const QColor c = legend->textcolor();
        s.font_color = c.isValid() ? fig::to_hex(c) : std::string("black");
    }
    if (legend) {
        s.bg_color = hex_cut(legend->facecolor());
        // The location code is used as an index, so _POSITIONS must stay in the order of the
        // codes: code 2 gives 'upper left'. A code outside 0 to 10 gives 'best'.
        const int code = fig::legend_loc_code(legend->loc());
        s.position = code >= 0 && code < static_cast<int>(LegendEditor::_POSITIONS.size())
                         ? LegendEditor::_POSITIONS[static_cast<std::size_t>(code)]
                         : "best";
        s.visible = legend->visible();
    }
    return s;
}

LegendEditor::LegendEditor(const std::shared_ptr<fig::Axes>& ax_, fig::FigureCanvas* canvas_, Dialogs* dialogs,
                           QWidget* parent)
    : EditorDialog(parent, QStringLiteral("Editar Legenda — KOVRA"), 480, 620, true),
      ax(ax_),
      canvas(canvas_),
      dialogs_(dialogs) {
    side_ = 18;
    // A null axes starts the dialog from the defaults of LegendState.
    const LegendState state = ax_ ? read_legend_state(*ax_) : LegendState{};
    _font_color = state.font_color;
    _bg_color = state.bg_color;

    add_heading(QStringLiteral("📋"), QStringLiteral("Editar Legenda"), 16, 4);
    add_caption(QStringLiteral("Textos das entradas (um por linha):"), 12, true);
    QString joined;
    for (std::size_t i = 0; i < state.texts.size(); ++i) {
        if (i) joined += QLatin1Char('\n');
        joined += QString::fromStdString(state.texts[i]);
    }
    texts_box = new QPlainTextEdit(joined, this);
    texts_box->setFont(mono_font(12));
    texts_box->setFixedHeight(110);
    add_row(texts_box);

    font_size_slider = add_slider(QStringLiteral("Tamanho da Fonte:"), 6, 32, 26, state.font_size,
                                  [](double v) { return fmt_f(std::trunc(v) + 0.0, 0); });
    add_row_layout(colour_row(QStringLiteral("Cor da Fonte:"), font_color_sample, font_color_btn));
    add_row_layout(colour_row(QStringLiteral("Cor do Fundo:"), bg_color_sample, bg_color_btn));
    // Both sample labels exist only once the two colour_row calls above have set them; painting
    // earlier would go through null pointers.
    paint_samples();

    add_caption(QStringLiteral("Posição:"), 12, false);
    position_selector = new QComboBox(this);
    position_selector->setEditable(true);
    position_selector->setFont(ui_font(11));
    position_selector->setMinimumHeight(30);
    for (const char* p : _POSITIONS) position_selector->addItem(QString::fromUtf8(p));
    position_selector->setCurrentText(QString::fromStdString(state.position));
    add_row(position_selector);

    show_legend_cb = new QCheckBox(QStringLiteral("Mostrar legenda"), this);
    show_legend_cb->setFont(ui_font(12));
    show_legend_cb->setChecked(state.visible);
    add_row(show_legend_cb);

    std::tie(apply_btn, remove_btn) =
        add_actions(QStringLiteral("✅  Aplicar"), QStringLiteral("🗑️  Remover Legenda"), 12, 6, 10);

    connect(font_color_btn, &QPushButton::clicked, this, &LegendEditor::_choose_font_color);
    connect(bg_color_btn, &QPushButton::clicked, this, &LegendEditor::_choose_bg_color);
    connect(apply_btn, &QPushButton::clicked, this, &LegendEditor::_apply);
    connect(remove_btn, &QPushButton::clicked, this, &LegendEditor::_remove);
}

// Sets the caller's sample and button pointers through the reference parameters, so the members
// are ready for painting and for the signal connections.
QHBoxLayout* LegendEditor::colour_row(const QString& caption, QLabel*& sample, QPushButton*& button) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, this);
    label->setFont(ui_font(12));
    sample = new QLabel(QStringLiteral("  ██  "), this);
    sample->setFont(ui_font(14));
    button = make_button(QStringLiteral("🎨 Escolher"), ButtonLook{QStringLiteral("#34495e"), {}, 28, 6, 11}, this);
    button->setFixedSize(110, 28);
    row->addWidget(label, 1);
    row->addWidget(sample);
    row->addSpacing(8);
    row->addWidget(button);
    return row;
}

void LegendEditor::paint_samples() {
    auto paint = [](QLabel* sample, const std::string& colour) {
        const auto c = fig::to_color(colour);
        // A colour text that fig::to_color can't read is shown as black; a readable one is passed
        // to the style sheet as '#rrggbb'.
        sample->setStyleSheet(QStringLiteral("color: %1; border: 1px solid palette(mid); border-radius: 3px;")
                                  .arg(c ? c->name() : QStringLiteral("black")));
    };
    paint(font_color_sample, _font_color);
    paint(bg_color_sample, _bg_color);
}

void LegendEditor::_choose_font_color() {
    if (!dialogs_) return;
    // An empty result keeps the old colour. A chosen one is only stored and shown here; the legend
    // takes it when _apply runs.
    if (const auto c = dialogs_->choose_color("Cor da Fonte", _font_color)) {
        _font_color = *c;
        paint_samples();
    }
}

void LegendEditor::_choose_bg_color() {
    if (!dialogs_) return;
    if (const auto c = dialogs_->choose_color("Cor do Fundo", _bg_color)) {
        _bg_color = *c;
        paint_samples();
    }
}

void LegendEditor::redraw() const {
    if (canvas) canvas->draw_idle();
}

// Builds a new legend from the axes' current handles rather than changing the old one. When the
// axes is gone, nothing is changed and the dialog just closes.
void LegendEditor::_apply() {
    if (const auto axes = ax.lock()) {
        const auto handles = axes->legend_handles();
        const bool show = show_legend_cb->isChecked();
        // The handles are fetched now, not when the dialog opened, so the texts are fitted to the
        // present number of entries. With no handles there is nothing to build, and only the
        // visibility of an existing legend changes.
        if (!handles.empty()) {
            fig::LegendOptions o;
            o.loc = legend_position_or_best(position_selector->currentText().trimmed().toStdString());
            o.fontsize = std::trunc(font_size_slider->value());
            // Unreadable colours are replaced before the options reach the legend: black for the
            // text, white for the background. The frame edge then takes the text colour.
            o.labelcolor = fig::to_color(_font_color) ? _font_color : std::string("black");
            o.facecolor = fig::to_color(_bg_color) ? _bg_color : std::string("white");
            o.edgecolor = o.labelcolor;
            o.picker = LEGEND_EDITOR_PICK_TOLERANCE;
            try {
                const auto texts = fit_entry_texts(texts_box->toPlainText().toStdString(), handles.size());
                if (const auto legend = axes->legend(handles, texts, o)) {
                    legend->set_visible(show);
                    legend->set_picker(LEGEND_EDITOR_PICK_TOLERANCE);
                }
            } catch (const std::exception& e) {
                if (dialogs_) dialogs_->error("Erro", e.what());
            }
        } else if (const auto legend = axes->get_legend()) {
            legend->set_visible(show);
        }
        redraw();
    }
    accept();
}

void LegendEditor::_remove() {
    if (const auto axes = ax.lock(); axes && axes->get_legend()) axes->remove_legend();
    redraw();
    accept();
}

std::shared_ptr<fig::Axes> legend_pick_target(const fig::PickEvent& event, const fig::Figure& figure) {
    if (!event.is_legend()) return nullptr;
    const fig::MouseEvent& m = event.mouseevent;
    if (!((m.button == 1 && m.dblclick) || m.button == 3)) return nullptr;
    // The artist gives a raw pointer, so the figure's list is searched for the shared pointer to
    // the same axes.
    if (fig::Axes* own = event.artist->axes()) {
        for (const auto& a : figure.axes())
            if (a.get() == own) return a;
    }
    // Reached when the artist names no axes, or one that is not in the figure's list; the legend
    // itself is then compared with that of each axes.
    for (const auto& a : figure.axes())
        if (a->get_legend() == event.artist) return a;
    return figure.first_axes();
}

}  // namespace kovra
