/*
 * Turns a data file into a table of equally long numeric columns, choosing the reader by the
 * file's extension. Text is decoded, split into lines and read in two ways at once, with the comma
 * as decimal point and as separator; the reading with more rows of one common length wins, and
 * rows of other lengths are dropped. Spreadsheet cells arrive as a loose list, which
 * table_from_cells sorts into rows, keeping those with a number in every column. Columns get
 * numbered names, and read_data_file puts one common prefix before the error messages.
 */
#include "core/data_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "core/error.h"
#include "core/numerics/text_format.h"
#include "core/xls_reader.h"
#include "core/xlsx_reader.h"

namespace kovra {

// Returns the first column with this name, or null. The pointer leads into columns, so it is valid
// only until that vector changes.
const Array* DataTable::find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size() && i < columns.size(); ++i)
        if (names[i] == name) return &columns[i];
    return nullptr;
}

std::vector<std::string> channel_names(std::size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    // Numbered from 1, so two columns are "Canal 1" and "Canal 2".
    for (std::size_t i = 1; i <= n; ++i) names.push_back("Canal " + std::to_string(i));
    return names;
}

DataTable table_from_rows(const NumberRows& rows) {
    DataTable table;
    // The first row sets the width. Each later row must hold at least that many numbers, since it
    // is indexed without a test; extra ones are ignored.
    const std::size_t width = rows.empty() ? 0 : rows.front().size();
    table.names = channel_names(width);
    table.columns.assign(width, Array{});
    for (auto& column : table.columns) column.reserve(rows.size());
    for (const auto& row : rows)
        for (std::size_t c = 0; c < width; ++c) table.columns[c].push_back(row[c]);
    return table;
}

namespace {

constexpr const char* NO_TEXT_DATA = "Arquivo sem dados (X,Y) extraíveis.";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ';' || c == ','; }
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
           (c >= '\x1c' && c <= '\x1f');
}

// ---- decoding -------------------------------------------------------------------------------

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 after its byte-order mark; unpaired surrogates and a trailing odd byte are skipped.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return little_endian ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    };
    // Starts after the two bytes of the mark. The bound i + 1 leaves out a last byte that has no
    // partner.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 3 < bytes.size()) {
                const std::uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    // A pair carries ten bits in each half above 0x10000: D83D DE00 gives 0x10000
                    // + 0xF400 + 0x200 = U+1F600. The extra step over the low half keeps it from
                    // being read again as a unit of its own.
                    append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                }
            }
            // Only the high half is skipped when no low half follows, so the next unit is still
            // read normally.
            continue;
        }
        if (u >= 0xDC00 && u < 0xE000) continue;
        append_utf8(out, u);
    }
    return out;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte does not start one.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t min;
    if (b < 0x80) return 1;
    // C0 and C1 are left out because they could only begin an overlong form of an ASCII character,
    // and the range for four bytes ends at F4 because higher ones lie beyond U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) { len = 2; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; min = 0x10000; }
    else return 0;
    if (i + len > s.size()) return 0;
    // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    std::uint32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses what has the right bit pattern but is still not UTF-8. E0 80 80, for example,
    // decodes to 0, below the minimum of 0x800 for three bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return len;
}

// UTF-8 text with the bytes that do not decode left out.
std::string drop_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence(bytes, i);
        // Moves on by a single byte, so a valid sequence that starts right after a bad byte is not
        // lost.
        if (len == 0) { ++i; continue; }
        out.append(bytes.substr(i, len));
        i += len;
    }
    return out;
}

// Refuses content that is plainly not text (it would only yield junk numbers).
void refuse_binary(std::string_view bytes) {
    static constexpr char ZIP[] = "PK\x03\x04";
    static constexpr char OLE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // The signatures come before the test for null bytes, so that a workbook with the wrong
    // extension gets the message that tells the user which extension to use.
    if (bytes.substr(0, 4) == std::string_view(ZIP, 4) ||
        bytes.substr(0, 8) == std::string_view(OLE, 8))
        throw Error("o arquivo é uma planilha ou um arquivo compactado, não um texto "
                    "(use a extensão .xlsx ou .xls).");
    if (bytes.find('\0') != std::string_view::npos)
        throw Error("o arquivo é binário (contém bytes nulos), não um texto com colunas.");
}

// ---- numbers in a token -------------------------------------------------------------------

// Exact powers of ten representable in a double.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Clinger's fast path: with at most 15 significant digits and a decimal exponent within ±22,
// one correctly rounded multiplication or division by an exact power of ten gives the
// correctly rounded value. [s, m_end) is the mantissa with its sign, [m_end, e) the exponent.
bool fast_decimal(const char* s, const char* m_end, const char* e, double& value) {
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    std::uint64_t mantissa = 0;
    int digits = 0, exp10 = 0;
    bool fraction = false;
    for (const char* p = s; p < m_end; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        // Leading zeros are not significant digits, but after the point they still shift the
        // exponent: "0.005" ends with mantissa 5 and exponent -3.
        if (digits == 0 && *p == '0') {
            if (fraction) --exp10;
            continue;
        }
        // A mantissa of up to 15 digits is below 2^53 and so converts to a double exactly; the
        // single rounding below depends on that.
        if (++digits > 15) return false;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        if (fraction) --exp10;
    }
    if (m_end < e) {
        const char* p = m_end + 1;
        bool neg_exp = false;
        if (*p == '+' || *p == '-') neg_exp = *p++ == '-';
        int ev = 0;
        for (; p < e; ++p) {
            // Gives up long before a very long exponent could overflow the int.
            if (ev > 10000) return false;
            ev = ev * 10 + (*p - '0');
        }
        exp10 += neg_exp ? -ev : ev;
    }
    // Zero is settled before the exponent test, so "0e500" is simply zero. The sign is kept as
    // -0.0.
    if (mantissa == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    if (exp10 < -22 || exp10 > 22) return false;
    double v = static_cast<double>(mantissa);
    // Divides for a negative exponent because 10^-n has no exact double, while 10^n up to 22 has
    // one.
    v = exp10 < 0 ? v / POW10[-exp10] : v * POW10[exp10];
    value = negative ? -v : v;
    return true;
}

// The first match of [+-]?\d*\.?\d+([eE][+-]?\d+)? in [p, end), converted; false without one.
bool first_number(const char* p, const char* end, double& value) {
    // Each position is tried as a start until one matches, so text around a number is skipped:
    // "x=-3.5mm" gives -3.5. What follows the first match in the token is ignored.
    for (const char* s = p; s < end; ++s) {
        const char* q = s;
        if (*q == '+' || *q == '-') ++q;
        const char* digits = q;
        while (q < end && is_digit(*q)) ++q;
        const char* m_end;
        // The point belongs to the number only if a digit follows it: "12." is read as 12, and
        // ".5" is accepted without a leading digit.
        if (q + 1 < end && *q == '.' && is_digit(q[1])) {
            q += 2;
            while (q < end && is_digit(*q)) ++q;
            m_end = q;
        } else if (q > digits) {
            m_end = q;
        } else {
            continue;
        }
        const char* e = m_end;
        if (e < end && (*e == 'e' || *e == 'E')) {
            const char* f = e + 1;
            if (f < end && (*f == '+' || *f == '-')) ++f;
            // The exponent is taken only when it has at least one digit, so "5em" is read as 5.
            if (f < end && is_digit(*f)) {
                while (f < end && is_digit(*f)) ++f;
                e = f;
            }
        }
        if (fast_decimal(s, m_end, e, value)) return true;
        // std::from_chars does not accept a leading plus sign.
        const char* start = (*s == '+') ? s + 1 : s;
        const auto [ptr, ec] = std::from_chars(start, e, value);
        if (ec == std::errc::result_out_of_range || ptr != e) {
            // Overflow gives ±inf and underflow ±0, as reading the text as a double does.
            const auto parsed = parse_double(std::string_view(s, static_cast<std::size_t>(e - s)));
            value = parsed ? *parsed : 0.0;
        }
        return true;
    }
    return false;
}

// Numbers of one line by one reading. With decimal_commas, a comma between two digits is a
// point; otherwise every comma separates.
void line_numbers(std::string_view line, bool decimal_commas, std::string& scratch,
                  std::vector<double>& out) {
    out.clear();
    std::string_view text = line;
    if (decimal_commas && line.find(',') != std::string_view::npos) {
        scratch.assign(line);
        // Only a comma with a digit on both sides becomes a point: "1,5;2,5" gives 1.5 and 2.5,
        // while in "1, 2" the comma stays a separator. The ends of the line are left out because a
        // neighbour is missing there.
        for (std::size_t i = 1; i + 1 < scratch.size(); ++i)
            if (scratch[i] == ',' && is_digit(scratch[i - 1]) && is_digit(line[i + 1]))
                scratch[i] = '.';
        text = scratch;
    }
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && is_separator(*p)) ++p;
        const char* tok = p;
        while (p < end && !is_separator(*p)) ++p;
        double v;
        // Each token yields at most one number, and a token without one is skipped rather than
        // recorded as a gap, so a row's length counts only the numbers found.
        if (p > tok && first_number(tok, p, v)) out.push_back(v);
    }
}

// Candidate rows of one reading: the numbers of all rows in one flat store.
struct Reading {
    std::vector<double> values;
    // The rows have no stored offsets; a row's place in values is the sum of the lengths before
    // it.
    std::vector<std::uint32_t> lengths;  // one per candidate row

    void add(const std::vector<double>& row) {
        values.insert(values.end(), row.begin(), row.end());
        lengths.push_back(static_cast<std::uint32_t>(row.size()));
    }
    // Most common length (the earliest on ties) and how many rows have it.
    std::pair<std::uint32_t, std::size_t> mode() const {
        std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>> count;  // n, first
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            auto [it, fresh] = count.try_emplace(lengths[i], 0, i);
            ++it->second.first;
        }
        std::uint32_t best = 0;
        std::size_t best_n = 0, best_first = 0;
        // The map's order is unspecified, so ties are settled by the first row of each length;
        // otherwise the result could differ between runs on different platforms.
        for (const auto& [len, nf] : count)
            if (nf.first > best_n || (nf.first == best_n && nf.second < best_first)) {
                best = len;
                best_n = nf.first;
                best_first = nf.second;
            }
        return {best, best_n};
    }
};

// Copies out the rows that have exactly this width. The row count only sizes the columns in
// advance.
DataTable table_of(const Reading& r, std::uint32_t width, std::size_t rows) {
    DataTable table;
    table.names = channel_names(width);
    table.columns.assign(width, Array{});
    for (auto& c : table.columns) c.reserve(rows);
    std::size_t offset = 0;
    for (const std::uint32_t len : r.lengths) {
        if (len == width)
            for (std::uint32_t c = 0; c < width; ++c) table.columns[c].push_back(r.values[offset + c]);
        // Rows that are left out still have to move the offset, or all later rows would be read
        // from the wrong place.
        offset += len;
    }
    return table;
}

}  // namespace

// Expects the whole file. Throws Error when neither reading finds a line with at least two
// numbers.
DataTable read_text_table(std::string_view bytes) {
    std::string decoded;
    std::string_view text = bytes;
    // The byte-order marks come before refuse_binary, because ordinary text in UTF-16 is full of
    // null bytes and would be refused as binary.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        decoded = decode_utf16(bytes, true);
        text = decoded;
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        decoded = decode_utf16(bytes, false);
        text = decoded;
    } else {
        refuse_binary(bytes);
        // Pure ASCII is read in place, without a second copy of the file.
        if (std::any_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            decoded = drop_invalid_utf8(bytes);
            text = decoded;
        }
    }

    // Two readings share the pass: decimal commas (as = the program's rule) and commas as
    // separators (for CSV written with decimal points). Lines without a comma read alike, so
    // the second reading stores only the lines where it differs.
    Reading with_points;           // decimal-comma reading
    Reading comma_rows;            // comma-separated reading, only for lines with a comma
    std::vector<std::uint8_t> comma_line_kind;  // per line of either: 0 shared, 1 first only, 2 second only
    std::size_t shared_rows = 0;
    {
        // Room for two numbers a line, never more than the file's own size in memory.
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        // A double takes 8 bytes and a length 4, so these divisors keep each reservation within
        // the size of the text even when the file is mostly empty lines.
        with_points.values.reserve(std::min(2 * lines, text.size() / 8));
        with_points.lengths.reserve(std::min(lines, text.size() / 4));
        comma_line_kind.reserve(std::min(lines, text.size()));
    }
    std::string scratch;
    std::vector<double> a, b;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        std::size_t eol = pos;
        while (eol < n && text[eol] != '\n' && text[eol] != '\r') ++eol;
        std::size_t s = pos, e = eol;
        pos = eol + 1;
        while (s < e && is_blank(text[s])) ++s;
        while (e > s && is_blank(text[e - 1])) --e;
        // A '#' marks a comment only as the first character after the blanks.
        if (s == e || text[s] == '#') continue;
        const std::string_view line = text.substr(s, e - s);
        line_numbers(line, true, scratch, a);
        const bool has_comma = line.find(',') != std::string_view::npos;
        if (!has_comma) {
            // A row needs at least two numbers, which drops most titles and notes; a header that
            // happens to contain two numbers stays a candidate until the lengths are compared.
            if (a.size() >= 2) {
                with_points.add(a);
                comma_line_kind.push_back(0);
                ++shared_rows;
            }
            continue;
        }
        // A line with a comma may enter both readings, one of them or neither. When it enters
        // both, kind 1 is written before kind 2, and the rebuild below walks through the kinds in
        // the same order.
        line_numbers(line, false, scratch, b);
        if (a.size() >= 2) {
            with_points.add(a);
            comma_line_kind.push_back(1);
        }
        if (b.size() >= 2) {
            comma_rows.add(b);
            comma_line_kind.push_back(2);
        }
    }

    // No line gave a row with the comma as separator, so the first reading stands alone and
    // nothing has to be rebuilt.
    if (comma_rows.lengths.empty()) {
        if (with_points.lengths.empty()) throw Error(NO_TEXT_DATA);
        const auto [width, count] = with_points.mode();
        return table_of(with_points, width, count);
    }

    // Rebuild the second reading: shared rows plus its own, in file order.
    Reading separated;
    separated.values.reserve(comma_rows.values.size() + (with_points.values.size()));
    {
        std::size_t ia = 0, oa = 0, ib = 0, ob = 0;
        // Each kind consumes one row from its own store: ia and ib count rows, oa and ob the
        // numbers in them. A row of kind 1 is not copied, but its counters still advance, since
        // the shared rows after it lie behind it in the same store.
        for (const std::uint8_t kind : comma_line_kind) {
            if (kind == 0 || kind == 1) {
                const std::uint32_t len = with_points.lengths[ia++];
                if (kind == 0) {
                    separated.values.insert(separated.values.end(), with_points.values.begin() + oa,
                                            with_points.values.begin() + oa + len);
                    separated.lengths.push_back(len);
                }
                oa += len;
            } else {
                const std::uint32_t len = comma_rows.lengths[ib++];
                separated.values.insert(separated.values.end(), comma_rows.values.begin() + ob,
                                        comma_rows.values.begin() + ob + len);
                separated.lengths.push_back(len);
                ob += len;
            }
        }
    }
    const auto [wa, ca] = with_points.lengths.empty() ? std::pair<std::uint32_t, std::size_t>{0, 0}
                                                       : with_points.mode();
    const auto [wb, cb] = separated.mode();
    if (cb > ca) return table_of(separated, wb, cb);
    if (with_points.lengths.empty()) throw Error(NO_TEXT_DATA);
    return table_of(with_points, wa, ca);
}

double sheet_text_number(std::string_view text) {
    std::string t(text);
    // A comma is taken as the decimal point, so "3,5" gives 3.5. Text that does not convert as a
    // whole gives NaN, which the table builder treats as a cell without a number.
    std::replace(t.begin(), t.end(), ',', '.');
    const auto v = parse_double(t);
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

// Builds the table over the span of columns in use: cells in B to D give a width of 3, with B as
// the first column. Cells without a number widen the span as well, and a row stays only if each
// column of the span has a number.
DataTable table_from_cells(std::vector<SheetCell> cells) {
    if (cells.empty()) throw Error("Nenhum dado numérico encontrado.");
    std::uint32_t min_col = cells.front().col, max_col = cells.front().col;
    for (const auto& c : cells) {
        min_col = std::min(min_col, c.col);
        max_col = std::max(max_col, c.col);
    }
    const std::size_t width = static_cast<std::size_t>(max_col - min_col) + 1;
    // Stable: a cell given twice keeps its last value.
    std::stable_sort(cells.begin(), cells.end(), [](const SheetCell& a, const SheetCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    DataTable table;
    std::vector<double> row(width);
    std::size_t i = 0;
    while (i < cells.size()) {
        // The cells from i up to but not including j form one row.
        std::size_t j = i;
        while (j < cells.size() && cells[j].row == cells[i].row) ++j;
        std::size_t filled = 0;
        std::fill(row.begin(), row.end(), std::numeric_limits<double>::quiet_NaN());
        for (std::size_t k = i; k < j; ++k) {
            // Sorting has put repeated cells side by side in their original order, so only the
            // last of them is used. If that one has no number, it hides an earlier number and the
            // row is dropped.
            if (k + 1 < j && cells[k + 1].col == cells[k].col) continue;  // a later duplicate wins
            row[cells[k].col - min_col] = cells[k].value;
            if (!std::isnan(cells[k].value)) ++filled;
        }
        if (filled == width) {
            // The columns are created with the first complete row, so after the loop an empty list
            // means that there was none.
            if (table.columns.empty()) table.columns.assign(width, Array{});
            for (std::size_t c = 0; c < width; ++c) table.columns[c].push_back(row[c]);
        }
        i = j;
    }
    if (table.columns.empty()) throw Error("Nenhum dado numérico encontrado.");
    table.names = channel_names(width);
    return table;
}

namespace {

// Only ASCII letters of s are lowered, so the suffix must be given in lower case.
bool ends_with_nocase(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = s[s.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::string read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("não foi possível abrir o arquivo " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which has to be caught before the value is converted to an
    // unsigned type.
    if (size < 0) throw Error("não foi possível ler o arquivo " + path);
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(size) > MAX_DATA_FILE_BYTES)
        throw Error("o arquivo é grande demais para ser lido.");
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(bytes.data(), size))
        throw Error("não foi possível ler o arquivo " + path);
    return bytes;
}

// Anything that is not .xlsx or .xls is read as text, whatever its extension. Each Error gets the
// common prefix in front of its cause, and running out of memory is reported as an Error too;
// other exceptions pass through unchanged.
DataTable read_data_file(const std::string& path) {
    try {
        if (ends_with_nocase(path, ".xlsx")) return table_from_cells(read_xlsx_bytes(read_file_bytes(path)));
        if (ends_with_nocase(path, ".xls")) return table_from_cells(read_xls_file(path));
        return read_text_table(read_file_bytes(path));
    } catch (const Error& e) {
        throw Error(std::string(READ_FAILURE_PREFIX) + e.what());
    } catch (const std::bad_alloc&) {
        throw Error(std::string(READ_FAILURE_PREFIX) + "memória insuficiente para ler o arquivo.");
    }
}

}  // namespace kovra
