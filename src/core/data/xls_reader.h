#pragma once
// Legacy .xls workbooks (BIFF) through FreeXL: the cells of the first sheet.
#include <string>
#include <vector>

#include "core/data/data_file.h"

namespace kovra {

// Non-empty cells of the first sheet; dates and times become serial numbers. Throws Error
// with the cause for a damaged, encrypted or oversized workbook.
std::vector<SheetCell> read_xls_file(const std::string& path);

}  // namespace kovra
