// Mosaics: a grid of panels, each with its own graph type, expressions, title and parameters,
// from the Graph tab's mosaic section or from the mosaic(...) command of the expression field.
#include <QComboBox>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "canvas/figure_canvas.h"
#include "core/error.h"
#include "core/expression/expression_field.h"
#include "figure/three_d/axes3d.h"
#include "figure/figure.h"
#include "figure/polar/polar_axes.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra {

using namespace plot_ui_support;

namespace {

// Builds and draws grids of panels from two sources: the sidebar's mosaic section and the typed
// mosaic(...) command. Both check the grid size, split each panel's text, fill its gaps from
// fallbacks and end with one panel per cell before draw_panels replaces the figure. Drawing goes
// through PlotUI's single-panel routines, and an exception in one panel becomes a note inside it
// while the others are still drawn. Character positions travel with the expressions so that a
// fault can be pointed out in the text the user typed.
constexpr long long MAX_GRID_SIDE = 12;

// These strings must match the ones _plot_one_panel compares with, since a type it doesn't know
// draws nothing. The array size has to follow the list.
constexpr std::array<std::string_view, 14> PANEL_TYPES = {
    "2D",           "Múltiplas Curvas 2D", "Multiplas Curvas 2D", "Polar",   "Paramétrico",
    "Parametrico",  "Campo Vetorial",      "Streamplot",          "3D Superfície", "3D Superficie",
    "Contour",      "Mapa de Calor",       "Contourf",            "Imshow"};

// Decides whether the words before a colon are a type or part of the expression.
bool is_panel_type(std::string_view t) {
    return std::find(PANEL_TYPES.begin(), PANEL_TYPES.end(), t) != PANEL_TYPES.end();
}
bool is_3d_type(std::string_view t) { return t == "3D Superfície" || t == "3D Superficie"; }

// A panel with its fallbacks already applied; draw_panels needs no other source for its content.
struct MosaicPanel {
    std::string graph_t;
    std::vector<FieldExpression> exprs;  // with their positions in the text the panel came from
    std::string title;
    ParameterSet params;
};

// A panel text [type:]expr[;expr2...][|title][|params] taken apart; the title is absent when the
// text has no second piece.
struct PanelText {
    std::string graph_t;
    std::string expr_part;
    std::size_t expr_position = 1;  // of expr_part in the text the panel came from
    // Absent and empty differ: "sin(x)" takes the fallback title, while "sin(x)|" asks for an
    // empty one.
    std::optional<std::string> title;
    std::string block;
};

// `first_position` is the position of raw[0] in the text the user typed.
PanelText split_panel_text(const std::string& raw, const std::string& default_type, std::size_t first_position = 1) {
    std::size_t offset = leading_blanks(raw);  // bytes of raw before the current text
    std::string text = trim(raw);
    PanelText out;
    out.graph_t = default_type;
    // The colon is looked for before the first bar, so a colon in the title or the parameters
    // never marks a type.
    const std::string head = before_first(text, '|');
    if (const std::size_t colon = head.find(':'); colon != std::string::npos) {
        const std::string name = trim(std::string_view(text).substr(0, colon));
        // With an unknown name the text stays whole, colon included, and the default type is kept.
        if (is_panel_type(name)) {
            out.graph_t = name;
            text = text.substr(colon + 1);
            // The offset has to grow by exactly what was cut from the text, or later positions
            // would be wrong.
            offset += colon + 1;
        }
    }
    const auto pieces = split(text, '|');
    out.expr_part = trim(pieces[0]);
    // Offsets count bytes but positions count characters, which differ after an accented type
    // name. In "Polar: sin(x)|T" the cut removes 6 bytes and one blank follows, so the expression
    // starts at byte offset 7, position 8.
    out.expr_position = first_position - 1 + char_position(raw, offset + leading_blanks(pieces[0]));
    if (pieces.size() > 1) out.title = trim(pieces[1]);
    // Pieces after the third are ignored.
    if (pieces.size() > 2) out.block = trim(pieces[2]);
    return out;
}

// Precedence is the panel's own text first, then the fallback passed by the caller.
MosaicPanel make_panel(const PanelText& t, const std::string& fallback_title,
                       const std::vector<FieldExpression>& fallback_exprs, const ParameterSet& shared,
                       const ParserEngine& parser) {
    MosaicPanel p;
    p.graph_t = t.graph_t;
    p.exprs = locate_expressions(t.expr_part, t.expr_position);
    // A text such as "Polar:" names a type but no expression. The fallback list comes with its own
    // positions, which belong to the text it was read from.
    if (p.exprs.empty()) p.exprs = fallback_exprs;
    p.title = t.title ? *t.title : fallback_title;
    // Works on a copy, so one panel's block leaves the other panels' parameters alone.
    p.params = shared;
    // The panel's own block is read by itself, so it cannot use the shared parameters.
    if (!t.block.empty()) p.params.update(parser.parse_parameters(t.block));
    return p;
}

// The settings every panel shares, each with its fallback.
struct SharedSettings {
    int res = 200;
    double lw = 2.0;
    std::string cmap = "viridis";
    double alpha_s = 0.9, alpha_f = 0.85, azim = 250, elev = 30;
    std::string style_3d = "Cubo Completo";
    int font_size = 11;
    std::string default_type = "2D";
};

SharedSettings read_shared(const SidebarUI* s) {
    SharedSettings out;
    if (!s) return out;
    out.res = static_cast<int>(value(s->resolution_slider, 200));
    out.lw = value(s->linewidth_slider, 2.0);
    out.cmap = text(s->cmap_selector, "viridis");
    out.alpha_s = value(s->alpha_slider, 0.9);
    out.alpha_f = value(s->alpha_floor_slider, 0.85);
    out.azim = value(s->azim_slider, 250);
    out.elev = value(s->elev_slider, 30);
    out.style_3d = text(s->axis_3d_style, "Cubo Completo");
    out.font_size = static_cast<int>(value(s->font_size_slider, 11));
    out.default_type = text(s->graph_type, "2D");
    // A layout entry or the separator row names no panel type: such panels are plain curves.
    if (out.default_type.rfind("Mosaico", 0) == 0 || out.default_type.rfind("──", 0) == 0) out.default_type = "2D";
    return out;
}

// Passing this check bounds the product at 12 * 12 = 144, which is why callers may then narrow
// rows * cols to int.
bool grid_size_ok(long long rows, long long cols) {
    return rows >= 1 && cols >= 1 && rows <= MAX_GRID_SIDE && cols <= MAX_GRID_SIDE;
}

// The limits are written out in the text, so they must be edited along with MAX_GRID_SIDE.
constexpr const char* GRID_SIZE_MESSAGE =
    "O mosaico aceita de 1 a 12 linhas e de 1 a 12 colunas.\nEx: mosaic(2,2, sin(x), cos(x))";

struct Ranges {
    double xmin, xmax, ymin, ymax;
};

}  // namespace

// Splits at commas outside round parentheses: "2,2, atan2(y,x)" gives "2", "2" and " atan2(y,x)".
// Blanks are kept because _draw_mosaic_from_expr adds up token lengths to find positions.
std::vector<std::string> PlotUI::_split_mosaic_tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    int depth = 0;
    for (const char c : text) {
        if (c == '(') {
            ++depth;
            current += c;
        } else if (c == ')') {
            --depth;
            current += c;
        } else if (c == ',' && depth == 0) {
            tokens.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is emptied before being filled
            // again.
            current.clear();
        } else {
            current += c;
        }
    }
    // An empty piece after a last comma is dropped, while an empty piece between two commas was
    // already kept above.
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

namespace {

// Lays out and draws the panels; `section_form` decides sharing and how a failed panel is titled.
void draw_panels(PlotUI& ui, int rows, int cols, const std::vector<MosaicPanel>& panels, const SharedSettings& set,
                 const Ranges& r, bool share_x, bool share_y, bool section_form) {
    // The list must hold at least rows * cols panels, because the mixed branch below indexes it
    // for every cell.
    fig::Figure& figure = *ui.figure;
    figure.clear();
    // Text boxes and arrows belong to the replaced figure.
    ui._clear_annotations();
    // Starts from the current layout so that the outer margins keep their values and just the gaps
    // change.
    fig::SubplotParams layout = figure.subplot_params();
    layout.hspace = 0.45;
    layout.wspace = 0.35;
    figure.subplots_adjust(layout);

    // One 3D or polar panel is enough to require axes made cell by cell, each of its own kind.
    // Axis sharing is a grid option, so it has no effect in that case.
    const bool mixed = std::any_of(panels.begin(), panels.end(),
                                   [](const MosaicPanel& p) { return is_3d_type(p.graph_t) || p.graph_t == "Polar"; });
    std::vector<std::shared_ptr<fig::Axes>> axes;
    if (!mixed) {
        fig::GridOptions grid;
        grid.sharex = section_form && share_x;
        grid.sharey = section_form && share_y;
        axes = figure.subplots(rows, cols, grid);
    } else {
        for (int i = 0; i < rows * cols; ++i) {
            const std::string& t = panels[i].graph_t;
            // Subplot slots count from 1, hence i + 1.
            if (is_3d_type(t)) axes.push_back(figure.add_subplot_as<fig::Axes3D>(rows, cols, i + 1));
            else if (t == "Polar") axes.push_back(figure.add_subplot_as<fig::PolarAxes>(rows, cols, i + 1));
            else axes.push_back(figure.add_subplot(rows, cols, i + 1));
        }
    }

    const int F = set.font_size;
    fig::Axes::TickParams ticks;
    // Three below the title size, but at least 7: a font size of 11 gives 8 and 9 gives 7.
    ticks.labelsize = std::max(7, F - 3);
    for (std::size_t i = 0; i < panels.size() && i < axes.size(); ++i) {
        const MosaicPanel& p = panels[i];
        const auto& ax = axes[i];
        fig::TitleStyle title = ax->title_style();
        title.fontsize = F;
        title.pad = 5.0;
        // Each panel has its own try block, so a bad expression costs one cell rather than the
        // whole mosaic.
        try {
            const std::vector<std::string> exprs = texts_of(p.exprs);
            if (ui._is_data_panel(p.graph_t, exprs)) {
                ui._plot_data_panel(ax, exprs.front(), set.lw);
            } else {
                with_field_positions(p.exprs, [&] {
                    // The empty lists and the false flags turn off custom colours, cuts, colour
                    // bar, floor map and derivative; the last argument marks mosaic mode.
                    ui._plot_one_panel(ax, p.graph_t, exprs, p.params, r.xmin, r.xmax, r.ymin, r.ymax, set.res,
                                       set.lw, set.cmap, set.alpha_s, set.alpha_f, set.azim, set.elev, set.style_3d,
                                       {}, {}, false, false, false, true);
                });
            }
            title.weight = QFont::Bold;
            ax->set_title(p.title, title);
        } catch (const std::exception& e) {
            fig::TextOptions note;
            // Axes fractions put the note at the centre whatever data limits the failed panel has.
            note.coords = fig::Coords::AxesFraction;
            note.color = PlotUI::error_text_color(ui.sidebar());
            note.fontsize = 8;
            note.ha = "center";
            note.va = "center";
            note.wrap = true;  // a long message stays inside its panel
            fig::TextBox box;
            // A starting colour: apply_theme_colors below repaints the box to match the face. The
            // error text is neither black nor white, so it keeps its own colour.
            box.facecolor = Qt::white;
            box.alpha = 0.85;
            note.bbox = box;
            ax->text(0.5, 0.5, std::string("Erro:\n") + e.what(), note);
            // A failed panel from the command gets no title. Here the title is set without the
            // bold weight, which is applied after a successful drawing.
            if (section_form) ax->set_title(p.title, title);
        }
        ax->tick_params("both", ticks);
        // tick_params covers x and y, so the z axis of a 3D panel needs its size set separately.
        if (auto* ax3 = dynamic_cast<fig::Axes3D*>(ax.get())) ax3->zaxis().tick_label_size = *ticks.labelsize;
    }
    // Unstyled, but on the face the figure has now: light or dark, every text readable on it.
    PlotUI::apply_theme_colors(figure, ui.sidebar());
    ui.canvas->draw();
}

}  // namespace

// Input is checked and the panels are built before draw_panels clears the figure, so a refused
// grid size leaves the current drawing in place.
void PlotUI::draw_mosaic() {
    SidebarUI* s = sidebar();
    if (!s || !s->mosaic_rows || !s->mosaic_expressions) {
        dialogs().warning("Aviso", "Expanda a seção Mosaico na aba Gráfico primeiro.");
        return;
    }
    // Both numbers must be readable or the grid stays 2 by 2: rows "3" with empty columns doesn't
    // give 3 by 2.
    long long rows = 2, cols = 2;
    {
        const auto r = parse_integer(text(s->mosaic_rows));
        const auto c = parse_integer(text(s->mosaic_cols));
        if (r && c) {
            rows = *r;
            cols = *c;
        }
    }
    if (!grid_size_ok(rows, cols)) {
        dialogs().error("Erro de Sintaxe", GRID_SIZE_MESSAGE);
        return;
    }

    // Kept untrimmed: a panel counts fault positions in its own line.
    std::vector<std::string> lines;
    // Blank lines and lines starting with # use up no cell, so the next expression moves forward.
    for (const auto& line : split_lines(trim(s->mosaic_expressions->text())))
        if (const std::string t = trim(line); !t.empty() && t.front() != '#') lines.push_back(line);
    std::vector<std::string> titles;
    // Blank lines between titles are kept, unlike those between expressions, because a title
    // belongs to the panel with the same index.
    for (const auto& line : split_lines(trim(text(s->mosaic_titles)))) titles.push_back(trim(line));

    ParameterSet shared;
    if (const std::string block = trim(text(s->mosaic_params)); !block.empty())
        shared = plot_engine.parser.parse_parameters(block);

    Ranges r{-10.0, 10.0, -10.0, 10.0};
    const auto mx0 = finite_entry(s->mosaic_xmin), mx1 = finite_entry(s->mosaic_xmax);
    const auto gx0 = finite_entry(s->xmin), gx1 = finite_entry(s->xmax);
    // The x limits are taken as a pair, from the mosaic section first, then from the Graph tab,
    // then -10 to 10. A lone mosaic minimum is therefore ignored.
    if (mx0 && mx1) {
        r.xmin = *mx0;
        r.xmax = *mx1;
    } else if (gx0 && gx1) {
        r.xmin = *gx0;
        r.xmax = *gx1;
    }
    // The y limits come from the Graph tab alone and don't depend on whether the x pair was
    // readable.
    if (const auto y0 = finite_entry(s->ymin), y1 = finite_entry(s->ymax); y0 && y1) {
        r.ymin = *y0;
        r.ymax = *y1;
    }
    const bool share_x = checked(s->mosaic_share_x), share_y = checked(s->mosaic_share_y);

    std::string main_expr;
    std::size_t main_position = 1;  // in the expression field
    if (s->expression_entry) {
        const std::string field = s->expression_entry->text().toStdString();
        // Just the part before the first semicolon is used, since this expression fills panels one
        // at a time.
        const auto first = locate_expressions(before_first(field, ';'));
        main_expr = first.empty() ? "sin(x)" : first.front().text;
        if (!first.empty()) main_position = first.front().position;
    } else {
        // The experimental panel: the selected Y column, drawn as data.
        const std::string y = text(s->col_y_selector);
        // Without a chosen column the word "dados" stands in as the expression.
        main_expr = y.empty() || y == "--" ? "dados" : y;
    }

    const SharedSettings set = read_shared(s);
    const int n = static_cast<int>(rows * cols);
    std::vector<MosaicPanel> panels;
    panels.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Cells beyond the written lines show the main expression: two lines in a 2 by 2 grid
        // leave it in panels three and four. Lines beyond the grid are unused.
        const bool own_line = i < static_cast<int>(lines.size());
        const PanelText t = split_panel_text(own_line ? lines[i] : main_expr, set.default_type,
                                             own_line ? 1 : main_position);
        // Used when the panel's text has no title piece: first the title list, then the expression
        // itself.
        const std::string fallback_title = i < static_cast<int>(titles.size()) ? titles[i] : t.expr_part;
        panels.push_back(make_panel(t, fallback_title, {{main_expr, main_position}}, shared, plot_engine.parser));
    }
    draw_panels(*this, static_cast<int>(rows), static_cast<int>(cols), panels, set, r, share_x, share_y, true);
}

// Each failed check shows its message and returns before the figure is touched.
void PlotUI::_draw_mosaic_from_expr(const std::string& text_in) {
    const std::string command = trim(text_in);
    // Byte offset of the command in the typed text: fault positions count in that text.
    const std::size_t command_offset = leading_blanks(text_in);
    std::string head = command.substr(0, std::min<std::size_t>(7, command.size()));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    // The head is 7 characters, so a length of at least 8 makes the closing parenthesis a separate
    // character and keeps the subtraction below from wrapping.
    if (head != "mosaic(" || command.size() < 8 || command.back() != ')') {
        dialogs().error("Erro de Sintaxe", "Use: mosaic(LINHAS, COLUNAS, painel1, painel2, ...)");
        return;
    }
    // Removes the head and the final parenthesis: "mosaic(2,2,sin(x))" has 18 characters, and the
    // 10 starting at index 7 are "2,2,sin(x)".
    const auto tokens = _split_mosaic_tokens(command.substr(7, command.size() - 8));
    if (tokens.size() < 3) {
        dialogs().error("Erro de Sintaxe",
                        "mosaic() requer ao menos: linhas, colunas e 1 painel.\n"
                        "Ex: mosaic(2,2, sin(x), cos(x), tan(x), exp(x))");
        return;
    }
    const auto rows = parse_integer(tokens[0]), cols = parse_integer(tokens[1]);
    if (!rows || !cols) {
        dialogs().error("Erro de Sintaxe",
                        "Os dois primeiros argumentos devem ser inteiros (linhas, colunas).\n"
                        "Ex: mosaic(2,2, sin(x), cos(x))");
        return;
    }
    if (!grid_size_ok(*rows, *cols)) {
        dialogs().error("Erro de Sintaxe", GRID_SIZE_MESSAGE);
        return;
    }

    SidebarUI* s = sidebar();
    // The command takes its shared parameters from the general parameter box, not from the mosaic
    // section's own.
    const ParameterSet shared = plot_engine.parser.parse_parameters(s ? text(s->params_box) : std::string());
    Ranges r{-10.0, 10.0, -10.0, 10.0};
    if (s) {
        const auto x0 = finite_entry(s->xmin), x1 = finite_entry(s->xmax);
        const auto y0 = finite_entry(s->ymin), y1 = finite_entry(s->ymax);
        // All four limits or none, unlike draw_mosaic, which treats x and y separately.
        if (x0 && x1 && y0 && y1) r = {*x0, *x1, *y0, *y1};
    }

    const SharedSettings set = read_shared(s);
    const int n = static_cast<int>(*rows * *cols);
    // Ends with exactly n panels, the last one being repeated for empty cells: mosaic(2,2, sin(x))
    // draws it four times. The token count checked above ensures there is one to repeat.
    std::vector<MosaicPanel> panels;
    std::size_t token_offset = command_offset + 7;  // tokens follow one another, each after one comma
    for (std::size_t i = 0; i < tokens.size() && static_cast<int>(panels.size()) < n; ++i) {
        const std::size_t start = token_offset;
        // Advances for the two grid numbers too, before they are skipped. In " mosaic(2,2,
        // sin(x))" the tokens start at bytes 8, 10 and 12; split_panel_text then accounts for the
        // blank at 12.
        token_offset += tokens[i].size() + 1;
        if (i < 2) continue;
        const PanelText t = split_panel_text(tokens[i], set.default_type, char_position(text_in, start));
        // The fallback title is the start of the expression, up to 30 characters. An empty panel
        // draws sin(x).
        panels.push_back(make_panel(t, first_chars(t.expr_part, 30), {{"sin(x)", 1}}, shared, plot_engine.parser));
    }
    while (static_cast<int>(panels.size()) < n) panels.push_back(panels.back());
    // The command form has no sharing options, and its last flag leaves failed panels untitled.
    draw_panels(*this, static_cast<int>(*rows), static_cast<int>(*cols), panels, set, r, false, false, false);
}

}  // namespace kovra
