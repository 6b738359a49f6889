#include "core/data/xls_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "core/data/compound_file.h"
#include "core/data/utf8.h"
#include "core/error.h"

namespace kovra {

namespace {

constexpr const char* DAMAGED = "a planilha .xls está danificada ou não é um arquivo .xls válido";
constexpr const char* NO_SHEET = "a planilha não tem nenhuma folha.";

[[noreturn]] void damaged(const char* cause) { throw Error(std::string(DAMAGED) + " (" + cause + ")."); }

// Record types of the BIFF5 and BIFF8 workbook stream.
enum : std::uint16_t {
    R_FORMULA = 0x0006,
    R_EOF = 0x000A,
    R_FILEPASS = 0x002F,
    R_CONTINUE = 0x003C,
    R_BOUNDSHEET = 0x0085,
    R_MULRK = 0x00BD,
    R_RSTRING = 0x00D6,
    R_SST = 0x00FC,
    R_LABELSST = 0x00FD,
    R_DIMENSIONS = 0x0200,
    R_NUMBER = 0x0203,
    R_LABEL = 0x0204,
    R_BOOLERR = 0x0205,
    R_STRING = 0x0207,
    R_RK = 0x027E,
    R_FORMAT = 0x041E,
    R_BOF = 0x0809,
};

constexpr std::uint16_t SUBSTREAM_GLOBALS = 0x0005;
constexpr std::uint16_t SHEET_WORKSHEET = 0;  // BOUNDSHEET sheet type
constexpr std::uint32_t MAX_COLS = 256;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
std::uint16_t le16(std::string_view s, std::size_t at) {
    const unsigned char* p = bytes_of(s) + at;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(le16(s, at)) | static_cast<std::uint32_t>(le16(s, at + 2)) << 16;
}
double f64(std::string_view s, std::size_t at) {
    const std::uint64_t bits = static_cast<std::uint64_t>(le32(s, at)) | static_cast<std::uint64_t>(le32(s, at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// An RK number: a 30-bit integer or the top 30 bits of a double, optionally divided by 100.
double rk_value(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

struct Record {
    std::uint16_t type = 0;
    std::string_view body;
};

// The records of the workbook stream from a position on; a record cut by the stream's end is damage.
class Records {
public:
    Records(std::string_view stream, std::size_t pos) : stream_(stream), pos_(pos) {}

    bool next(Record& r) {
        if (pos_ >= stream_.size()) return false;
        if (stream_.size() - pos_ < 4) damaged("registro além do fim do fluxo");
        const std::size_t length = le16(stream_, pos_ + 2);
        if (stream_.size() - pos_ - 4 < length) damaged("registro além do fim do fluxo");
        r.type = le16(stream_, pos_);
        r.body = stream_.substr(pos_ + 4, length);
        pos_ += 4 + length;
        return true;
    }
    bool next_is(std::uint16_t type) const {
        return pos_ < stream_.size() && stream_.size() - pos_ >= 4 && le16(stream_, pos_) == type;
    }
    std::size_t position() const { return pos_; }

private:
    std::string_view stream_;
    std::size_t pos_;
};

// Bytes of a record followed by its CONTINUE records, read across their boundaries. In BIFF8 a
// run of characters that crosses a boundary restates its width in a flags byte at the start
// of the next part; other fields cross boundaries as they are.
class Continued {
public:
    Continued(std::vector<std::string_view> parts, bool biff8) : parts_(std::move(parts)), biff8_(biff8) {}

    bool skip(std::uint64_t n) {
        while (n > 0) {
            if (!ensure()) return false;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, parts_[part_].size() - pos_));
            pos_ += take;
            n -= take;
        }
        return true;
    }
    bool u8(unsigned& v) {
        if (!ensure()) return false;
        v = static_cast<unsigned char>(parts_[part_][pos_++]);
        return true;
    }
    bool u16(unsigned& v) {
        unsigned lo, hi;
        if (!u8(lo) || !u8(hi)) return false;
        v = lo | hi << 8;
        return true;
    }
    bool u32(std::uint32_t& v) {
        unsigned lo, hi;
        if (!u16(lo) || !u16(hi)) return false;
        v = lo | static_cast<std::uint32_t>(hi) << 16;
        return true;
    }
    // `count` characters, one byte each (Latin-1) or two (UTF-16 code units), as UTF-8.
    // Surrogates become U+FFFD: the text only serves to be read as a number.
    bool chars(std::size_t count, bool wide, std::string& out) {
        while (count > 0) {
            if (pos_ == parts_[part_].size()) {
                if (part_ + 1 >= parts_.size()) return false;
                ++part_;
                pos_ = 0;
                if (biff8_ && !parts_[part_].empty()) wide = parts_[part_][pos_++] & 1;
                continue;
            }
            const std::string_view part = parts_[part_];
            const std::size_t unit = wide ? 2 : 1;
            const std::size_t n = std::min(count, (part.size() - pos_) / unit);
            if (n == 0) {  // half a character before the boundary
                pos_ = part.size();
                continue;
            }
            for (std::size_t i = 0; i < n; ++i, pos_ += unit) {
                std::uint32_t cp = wide ? le16(part, pos_) : static_cast<unsigned char>(part[pos_]);
                if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
                append_utf8(out, cp);
            }
            count -= n;
        }
        return true;
    }

private:
    // True when a byte is left, moving to the next part at a boundary.
    bool ensure() {
        while (pos_ == parts_[part_].size()) {
            if (part_ + 1 >= parts_.size()) return false;
            ++part_;
            pos_ = 0;
        }
        return true;
    }

    std::vector<std::string_view> parts_;
    bool biff8_;
    std::size_t part_ = 0, pos_ = 0;
};

// A cell string: a 16-bit character count, in BIFF8 a flags byte (bit 0: two-byte characters),
// then the characters. nullopt when it does not fit.
std::optional<std::string> read_string(Continued& in, bool biff8) {
    unsigned count, flags = 0;
    if (!in.u16(count) || (biff8 && !in.u8(flags))) return std::nullopt;
    std::string text;
    if (!in.chars(count, flags & 1, text)) return std::nullopt;
    return text;
}

// The shared strings (SST and its CONTINUE records), each kept only as its number.
std::vector<double> read_shared_strings(std::vector<std::string_view> parts, std::size_t max_strings) {
    std::uint64_t total_bytes = 0;
    for (const auto p : parts) total_bytes += p.size();
    Continued in(std::move(parts), true);
    std::uint32_t total, unique;
    if (!in.u32(total) || !in.u32(unique)) damaged("tabela de textos inválida");
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(unique, total_bytes / 3)));
    std::string text;
    for (std::uint32_t i = 0; i < unique; ++i) {
        unsigned count, flags, runs = 0;
        std::uint32_t extra = 0;
        if (!in.u16(count)) break;  // fewer strings than announced
        if (!in.u8(flags) || ((flags & 0x08) && !in.u16(runs)) || ((flags & 0x04) && !in.u32(extra)))
            damaged("tabela de textos inválida");
        text.clear();
        // Rich-text runs (4 bytes each) and the phonetic block follow the characters.
        if (!in.chars(count, flags & 1, text) || !in.skip(4ull * runs) || !in.skip(extra))
            damaged("tabela de textos inválida");
        values.push_back(sheet_text_number(text));
        if (values.size() > max_strings) throw Error("a planilha tem textos demais para ser lida.");
    }
    return values;
}

// Whether a string whose character count is at `at` (two bytes wide or one) fits its record;
// BIFF8 adds a flags byte whose bit 0 marks two-byte characters.
bool string_fits(std::string_view body, std::size_t at, bool wide_count, bool biff8) {
    const std::size_t count_bytes = wide_count ? 2 : 1;
    const std::size_t text = at + count_bytes + (biff8 ? 1 : 0);
    if (text > body.size()) return false;
    const std::size_t chars = wide_count ? le16(body, at) : static_cast<unsigned char>(body[at]);
    const std::size_t unit = (biff8 && (body[at + count_bytes] & 1)) ? 2 : 1;
    return text + chars * unit <= body.size();
}

struct SheetEntry {
    std::uint32_t offset = 0;  // of the sheet's BOF in the stream
    unsigned type = 0;
};

struct Globals {
    bool biff8 = true;
    std::vector<double> strings;
    std::vector<SheetEntry> sheets;
    std::size_t end = 0;  // just past the globals' EOF
};

Globals read_globals(std::string_view stream, std::size_t max_cells) {
    Globals g;
    Records records(stream, 0);
    Record r;
    if (!records.next(r) || r.type != R_BOF || r.body.size() < 4 || le16(r.body, 2) != SUBSTREAM_GLOBALS) {
        if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409)
            throw Error("planilhas .xls anteriores ao Excel 5 não são suportadas.");
        damaged("início da pasta de trabalho ausente");
    }
    const unsigned version = le16(r.body, 0);
    if (version != 0x0500 && version != 0x0600) throw Error("esta versão de planilha .xls não é suportada.");
    g.biff8 = version == 0x0600;
    int depth = 1;
    while (depth > 0) {
        if (!records.next(r)) damaged("pasta de trabalho incompleta");
        if (r.type == R_BOF) ++depth;
        if (r.type == R_EOF) --depth;
        if (depth != 1) continue;
        switch (r.type) {
            case R_FILEPASS: throw Error("a planilha está protegida por senha.");
            case R_BOUNDSHEET:
                if (!string_fits(r.body, 6, false, g.biff8)) damaged("nome de folha inválido");
                g.sheets.push_back({le32(r.body, 0), static_cast<unsigned char>(r.body[5])});
                break;
            case R_FORMAT:
                if (!string_fits(r.body, 2, g.biff8, g.biff8)) damaged("formato de número inválido");
                break;
            case R_SST:
                if (g.biff8) {
                    std::vector<std::string_view> parts{r.body};
                    while (records.next_is(R_CONTINUE) && records.next(r)) parts.push_back(r.body);
                    g.strings = read_shared_strings(std::move(parts), max_cells);
                }
                break;
            default: break;
        }
    }
    g.end = records.position();
    return g;
}

// Start of the chosen sheet's substream: where its BOUNDSHEET says, or else (for writers that
// leave the offsets wrong) the substream in the same place of the order.
std::size_t sheet_start(std::string_view stream, const Globals& g, std::size_t index) {
    const std::size_t at = g.sheets[index].offset;
    if (at >= g.end && at < stream.size() && stream.size() - at >= 8 && le16(stream, at) == R_BOF) return at;
    Records records(stream, g.end);
    Record r;
    std::size_t count = 0;
    int depth = 0;
    for (std::size_t pos = records.position(); records.next(r); pos = records.position()) {
        if (r.type == R_BOF && depth++ == 0 && count++ == index) return pos;
        if (r.type == R_EOF && depth > 0) --depth;
    }
    damaged("folha não encontrada");
}

std::vector<SheetCell> read_sheet(std::string_view stream, std::size_t start, const Globals& g,
                                  std::size_t max_cells) {
    std::vector<SheetCell> cells;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The format has 256 columns; a column beyond them is damage.
    auto add_at = [&](std::uint32_t row, std::uint32_t col, double value) {
        if (col >= MAX_COLS) damaged("registro de célula inválido");
        cells.push_back({row, col, value});
        if (cells.size() > max_cells) throw Error("a planilha tem células demais para ser lida.");
    };
    auto add = [&](std::string_view body, double value) { add_at(le16(body, 0), le16(body, 2), value); };
    auto need = [](std::string_view body, std::size_t n) {
        if (body.size() < n) damaged("registro de célula inválido");
    };
    auto text_number = [&](std::vector<std::string_view> parts) {
        Continued in(std::move(parts), g.biff8);
        const auto text = read_string(in, g.biff8);
        if (!text) damaged("texto de célula inválido");
        return sheet_text_number(*text);
    };

    Records records(stream, start);
    Record r;
    records.next(r);  // the sheet's BOF
    // The cell of a formula whose text result follows in a STRING record.
    std::size_t pending_text = std::numeric_limits<std::size_t>::max();
    int depth = 1;
    while (depth > 0 && records.next(r)) {
        if (r.type == R_BOF) ++depth;
        if (r.type == R_EOF) --depth;
        if (depth != 1) continue;  // embedded charts and the like
        const std::string_view b = r.body;
        switch (r.type) {
            case R_NUMBER: need(b, 14); add(b, f64(b, 6)); break;
            case R_RK: need(b, 10); add(b, rk_value(le32(b, 6))); break;
            case R_MULRK: {
                need(b, 12);
                const std::size_t n = (b.size() - 6) / 6;
                const unsigned first = le16(b, 2);
                if ((b.size() - 6) % 6 != 0 || le16(b, 4 + 6 * n) != first + n - 1)
                    damaged("registro de célula inválido");
                for (std::size_t i = 0; i < n; ++i)
                    add_at(le16(b, 0), static_cast<std::uint32_t>(first + i), rk_value(le32(b, 6 + 6 * i)));
                break;
            }
            case R_LABELSST: {
                need(b, 10);
                const std::uint32_t k = le32(b, 6);
                if (k >= g.strings.size()) damaged("índice de texto inválido");
                add(b, g.strings[k]);
                break;
            }
            case R_LABEL:
            case R_RSTRING: need(b, 6); add(b, text_number({b.substr(6)})); break;
            case R_BOOLERR: need(b, 8); add(b, nan); break;
            case R_FORMULA:
                need(b, 14);
                pending_text = std::numeric_limits<std::size_t>::max();
                // A cached result whose top two bytes are 0xFFFF is tagged by its first byte:
                // 0 text (in the STRING record that follows), 1 boolean, 2 error, 3 empty text.
                if (le16(b, 12) != 0xFFFF) {
                    add(b, f64(b, 6));
                } else {
                    if (b[6] == 0) pending_text = cells.size();
                    add(b, nan);
                }
                break;
            case R_STRING:
                if (pending_text < cells.size()) {
                    std::vector<std::string_view> parts{b};
                    while (records.next_is(R_CONTINUE) && records.next(r)) parts.push_back(r.body);
                    cells[pending_text].value = text_number(std::move(parts));
                    pending_text = std::numeric_limits<std::size_t>::max();
                }
                break;
            case R_DIMENSIONS:
                // One past the last row and column; beyond the format's 65536 rows or 256 columns
                // the file is damaged.
                if (g.biff8 && b.size() >= 14 && (le32(b, 4) > 65536 || le16(b, 10) > MAX_COLS))
                    damaged("dimensões da folha inválidas");
                break;
            default: break;
        }
    }
    return cells;
}

}  // namespace

namespace {

// The workbook stream of the compound file.
std::string workbook_stream(std::string_view bytes) {
    if (!is_compound_file(bytes)) throw Error(std::string(DAMAGED) + ".");
    std::optional<std::string> stream;
    try {
        stream = read_compound_stream(bytes, {"Workbook", "Book"});
    } catch (const Error& e) {
        damaged(e.what());
    }
    if (!stream) damaged("pasta de trabalho ausente");
    return std::move(*stream);
}

std::vector<SheetCell> first_sheet_cells(std::string_view stream, std::size_t max_cells) {
    const Globals globals = read_globals(stream, max_cells);
    const auto sheet = std::find_if(globals.sheets.begin(), globals.sheets.end(),
                                    [](const SheetEntry& s) { return s.type == SHEET_WORKSHEET; });
    if (sheet == globals.sheets.end()) throw Error(NO_SHEET);
    const std::size_t index = static_cast<std::size_t>(sheet - globals.sheets.begin());
    return read_sheet(stream, sheet_start(stream, globals, index), globals, max_cells);
}

}  // namespace

std::vector<SheetCell> read_xls_bytes(std::string_view bytes, std::size_t max_cells) {
    return first_sheet_cells(workbook_stream(bytes), max_cells);
}

std::vector<SheetCell> read_xls_file(const std::string& path) {
    // The file's bytes are let go once the workbook stream is out of them.
    const std::string stream = workbook_stream(read_file_bytes(path));
    return first_sheet_cells(stream, MAX_SHEET_CELLS);
}

}  // namespace kovra
