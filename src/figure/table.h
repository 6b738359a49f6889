#pragma once
// A table of text cells drawn inside an axes.
#include <QColor>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "figure/artist.h"

namespace kovra::fig {

struct TableOptions {
    std::vector<std::vector<std::string>> cell_colours;  // empty: white cells
    std::vector<std::vector<std::string>> text_colours;  // empty: black texts
    std::string loc = "center";                          // 'center', 'top', 'bottom', 'upper center', 'lower center'
    std::optional<std::array<double, 4>> bbox;           // x, y, width, height in axes fraction (overrides loc)
    double fontsize = 10.0;
    double row_scale = 1.0;                              // row heights times this
    double cell_pad = 0.3;                               // space left and right of a text, in font sizes
    std::string edgecolor = "black";
    std::set<std::pair<int, int>> bold_cells;            // (row, column)
    double zorder = 4.0;
};

class Table : public Artist {
public:
    Table(std::vector<std::vector<std::string>> cells, const TableOptions& options);
    ArtistKind kind() const override { return ArtistKind::Table; }

    const std::vector<std::vector<std::string>>& cells() const { return cells_; }
    std::size_t rows() const { return cells_.size(); }
    std::size_t cols() const;
    void set_fontsize(double s) { fontsize_ = s; }
    double fontsize() const { return fontsize_; }
    void scale_rows(double factor) { row_scale_ = factor; }
    void set_bold(int row, int col, bool bold = true);
    bool bold(int row, int col) const { return bold_.count({row, col}) > 0; }
    void set_cell_colour(int row, int col, const QColor& c);
    QColor cell_colour(int row, int col) const;
    void set_text_colour(int row, int col, const QColor& c);
    QColor text_colour(int row, int col) const;
    // Column widths (pixels) as last drawn: sized to the widest text of each column.
    const std::vector<double>& column_widths() const { return col_widths_; }

    void draw(const RenderContext& ctx) override;

private:
    std::vector<std::vector<std::string>> cells_;
    std::vector<std::vector<QColor>> colours_;
    std::vector<std::vector<QColor>> text_colours_;
    std::string loc_;
    std::optional<std::array<double, 4>> bbox_;
    double fontsize_, row_scale_, cell_pad_;
    QColor edge_;
    std::set<std::pair<int, int>> bold_;
    std::vector<double> col_widths_;
};

}  // namespace kovra::fig
