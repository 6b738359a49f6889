#pragma once
// .xlsx workbooks (zip of XML parts): the cells of the first sheet in workbook order.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/data/data_file.h"

namespace kovra {

// Non-empty cells of the first sheet. Shared and inline strings, numbers and cached formula
// results are read; booleans and errors are non-empty cells without a number; dates held as
// ISO text become serial numbers. Throws Error with the cause for a damaged, encrypted or
// oversized workbook.
struct SheetLimits {
    std::uint64_t max_part_bytes = MAX_SHEET_PART_BYTES;  // any one decompressed part
    std::size_t max_cells = MAX_SHEET_CELLS;
};
std::vector<SheetCell> read_xlsx_bytes(std::string_view bytes, const SheetLimits& limits = {});

// The data table of the first sheet, as table_from_cells of its cells, built while the sheet
// streams in: a read holds the table, the file and small buffers. Throws Error with the cause.
DataTable read_xlsx_table(std::string_view bytes, const SheetLimits& limits = {});

// ISO 8601 date/time text ("2024-05-01", "2024-05-01T12:30:00", "12:30:00") as a spreadsheet
// serial number (days since 1899-12-30, or since 1904-01-01); NaN when it is not one.
double iso_datetime_serial(std::string_view text, bool date1904);

}  // namespace kovra
