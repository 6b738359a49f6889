#pragma once
// The data table and the readers that fill it from text files and spreadsheets.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/read_limits.h"
#include "core/types.h"

namespace kovra {

// Columns "Canal 1", "Canal 2", ... of equal length, all doubles (NaN where a value is missing).
struct DataTable {
    std::vector<std::string> names;
    std::vector<Array> columns;

    std::size_t column_count() const { return columns.size(); }
    std::size_t row_count() const { return columns.empty() ? 0 : columns.front().size(); }
    bool has(std::string_view name) const { return find(name) != nullptr; }
    // nullptr when the table has no such column.
    const Array* find(std::string_view name) const;
};

// Prefix of every read failure; the cause follows it.
inline constexpr const char* READ_FAILURE_PREFIX = "Falha na Extração de Dados: ";

// Rows of numbers as the readers produce them, before they become named columns.
using NumberRows = std::vector<std::vector<double>>;

// One non-empty spreadsheet cell: 0-based row and column, and its number (NaN when its text
// does not convert).
struct SheetCell {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    double value = 0.0;
};

// Limits against hostile files.
inline constexpr std::uint64_t MAX_DATA_FILE_BYTES = 1ull << 30;       // any file read whole
inline constexpr std::uint64_t MAX_SHEET_PART_BYTES = 256ull << 20;    // one decompressed xlsx part
inline constexpr std::size_t MAX_SHEET_CELLS = 20'000'000;

// The number of a spreadsheet cell's text: every "," becomes "." and the text is read as a
// double; NaN when it does not convert.
double sheet_text_number(std::string_view text);

// The table of the used range (bounding box of the non-empty cells), keeping the rows whose
// every cell holds a number. Throws Error "Nenhum dado numérico encontrado." when none remains,
// or the cause of require_table_fits.
DataTable table_from_cells(std::vector<SheetCell> cells);

// A file's bytes, in a buffer that is not cleared before the read fills it.
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(std::size_t capacity) : data_(new char[capacity]), capacity_(capacity) {}
    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return {data_.get(), size_}; }
    operator std::string_view() const { return view(); }
    void set_size(std::size_t size) { size_ = size; }  // at most the capacity
    void release() { *this = FileBytes(); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0, size_ = 0;
};

// Whole file contents. Throws Error with the cause: a path that is missing, a folder, not a
// regular file or not readable, or a file too big to read.
FileBytes read_file_bytes(const std::string& path);

// Names "Canal 1" ... "Canal n".
std::vector<std::string> channel_names(std::size_t n);

// Builds a table from rows that all have the same length.
DataTable table_from_rows(const NumberRows& rows);

// Reads a delimited text file's bytes into a table. Throws Error with the cause only
// (without the prefix): "Arquivo sem dados (X,Y) extraíveis." or a binary-content cause.
DataTable read_text_table(std::string_view bytes);
// The same for bytes that the reader may reuse, so that the text does not sit beside a copy.
DataTable read_text_file_bytes(FileBytes bytes);

// Asks the system to back a large buffer whose pages are not yet touched with huge pages:
// reading a file of millions of lines then costs far fewer page faults (BM_LoadTextFile).
void advise_huge_pages(void* data, std::size_t bytes);

// Reads the file at `path` by the rules of its ending (.xlsx, .xls, else text).
// Throws Error "Falha na Extração de Dados: <cause>".
DataTable read_data_file(const std::string& path);

}  // namespace kovra
