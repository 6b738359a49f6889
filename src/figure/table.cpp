/*
 * Lays out and paints a grid of texts over an axes. The constructor turns the optional colour
 * lists into full grids, which the setters then change cell by cell. Drawing first measures the
 * texts to get column widths and one common row height, then places the whole block, and only then
 * paints, so later columns and rows can depend on earlier totals. The widths of that pass stay in
 * the object for callers to read.
 */
#include "figure/table.h"

#include <QPainter>
#include <algorithm>

#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/figure_error.h"
#include "figure/text.h"

namespace kovra::fig {

Table::Table(std::vector<std::vector<std::string>> cells, const TableOptions& o)
    : Artist(o.zorder),
      cells_(std::move(cells)),
      loc_(o.loc),
      bbox_(o.bbox),
      fontsize_(o.fontsize),
      row_scale_(o.row_scale),
      cell_pad_(o.cell_pad),
      edge_(require_color(o.edgecolor)),
      bold_(o.bold_cells) {
    // Text rows may differ in length, but colour rows are all padded to cols(), since draw()
    // indexes them for each column unchecked. With text rows of 3 and 1 entries, both get 3
    // colours; surplus given colours are ignored.
    const auto fill = [&](std::vector<std::vector<QColor>>& grid, const std::vector<std::vector<std::string>>& given,
                          const QColor& plain) {
        grid.resize(cells_.size());
        for (std::size_t r = 0; r < cells_.size(); ++r) {
            grid[r].assign(cols(), plain);
            if (r < given.size())
                for (std::size_t c = 0; c < given[r].size() && c < cols(); ++c) grid[r][c] = require_color(given[r][c]);
        }
    };
    fill(colours_, o.cell_colours, QColor(Qt::white));
    fill(text_colours_, o.text_colours, QColor(Qt::black));
    // With loc 'top' or 'bottom' the table lies outside the axes box.
    set_clip_on(false);
}

std::size_t Table::cols() const {
    std::size_t n = 0;
    for (const auto& r : cells_) n = std::max(n, r.size());
    return n;
}

void Table::set_bold(int row, int col, bool on) {
    if (on) bold_.insert({row, col});
    else bold_.erase({row, col});
}

namespace {

bool inside(const std::vector<std::vector<QColor>>& grid, int row, int col) {
    // The row test must come first: it guards grid[row] in the second half.
    return row >= 0 && col >= 0 && static_cast<std::size_t>(row) < grid.size() &&
           static_cast<std::size_t>(col) < grid[row].size();
}

}  // namespace

void Table::set_cell_colour(int row, int col, const QColor& c) {
    if (!inside(colours_, row, col)) throw FigureError("Célula fora da tabela");
    colours_[row][col] = c;
}

// Unlike the setter, which throws, a position outside the grid gives an invalid QColor.
QColor Table::cell_colour(int row, int col) const { return inside(colours_, row, col) ? colours_[row][col] : QColor(); }

void Table::set_text_colour(int row, int col, const QColor& c) {
    if (!inside(text_colours_, row, col)) throw FigureError("Célula fora da tabela");
    text_colours_[row][col] = c;
}

QColor Table::text_colour(int row, int col) const {
    return inside(text_colours_, row, col) ? text_colours_[row][col] : QColor();
}

void Table::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible() || cells_.empty()) { set_drawn({}); return; }
    const std::size_t nc = cols();
    const double pad = ctx.pt(0.3 * fontsize_);
    const double hpad = ctx.pt(cell_pad_ * fontsize_);
    col_widths_.assign(nc, 0.0);
    double text_h = 0.0;
    for (std::size_t r = 0; r < cells_.size(); ++r)
        for (std::size_t c = 0; c < cells_[r].size(); ++c) {
            const bool b = bold(static_cast<int>(r), static_cast<int>(c));
            // An empty text is measured as a space, so that it still contributes a line height.
            const QSizeF s = Text::measure(ctx, cells_[r][c].empty() ? " " : cells_[r][c], fontsize_,
                                           b ? QFont::Bold : QFont::Normal);
            col_widths_[c] = std::max(col_widths_[c], s.width() + 2 * hpad);
            text_h = std::max(text_h, s.height());
        }
    // The tallest text sets the height of all rows: text 12, pad 3 and scale 1.5 give (12 + 6) *
    // 1.5 = 27.
    const double row_h = (text_h + 2 * pad) * row_scale_;
    double total_w = 0.0;
    for (double w : col_widths_) total_w += w;
    const double total_h = row_h * static_cast<double>(cells_.size());
    const QRectF axbox = ax->bbox();
    QRectF area;
    if (bbox_) {
        // Axes fractions grow upwards, so y + height is the top edge: {0.1, 0.2, 0.5, 0.3} runs
        // from (0.1, 0.5) to (0.6, 0.2).
        const QPointF tl = ax->axes_to_pixel((*bbox_)[0], (*bbox_)[1] + (*bbox_)[3]);
        const QPointF br = ax->axes_to_pixel((*bbox_)[0] + (*bbox_)[2], (*bbox_)[1]);
        area = QRectF(tl, br);
        // Columns keep their proportions: 40 and 60 in an area 200 wide become 80 and 120. The
        // font size stays as it is.
        const double sx = area.width() / total_w;
        for (double& w : col_widths_) w *= sx;
    } else {
        const double x = axbox.center().x() - total_w / 2;
        double y = axbox.center().y() - total_h / 2;
        // Pixel y grows downwards. With the box top at 50 and a table 30 high, 'top' starts at 20,
        // 'upper center' at 50. An unmatched loc stays centred.
        if (loc_ == "top" || loc_ == "upper center") y = axbox.top() + (loc_ == "top" ? -total_h : 0.0);
        else if (loc_ == "bottom" || loc_ == "lower center") y = loc_ == "bottom" ? axbox.bottom() : axbox.bottom() - total_h;
        area = QRectF(x, y, total_w, total_h);
    }
    // Taken from the area again because a bbox sets its own height, which leaves row_scale_
    // without effect there.
    const double rh = area.height() / static_cast<double>(cells_.size());
    QPainter& p = *ctx.painter;
    QPen pen(edge_, ctx.pt(0.8));
    for (std::size_t r = 0; r < cells_.size(); ++r) {
        double x = area.left();
        for (std::size_t c = 0; c < nc; ++c) {
            const QRectF cell(x, area.top() + r * rh, col_widths_[c], rh);
            p.setPen(pen);
            p.setBrush(with_alpha(colours_[r][c]));
            p.drawRect(cell);
            // Short rows still get their boxes painted up to the last column, just without text.
            if (c < cells_[r].size()) {
                const bool b = bold(static_cast<int>(r), static_cast<int>(c));
                Text::draw_plain(ctx, cells_[r][c], cell.center(), fontsize_, with_alpha(text_colours_[r][c]),
                                 HAlign::Center, VAlign::Center, 0.0, b ? QFont::Bold : QFont::Normal);
            }
            x += col_widths_[c];
        }
    }
    ctx.add_extent(area);
    set_drawn(area);
}

}  // namespace kovra::fig
