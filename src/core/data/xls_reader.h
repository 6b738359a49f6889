#pragma once
// Legacy .xls workbooks (BIFF5 and BIFF8 in a compound document): the cells of the first sheet.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/data_file.h"

namespace kovra {

// Non-empty cells of the first worksheet. Numbers (dates and times as their serial numbers),
// texts through sheet_text_number and the cached results of formulas are read; booleans, errors
// and formulas with a boolean, error or empty result are cells without a number. Throws Error
// with the cause for a damaged, encrypted or oversized workbook.
std::vector<SheetCell> read_xls_bytes(std::string_view bytes, std::size_t max_cells = MAX_SHEET_CELLS);

// The same for the file at `path`.
std::vector<SheetCell> read_xls_file(const std::string& path);

}  // namespace kovra
