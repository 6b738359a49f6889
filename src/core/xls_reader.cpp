/*
 * Reads the first sheet of an .xls workbook through FreeXL into a flat list of numeric cells.
 * read_xls_file opens the file, refuses password-protected or oversized sheets, then walks the
 * grid row by row and turns each filled cell into a double. Failures leave as Error with a message
 * for the user, and the Workbook guard closes the FreeXL handle on each way out, exceptions
 * included.
 */
#include "core/xls_reader.h"

#include <freexl.h>

#include <limits>
#include <string_view>

#include "core/error.h"
#include "core/xlsx_reader.h"

namespace kovra {

namespace {

struct Workbook {
    const void* handle = nullptr;
    ~Workbook() {
        if (handle) freexl_close(handle);
    }
};

std::string open_failure(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND: return "não foi possível abrir o arquivo.";
        case FREEXL_INSUFFICIENT_MEMORY: return "memória insuficiente para ler a planilha.";
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "a planilha não tem nenhuma folha.";
        default: return "a planilha .xls está danificada ou não é um arquivo .xls válido.";
    }
}

}  // namespace

std::vector<SheetCell> read_xls_file(const std::string& path) {
    Workbook book;
    const int opened = freexl_open(path.c_str(), &book.handle);
    if (opened != FREEXL_OK) {
        // Whatever the failed open left in the handle is dropped, so that the destructor does not
        // close it.
        book.handle = nullptr;
        throw Error(open_failure(opened));
    }
    unsigned int info = 0;
    if (freexl_get_info(book.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw Error("a planilha está protegida por senha.");
    // Preset to the 1900 epoch because the result of the call is not checked: a call that fails
    // without writing leaves this default.
    unsigned int date_mode = FREEXL_BIFF_DATEMODE_1900;
    freexl_get_info(book.handle, FREEXL_BIFF_DATEMODE, &date_mode);
    const bool date1904 = date_mode == FREEXL_BIFF_DATEMODE_1904;

    if (freexl_select_active_worksheet(book.handle, 0) != FREEXL_OK)
        throw Error("a planilha não tem nenhuma folha.");
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(book.handle, &rows, &cols) != FREEXL_OK)
        throw Error("a planilha .xls está danificada ou não é um arquivo .xls válido.");
    // Widened to 64 bits before multiplying: 100000 rows by 50000 columns would wrap in 32 bits to
    // about 705 million. The bound covers the grid to be scanned, blanks included, and is four
    // times the limit on filled cells, so a sparse sheet still passes.
    if (static_cast<std::uint64_t>(rows) * cols > 4ull * MAX_SHEET_CELLS)
        throw Error("a planilha tem células demais para ser lida.");

    std::vector<SheetCell> cells;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(book.handle, r, c, &cell) != FREEXL_OK) continue;
            double value;
            switch (cell.type) {
                case FREEXL_CELL_INT: value = cell.value.int_value; break;
                case FREEXL_CELL_DOUBLE: value = cell.value.double_value; break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    // Text without a number still yields a cell when its pointer is null, as NaN,
                    // so its position in the sheet is kept.
                    value = cell.value.text_value ? sheet_text_number(cell.value.text_value) : nan;
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // Dates arrive as text and are turned back into serial numbers, which depend
                    // on the workbook's epoch.
                    value = cell.value.text_value ? iso_datetime_serial(cell.value.text_value, date1904) : nan;
                    break;
                // This continues the column loop, so no cell is stored.
                default: continue;  // empty
            }
            // Cells come out in row order, then column order, with indices from 0. Only stored
            // cells count towards the limit checked next.
            cells.push_back({r, c, value});
            if (cells.size() > MAX_SHEET_CELLS) throw Error("a planilha tem células demais para ser lida.");
        }
    }
    return cells;
}

}  // namespace kovra
