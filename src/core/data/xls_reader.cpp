#include "core/data/xls_reader.h"

#include <freexl.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

#include "core/error.h"
#include "core/data/xlsx_reader.h"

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

constexpr const char* DAMAGED = "a planilha .xls está danificada ou não é um arquivo .xls válido";

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

[[noreturn]] void damaged(const char* cause) { throw Error(std::string(DAMAGED) + " (" + cause + ")."); }

// FreeXL trusts the compound-file directory: a name length beyond the 64 bytes of the name
// field makes it convert the memory that follows the entry. The header, the sector tables
// and the directory chain are checked here before the library sees the file.
void check_compound_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("não foi possível abrir o arquivo.");
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) throw Error("não foi possível ler o arquivo.");
    const auto size = static_cast<std::uint64_t>(end);
    auto read_at = [&](std::uint64_t offset, unsigned char* out, std::size_t count) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count)));
    };

    unsigned char header[512];
    static constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (size < sizeof header || !read_at(0, header, sizeof header) ||
        !std::equal(std::begin(signature), std::end(signature), header))
        throw Error(std::string(DAMAGED) + ".");
    const unsigned shift = le16(header + 0x1E);
    if (shift != 9 && shift != 12) damaged("tamanho de setor inválido");
    const std::size_t sector = std::size_t{1} << shift;
    // Sector i starts at (i + 1)·sector; a short last sector still counts.
    const std::uint64_t sectors = size <= sector ? 0 : (size - 1) / sector;
    auto read_sector = [&](std::uint32_t index, std::vector<unsigned char>& out) {
        std::fill(out.begin(), out.end(), 0);
        const std::uint64_t offset = (static_cast<std::uint64_t>(index) + 1) * sector;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(sector, size - offset));
        if (!read_at(offset, out.data(), count)) damaged("setor ilegível");
    };
    constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
    const std::size_t per_sector = sector / 4;

    // Sectors of the allocation table: 109 listed in the header, the rest in a chain.
    const std::uint32_t fat_count = le32(header + 0x2C);
    if (fat_count == 0 || fat_count > sectors) damaged("tabela de setores inválida");
    std::vector<std::uint32_t> fat_sectors;
    for (std::size_t i = 0; i < 109 && fat_sectors.size() < fat_count; ++i)
        fat_sectors.push_back(le32(header + 0x4C + 4 * i));
    std::vector<unsigned char> buffer(sector);
    std::uint32_t next = le32(header + 0x44);
    for (std::uint64_t hops = 0; fat_sectors.size() < fat_count; ++hops) {
        if (next >= sectors || hops >= sectors) damaged("tabela de setores inválida");
        read_sector(next, buffer);
        for (std::size_t j = 0; j + 1 < per_sector && fat_sectors.size() < fat_count; ++j)
            fat_sectors.push_back(le32(buffer.data() + 4 * j));
        next = le32(buffer.data() + 4 * (per_sector - 1));
    }
    std::vector<std::uint32_t> fat;
    fat.reserve(static_cast<std::size_t>(fat_count) * per_sector);
    for (const std::uint32_t s : fat_sectors) {
        if (s >= sectors) damaged("tabela de setores inválida");
        read_sector(s, buffer);
        for (std::size_t j = 0; j < per_sector; ++j) fat.push_back(le32(buffer.data() + 4 * j));
    }

    // Whole chain of a stream in the sector table, refused when it leaves the file or loops.
    auto read_chain = [&](std::uint32_t start, const char* cause) {
        std::vector<unsigned char> data;
        std::vector<bool> visited(static_cast<std::size_t>(sectors), false);
        for (std::uint32_t s = start; s != END_OF_CHAIN; s = fat[s]) {
            if (s >= sectors || s >= fat.size() || visited[s]) damaged(cause);
            visited[s] = true;
            read_sector(s, buffer);
            data.insert(data.end(), buffer.begin(), buffer.end());
        }
        return data;
    };

    // The directory: entries whose names fit their field.
    const std::vector<unsigned char> directory = read_chain(le32(header + 0x30), "diretório inválido");
    const unsigned char* root = nullptr;
    const unsigned char* workbook = nullptr;
    for (std::size_t e = 0; e + 128 <= directory.size(); e += 128) {
        const unsigned char* entry = directory.data() + e;
        const std::uint16_t name_bytes = le16(entry + 64);
        if (name_bytes > 64 || entry[66] > 5) damaged("entrada de diretório inválida");
        if (entry[66] == 5 && !root) root = entry;
        if (entry[66] != 2 || workbook) continue;
        std::string name;
        for (std::size_t i = 0; i + 1 < name_bytes; i += 2)
            if (entry[i] != 0 || entry[i + 1] != 0) name += entry[i + 1] == 0 ? static_cast<char>(entry[i]) : '?';
        if (name == "Workbook" || name == "Book") workbook = entry;
    }
    if (!workbook) return;  // the library reports a missing workbook itself

    // The workbook stream, from the sector table or, below the cut-off, from the mini stream.
    const std::uint64_t stream_size = le32(workbook + 120);
    if (stream_size > size) damaged("fluxo da pasta de trabalho inválido");
    std::vector<unsigned char> stream;
    if (stream_size >= le32(header + 0x38)) {
        stream = read_chain(le32(workbook + 116), "fluxo da pasta de trabalho inválido");
    } else {
        if (!root) damaged("diretório inválido");
        const std::vector<unsigned char> mini = read_chain(le32(root + 116), "fluxo da pasta de trabalho inválido");
        const std::vector<unsigned char> mini_fat = read_chain(le32(header + 0x3C), "fluxo da pasta de trabalho inválido");
        const std::size_t mini_count = mini.size() / 64;
        std::vector<bool> visited(mini_count, false);
        for (std::uint32_t s = le32(workbook + 116); s != END_OF_CHAIN;) {
            if (s >= mini_count || 4 * static_cast<std::size_t>(s) + 4 > mini_fat.size() || visited[s])
                damaged("fluxo da pasta de trabalho inválido");
            visited[s] = true;
            stream.insert(stream.end(), mini.begin() + 64 * static_cast<std::ptrdiff_t>(s),
                          mini.begin() + 64 * static_cast<std::ptrdiff_t>(s) + 64);
            s = le32(mini_fat.data() + 4 * static_cast<std::size_t>(s));
        }
    }
    if (stream.size() > stream_size) stream.resize(static_cast<std::size_t>(stream_size));

    // Records the library copies without checking them against their own length: sheet
    // dimensions (it sizes its cell table from every DIMENSIONS record, and one beyond the
    // format's 65536 rows or 256 columns overflows that table) and the strings of number
    // formats and sheet names.
    const bool biff8 = stream.size() >= 6 && le16(stream.data()) == 0x0809 && le16(stream.data() + 4) == 0x0600;
    // A string whose character count is at `at` (two bytes in BIFF8 formats, one otherwise),
    // followed in BIFF8 by the flags byte whose bit 0 marks two-byte characters.
    auto string_fits = [&](const unsigned char* body, std::size_t length, std::size_t at, bool wide_count) {
        const std::size_t count_bytes = wide_count ? 2 : 1;
        const std::size_t text = at + count_bytes + (biff8 ? 1 : 0);
        if (text > length) return false;
        const std::size_t chars = wide_count ? le16(body + at) : body[at];
        const std::size_t unit = (biff8 && (body[at + count_bytes] & 1)) ? 2 : 1;
        return text + chars * unit <= length;
    };
    for (std::size_t pos = 0; pos + 4 <= stream.size();) {
        const std::uint16_t type = le16(stream.data() + pos), length = le16(stream.data() + pos + 2);
        if (pos + 4 + length > stream.size()) break;
        const unsigned char* body = stream.data() + pos + 4;
        if (type == 0x0200 && length >= 14 && (le32(body + 4) > 65536 || le16(body + 10) > 256))
            damaged("dimensões da folha inválidas");
        if (type == 0x041E && !string_fits(body, length, 2, biff8)) damaged("formato de número inválido");
        if (type == 0x0085 && !string_fits(body, length, 6, false)) damaged("nome de folha inválido");
        pos += 4 + length;
    }
}

}  // namespace

std::vector<SheetCell> read_xls_file(const std::string& path) {
    check_compound_file(path);
    Workbook book;
    const int opened = freexl_open(path.c_str(), &book.handle);
    if (opened != FREEXL_OK) {
        book.handle = nullptr;
        throw Error(open_failure(opened));
    }
    unsigned int info = 0;
    if (freexl_get_info(book.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw Error("a planilha está protegida por senha.");
    unsigned int date_mode = FREEXL_BIFF_DATEMODE_1900;
    freexl_get_info(book.handle, FREEXL_BIFF_DATEMODE, &date_mode);
    const bool date1904 = date_mode == FREEXL_BIFF_DATEMODE_1904;

    if (freexl_select_active_worksheet(book.handle, 0) != FREEXL_OK)
        throw Error("a planilha não tem nenhuma folha.");
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(book.handle, &rows, &cols) != FREEXL_OK)
        throw Error("a planilha .xls está danificada ou não é um arquivo .xls válido.");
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
                    value = cell.value.text_value ? sheet_text_number(cell.value.text_value) : nan;
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    value = cell.value.text_value ? iso_datetime_serial(cell.value.text_value, date1904) : nan;
                    break;
                default: continue;  // empty
            }
            cells.push_back({r, c, value});
            if (cells.size() > MAX_SHEET_CELLS) throw Error("a planilha tem células demais para ser lida.");
        }
    }
    return cells;
}

}  // namespace kovra
