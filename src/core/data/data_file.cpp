/*
 * Turns the file at a path into a table of number columns, choosing the reader by the path's
 * ending. Xlsx and text bytes come through read_file_bytes, which opens, checks and measures the
 * file before reading it, while .xls cells go through table_from_cells, which finds their bounding
 * box and keeps its full rows. Causes are thrown bare by the helpers and gain their prefix once,
 * in read_data_file. The other functions are building blocks, such as default column names and the
 * huge-page hint.
 */
#include "core/data/data_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/error.h"
#include "core/numerics/text_format.h"
#include "core/data/xls_reader.h"
#include "core/data/xlsx_reader.h"

namespace kovra {

const Array* DataTable::find(std::string_view name) const {
    // Stops at the shorter of the two lists, so a name without a column is not found. With
    // duplicate names the first wins. The pointer refers into this table and dies with its
    // columns.
    for (std::size_t i = 0; i < names.size() && i < columns.size(); ++i)
        if (names[i] == name) return &columns[i];
    return nullptr;
}

std::vector<std::string> channel_names(std::size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 1; i <= n; ++i) names.push_back("Canal " + std::to_string(i));
    return names;
}

DataTable table_from_rows(const NumberRows& rows) {
    DataTable table;
    // The first row sets the width for all: a shorter row would be read past its end, and extra
    // values in a longer one are ignored.
    const std::size_t width = rows.empty() ? 0 : rows.front().size();
    table.names = channel_names(width);
    table.columns.assign(width, Array{});
    for (auto& column : table.columns) column.reserve(rows.size());
    for (const auto& row : rows)
        for (std::size_t c = 0; c < width; ++c) table.columns[c].push_back(row[c]);
    return table;
}


double sheet_text_number(std::string_view text) {
    std::string t(text);
    std::replace(t.begin(), t.end(), ',', '.');
    const auto v = parse_double(t);
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

// Works in two passes over the sorted cells, one counting the complete rows and one filling
// columns of that exact size. Example: cells at (0,1), (0,2) and (1,2) span columns 1 to 2, so the
// width is 2; row 0 is kept and row 1, with one number, is dropped.
DataTable table_from_cells(std::vector<SheetCell> cells) {
    if (cells.empty()) throw Error("Nenhum dado numérico encontrado.");
    std::uint32_t min_col = cells.front().col, max_col = cells.front().col;
    for (const auto& c : cells) {
        min_col = std::min(min_col, c.col);
        max_col = std::max(max_col, c.col);
    }
    // Widened before adding 1, since a span from column 0 to the largest 32-bit index would wrap
    // to 0.
    const std::size_t width = static_cast<std::size_t>(max_col - min_col) + 1;
    auto before = [](const SheetCell& a, const SheetCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    // Stable: a cell given twice keeps its last value. Cells in strict order need no sort.
    if (std::adjacent_find(cells.begin(), cells.end(), [&](const SheetCell& a, const SheetCell& b) {
            return !before(a, b);
        }) != cells.end())
        std::stable_sort(cells.begin(), cells.end(), before);

    // Calls take(first, last) for each row [first, last) of cells whose every column holds a
    // number, a later duplicate winning.
    auto complete_rows = [&](auto&& take) {
        std::size_t i = 0;
        while (i < cells.size()) {
            std::size_t j = i;
            while (j < cells.size() && cells[j].row == cells[i].row) ++j;
            std::size_t filled = 0;
            // Only the last cell of a run with equal columns counts, so a duplicate cannot fill
            // two places, and a final NaN makes the row incomplete even after a valid number.
            for (std::size_t k = i; k < j; ++k)
                if ((k + 1 == j || cells[k + 1].col != cells[k].col) && !std::isnan(cells[k].value)) ++filled;
            if (filled == width) take(i, j);
            i = j;
        }
    };
    std::size_t rows = 0;
    complete_rows([&](std::size_t, std::size_t) { ++rows; });
    if (rows == 0) throw Error("Nenhum dado numérico encontrado.");
    // Must come before the columns are allocated, so that an oversized table costs no memory.
    require_table_fits(rows, width);

    DataTable table;
    table.names = channel_names(width);
    table.columns.assign(width, Array(rows));
    std::size_t row = 0;
    complete_rows([&](std::size_t first, std::size_t last) {
        // Duplicates are written in order, so the last value stays, matching the cell that was
        // counted. Columns shift left by min_col: sheet column 3 lands in index 1 when min_col is
        // 2.
        for (std::size_t k = first; k < last; ++k) table.columns[cells[k].col - min_col][row] = cells[k].value;
        ++row;
    });
    return table;
}

void advise_huge_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
    if (bytes < 4 * HUGE_PAGE) return;
    // Rounds the start up and the end down, so only whole huge pages inside the buffer are
    // advised. A buffer of 8 MiB at address 3 MiB gives 4 to 10 MiB. The call is a hint, so its
    // result is ignored.
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto stop = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (stop > start) ::madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
}

namespace {

// Only `s` is lowered, and only in ASCII, so `suffix` must be given in lower case.
bool ends_with_nocase(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// An open file descriptor that closes itself.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    // The source is left with -1, which its destructor skips, so the descriptor is closed once.
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Opens `path` for reading and checks that it is a regular file; throws Error with the cause.
// The open does not block on a named pipe or a device.
FileHandle open_regular_file(const std::string& path, struct stat& info) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.fd() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw Error("o arquivo não existe (foi movido ou apagado?): " + path);
        if (error == EACCES || error == EPERM) throw Error("sem permissão para ler o arquivo " + path);
        if (error == EISDIR) throw Error("o caminho é uma pasta, não um arquivo: " + path);
        throw Error("não foi possível abrir o arquivo " + path);
    }
    // Queries the open descriptor rather than the path, so the checks hold for the very file that
    // is read even if the path is replaced.
    if (::fstat(file.fd(), &info) != 0) throw Error("não foi possível ler o arquivo " + path);
    if (S_ISDIR(info.st_mode)) throw Error("o caminho é uma pasta, não um arquivo: " + path);
    if (!S_ISREG(info.st_mode)) throw Error("o caminho não é um arquivo comum: " + path);
    return file;
}

}  // namespace

FileBytes read_file_bytes(const std::string& path) {
    struct stat info {};
    const FileHandle file = open_regular_file(path, info);
    const auto too_big = [] { return Error("o arquivo é grande demais para ser lido (mais de 1 GiB)."); };
    if (static_cast<std::uint64_t>(info.st_size) > MAX_DATA_FILE_BYTES) throw too_big();
    FileBytes bytes(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), 1));
    advise_huge_pages(bytes.data(), bytes.capacity());
    // Read up to the end that is actually there: the file may have changed size meanwhile.
    std::size_t got = 0;
    char tail[1 << 16];
    for (;;) {
        // Once the buffer is full, reads go to `tail`: a file of the measured size ends there with
        // 0 bytes and needs no reallocation.
        const bool full = got == bytes.capacity();
        const ssize_t n = full ? ::read(file.fd(), tail, sizeof tail)
                               : ::read(file.fd(), bytes.data() + got, bytes.capacity() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error("não foi possível ler o arquivo " + path);
        }
        if (full) {  // the file grew since it was measured
            if (got + static_cast<std::size_t>(n) > MAX_DATA_FILE_BYTES) throw too_big();
            // Doubling keeps the copying of a growing file linear overall. The new bytes fit even
            // when the limit caps the capacity, because n is at most the tail's size and the total
            // was just checked.
            FileBytes larger(std::min<std::uint64_t>(MAX_DATA_FILE_BYTES, 2 * got + sizeof tail));
            std::copy_n(bytes.data(), got, larger.data());
            std::copy_n(tail, n, larger.data() + got);
            bytes = std::move(larger);
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.set_size(got);
    return bytes;
}

DataTable read_data_file(const std::string& path) {
    try {
        // The temporary FileBytes lives until the end of the full expression, so the view stays
        // valid throughout the call.
        if (ends_with_nocase(path, ".xlsx")) return read_xlsx_table(read_file_bytes(path).view());
        if (ends_with_nocase(path, ".xls")) return table_from_cells(read_xls_file(path));
        return read_text_file_bytes(read_file_bytes(path));
    } catch (const Error& e) {
        throw Error(std::string(READ_FAILURE_PREFIX) + e.what());
    } catch (const std::bad_alloc&) {
        throw Error(std::string(READ_FAILURE_PREFIX) + "memória insuficiente para ler o arquivo.");
    }
}

}  // namespace kovra
