#include "core/data/sheet_table.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"

namespace kovra {

SheetTableBuilder::SheetTableBuilder(std::size_t max_rows, std::size_t max_cells)
    : max_rows_(std::max<std::size_t>(max_rows, 1)), max_cells_(std::max<std::size_t>(max_cells, 1)) {}

bool SheetTableBuilder::add(std::uint32_t row, std::uint32_t col, double value) {
    if (in_row_ && (row < row_ || (row == row_ && col <= last_))) return false;
    if (!in_row_ || row != row_) {
        close_row();
        in_row_ = true;
        row_ = row;
        first_ = col;
        complete_ = true;
        values_.clear();
    } else if (col != last_ + 1) {
        complete_ = false;  // a gap
    }
    last_ = col;
    if (std::isnan(value)) complete_ = false;
    if (complete_) values_.push_back(value);
    return true;
}

void SheetTableBuilder::open_columns(std::size_t width) {
    // A reservation is not resident until written, and no column ever grows past it: the rows
    // kept are at most max_rows and their cells at most max_cells.
    const std::size_t rows = std::min(max_rows_, std::max<std::size_t>(max_cells_ / width, 1));
    std::vector<Array>().swap(columns_);
    columns_.resize(width);
    for (auto& column : columns_) column.reserve(rows);
}

void SheetTableBuilder::close_row() {
    if (!in_row_) return;
    in_row_ = false;
    const std::uint32_t lo = any_ ? std::min(min_col_, first_) : first_;
    const std::uint32_t hi = any_ ? std::max(max_col_, last_) : last_;
    if (!any_ || lo != min_col_ || hi != max_col_) {
        // The used range grows: the rows kept so far now lack a cell.
        any_ = true;
        min_col_ = lo;
        max_col_ = hi;
        open_columns(static_cast<std::size_t>(hi - lo) + 1);
    }
    if (!complete_ || first_ != min_col_ || last_ != max_col_) return;
    for (std::size_t c = 0; c < columns_.size(); ++c) columns_[c].push_back(values_[c]);
}

DataTable SheetTableBuilder::finish() {
    close_row();
    if (columns_.empty() || columns_.front().empty()) throw Error("Nenhum dado numérico encontrado.");
    require_table_fits(columns_.front().size(), columns_.size());
    DataTable table;
    table.names = channel_names(columns_.size());
    // One column at a time, so the copy costs one column at most.
    for (auto& column : columns_) column.shrink_to_fit();
    table.columns = std::move(columns_);
    return table;
}

}  // namespace kovra
