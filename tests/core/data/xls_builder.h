#pragma once
// A small writer of .xls workbooks for the reader tests: BIFF records and the compound file
// that holds them. It writes just enough structure for a reader and lays every part out at a
// known place, so tests can damage one part at a time.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace kovra::testing {

// Little-endian bytes.
struct Bytes {
    std::string s;
    Bytes& u8(unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); return *this; }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& f64(double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, 8);
        return u32(static_cast<std::uint32_t>(b)).u32(static_cast<std::uint32_t>(b >> 32));
    }
    Bytes& raw(const std::string& t) { s += t; return *this; }
    operator std::string() const { return s; }
};

namespace xls {

constexpr std::uint16_t BOF = 0x0809, END = 0x000A, BOUNDSHEET = 0x0085, SST = 0x00FC, CONTINUE = 0x003C,
                        LABELSST = 0x00FD, LABEL = 0x0204, NUMBER = 0x0203, RK = 0x027E, MULRK = 0x00BD,
                        FORMULA = 0x0006, STRING = 0x0207, BOOLERR = 0x0205, BLANK = 0x0201, FILEPASS = 0x002F,
                        DATEMODE = 0x0022;

inline std::string record(std::uint16_t type, const std::string& body) {
    return Bytes{}.u16(type).u16(static_cast<unsigned>(body.size())).raw(body);
}

// BOF of the globals (0x0005) or of a worksheet (0x0010); BIFF8 unless biff5.
inline std::string bof(unsigned kind, bool biff5 = false) {
    Bytes b;
    b.u16(biff5 ? 0x0500 : 0x0600).u16(kind).u16(0x0DBB).u16(0x07CC);
    if (!biff5) b.u32(0).u32(6);
    return record(BOF, b);
}
inline std::string eof() { return record(END, ""); }

// Cell records; row and column first in each.
inline std::string number(unsigned row, unsigned col, double v) {
    return record(NUMBER, Bytes{}.u16(row).u16(col).u16(15).f64(v));
}
inline std::string rk(unsigned row, unsigned col, std::uint32_t value) {
    return record(RK, Bytes{}.u16(row).u16(col).u16(15).u32(value));
}
inline std::string mulrk(unsigned row, unsigned first_col, std::initializer_list<std::uint32_t> values) {
    Bytes b;
    b.u16(row).u16(first_col);
    for (const std::uint32_t v : values) b.u16(15).u32(v);
    return record(MULRK, b.u16(first_col + static_cast<unsigned>(values.size()) - 1));
}
inline std::string labelsst(unsigned row, unsigned col, std::uint32_t index) {
    return record(LABELSST, Bytes{}.u16(row).u16(col).u16(15).u32(index));
}
// LABEL with 8-bit characters; BIFF8 adds the flags byte.
inline std::string label(unsigned row, unsigned col, const std::string& text, bool biff5 = false) {
    Bytes b;
    b.u16(row).u16(col).u16(15).u16(static_cast<unsigned>(text.size()));
    if (!biff5) b.u8(0);
    return record(LABEL, b.raw(text));
}
inline std::string boolerr(unsigned row, unsigned col, unsigned value, bool error) {
    return record(BOOLERR, Bytes{}.u16(row).u16(col).u16(15).u8(value).u8(error ? 1 : 0));
}
// FORMULA with a numeric cached result, or (kind 0 string, 1 boolean, 2 error, 3 empty) a
// tagged one; the parsed expression is one integer token.
inline std::string formula(unsigned row, unsigned col, double result) {
    return record(FORMULA, Bytes{}.u16(row).u16(col).u16(15).f64(result).u16(0).u32(0).u16(3).u8(0x1E).u16(20));
}
inline std::string formula_tagged(unsigned row, unsigned col, unsigned kind, unsigned value = 0) {
    return record(FORMULA, Bytes{}.u16(row).u16(col).u16(15).u8(kind).u8(0).u8(value).u8(0).u16(0).u16(0xFFFF)
                               .u16(0).u32(0).u16(3).u8(0x1E).u16(20));
}
// STRING after a string-result formula: 8-bit characters (BIFF8 adds the flags byte).
inline std::string string_result(const std::string& text, bool biff5 = false) {
    Bytes b;
    b.u16(static_cast<unsigned>(text.size()));
    if (!biff5) b.u8(0);
    return record(STRING, b.raw(text));
}

// A workbook stream: globals with one BOUNDSHEET per sheet (worksheets unless `kinds` says
// otherwise) and the extra global records, then the sheets' substreams.
struct Sheet {
    std::string records;  // between the sheet's BOF and EOF
    unsigned kind = 0;    // BOUNDSHEET sheet type: 0 worksheet, 2 chart
};
inline std::string workbook(const std::vector<Sheet>& sheets, const std::string& globals = "", bool biff5 = false) {
    auto boundsheet = [&](std::uint32_t offset, unsigned kind, const std::string& name) {
        Bytes b;
        b.u32(offset).u8(0).u8(kind).u8(static_cast<unsigned>(name.size()));
        if (!biff5) b.u8(0);
        return record(BOUNDSHEET, b.raw(name));
    };
    std::size_t globals_size = bof(0x0005, biff5).size() + globals.size() + eof().size();
    for (std::size_t i = 0; i < sheets.size(); ++i) globals_size += boundsheet(0, 0, "F" + std::to_string(i)).size();
    std::string out = bof(0x0005, biff5) + globals, body;
    std::uint32_t offset = static_cast<std::uint32_t>(globals_size);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        out += boundsheet(offset, sheets[i].kind, "F" + std::to_string(i));
        // Readers expect DIMENSIONS first; an empty range is enough for them.
        const std::string dimensions = record(0x0200, std::string(biff5 ? 10 : 14, '\0'));
        const std::string sub = bof(sheets[i].kind == 2 ? 0x0020 : 0x0010, biff5) + dimensions + sheets[i].records + eof();
        body += sub;
        offset += static_cast<std::uint32_t>(sub.size());
    }
    return out + eof() + body;
}

// Where the compound file put its parts (sector indexes and byte offsets).
struct Layout {
    std::uint32_t fat_sector = 0;
    std::size_t fat_offset = 0;        // first FAT sector
    std::size_t directory_offset = 0;  // directory sector
    std::uint32_t first_stream_sector = 0;  // of the stream, or of the mini stream's container
    bool mini = false;
};

// A version-3 compound file (512-byte sectors) with one stream. Streams below 4096 bytes go to
// the mini stream, as the format asks. Layout: FAT sectors, the directory, [the mini FAT], the
// stream's (or the mini container's) sectors.
inline std::string compound_file(const std::string& stream, const std::string& name = "Workbook",
                                 Layout* layout = nullptr) {
    constexpr std::uint32_t FREE = 0xFFFFFFFF, END_CHAIN = 0xFFFFFFFE, FAT_SECT = 0xFFFFFFFD;
    const bool mini = stream.size() < 4096;
    auto sectors_of = [](std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; };
    std::string container = stream;  // what the regular sectors hold
    std::string mini_fat;
    if (mini) {
        const std::size_t n = sectors_of(stream.size(), 64);
        container.resize(n * 64, '\0');
        Bytes mf;
        for (std::size_t i = 0; i < n; ++i) mf.u32(i + 1 < n ? static_cast<std::uint32_t>(i + 1) : END_CHAIN);
        mini_fat = mf.s;
        mini_fat.resize(sectors_of(mini_fat.size(), 512) * 512, '\xFF');
    }
    const std::size_t mini_fat_sectors = mini_fat.size() / 512;
    const std::size_t data_sectors = sectors_of(container.size(), 512);
    const std::size_t others = 1 + mini_fat_sectors + data_sectors;
    std::size_t fat_sectors = 1;
    while (fat_sectors * 128 < others + fat_sectors) ++fat_sectors;

    std::vector<std::uint32_t> fat(fat_sectors * 128, FREE);
    for (std::size_t i = 0; i < fat_sectors; ++i) fat[i] = FAT_SECT;
    const auto dir = static_cast<std::uint32_t>(fat_sectors);
    fat[dir] = END_CHAIN;
    auto chain = [&](std::size_t first, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            fat[first + i] = i + 1 < n ? static_cast<std::uint32_t>(first + i + 1) : END_CHAIN;
    };
    const std::uint32_t mini_fat_start = dir + 1;
    chain(mini_fat_start, mini_fat_sectors);
    const auto data_start = static_cast<std::uint32_t>(mini_fat_start + mini_fat_sectors);
    chain(data_start, data_sectors);

    Bytes header;
    header.raw(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)).raw(std::string(16, '\0'));
    header.u16(0x003E).u16(3).u16(0xFFFE).u16(9).u16(6).raw(std::string(6, '\0'));
    header.u32(0).u32(static_cast<std::uint32_t>(fat_sectors)).u32(dir).u32(0).u32(4096);
    header.u32(mini ? mini_fat_start : END_CHAIN).u32(static_cast<std::uint32_t>(mini_fat_sectors));
    header.u32(END_CHAIN).u32(0);
    for (std::size_t i = 0; i < 109; ++i) header.u32(i < fat_sectors ? static_cast<std::uint32_t>(i) : FREE);

    auto entry = [](const std::string& entry_name, unsigned type, std::uint32_t child, std::uint32_t start,
                    std::uint32_t size) {
        Bytes e;
        for (const char c : entry_name) e.u16(static_cast<unsigned char>(c));
        e.raw(std::string(64 - 2 * entry_name.size(), '\0'));
        e.u16(entry_name.empty() ? 0 : static_cast<unsigned>(2 * entry_name.size() + 2)).u8(type).u8(1);
        e.u32(FREE).u32(FREE).u32(child).raw(std::string(16 + 4 + 16, '\0'));
        e.u32(start).u32(size).u32(0);
        return e.s;
    };
    std::string directory =
        entry("Root Entry", 5, 1, mini ? data_start : END_CHAIN, mini ? static_cast<std::uint32_t>(container.size()) : 0) +
        entry(name, 2, FREE, mini ? 0 : data_start, static_cast<std::uint32_t>(stream.size())) +
        entry("", 0, FREE, END_CHAIN, 0) + entry("", 0, FREE, END_CHAIN, 0);

    Bytes fat_bytes;
    for (const std::uint32_t v : fat) fat_bytes.u32(v);
    container.resize(data_sectors * 512, '\0');
    if (layout) *layout = {0, 512, 512 + 512 * static_cast<std::size_t>(dir), data_start, mini};
    return header.s + fat_bytes.s + directory + mini_fat + container;
}

// A one-sheet BIFF8 workbook file from the sheet's records.
inline std::string one_sheet_file(const std::string& records, const std::string& globals = "") {
    return compound_file(workbook({{records}}, globals));
}

}  // namespace xls
}  // namespace kovra::testing
