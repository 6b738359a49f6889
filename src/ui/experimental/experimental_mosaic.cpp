// Mosaic panels of the experimental environment that name a data column: the column is drawn
// against the selected X column with the curve-format controls.
#include <QComboBox>

#include <cctype>

#include "core/error.h"
#include "figure/axes.h"
#include "ui/experimental/data_curve.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/plot_ui.h"

namespace kovra {

namespace {

// "dados", the name of an absent Y column, or "Canal <n>": the names a data table gives.
bool looks_like_column(const std::string& text) {
    if (text == "dados") return true;
    static const std::string prefix = "Canal ";
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

bool PlotUI::_is_data_panel(const std::string& graph_t, const std::vector<std::string>& exprs) const {
    if (mode != "experimental" || exprs.size() != 1) return false;
    if (graph_t != "2D" && graph_t != "Múltiplas Curvas 2D" && graph_t != "Multiplas Curvas 2D") return false;
    const std::string& name = exprs.front();
    if (exp_engine.df)
        for (const auto& column : exp_engine.df->names)
            if (column == name) return true;
    return looks_like_column(name);
}

void PlotUI::_plot_data_panel(const std::shared_ptr<fig::Axes>& ax, const std::string& column, double lw) {
    const SidebarUI* s = sidebar();
    const std::string col_x = s ? text(s->col_x_selector) : std::string();
    if (_exp_file.empty() || col_x.empty() || col_x == "--") throw Error("Carregue um arquivo de dados primeiro.");
    auto [x, y] = exp_engine.get_data_xy(col_x, column);
    ax->plot(std::move(x), std::move(y), data_curve_options(s, lw));
}

}  // namespace kovra
