#pragma once
// The data table of a sheet, built while its cells stream in row order: only the rows that can
// still be complete are kept, straight in their columns, so a read holds little beyond the table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/data/data_file.h"

namespace kovra {

class SheetTableBuilder {
public:
    // At most max_rows rows and max_cells cells will come; they size the columns' reservation.
    SheetTableBuilder(std::size_t max_rows, std::size_t max_cells);

    // One non-empty cell (NaN when it holds no number). False when it does not come after the
    // previous cell in row-then-column order: the builder then cannot go on.
    bool add(std::uint32_t row, std::uint32_t col, double value);

    // The same table as table_from_cells of the cells added. Throws Error with the cause.
    DataTable finish();

private:
    void close_row();
    void open_columns(std::size_t width);

    std::size_t max_rows_, max_cells_;
    // The row being read: its span, and its values while it is dense and all numbers.
    bool in_row_ = false;
    std::uint32_t row_ = 0, first_ = 0, last_ = 0;
    bool complete_ = true;
    std::vector<double> values_;
    // The used range so far, and the rows that fill it.
    bool any_ = false;
    std::uint32_t min_col_ = 0, max_col_ = 0;
    std::vector<Array> columns_;
};

}  // namespace kovra
