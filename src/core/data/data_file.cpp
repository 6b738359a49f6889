#include "core/data/data_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "core/error.h"
#include "core/numerics/text_format.h"
#include "core/data/xls_reader.h"
#include "core/data/xlsx_reader.h"

namespace kovra {

const Array* DataTable::find(std::string_view name) const {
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

// Byte classes of the text reader.
enum : std::uint8_t {
    K_OTHER,
    K_DIGIT,
    K_SPACE,  // blank, tab or semicolon: always separates
    K_COMMA,  // separates, or is a decimal point between two digits
    K_EOL,    // '\n' or '\r'
    K_SIGN,
    K_POINT,
};

struct ByteTables {
    std::uint8_t kind[256] = {};
    bool blank[256] = {};  // trimmed at the ends of a line
};

constexpr ByteTables make_tables() {
    ByteTables t;
    for (int c = '0'; c <= '9'; ++c) t.kind[c] = K_DIGIT;
    t.kind[static_cast<unsigned char>(' ')] = K_SPACE;
    t.kind[static_cast<unsigned char>('\t')] = K_SPACE;
    t.kind[static_cast<unsigned char>(';')] = K_SPACE;
    t.kind[static_cast<unsigned char>(',')] = K_COMMA;
    t.kind[static_cast<unsigned char>('\n')] = K_EOL;
    t.kind[static_cast<unsigned char>('\r')] = K_EOL;
    t.kind[static_cast<unsigned char>('+')] = K_SIGN;
    t.kind[static_cast<unsigned char>('-')] = K_SIGN;
    t.kind[static_cast<unsigned char>('.')] = K_POINT;
    for (const char c : {' ', '\t', '\v', '\f', '\x1c', '\x1d', '\x1e', '\x1f'})
        t.blank[static_cast<unsigned char>(c)] = true;
    return t;
}

constexpr ByteTables TABLES = make_tables();

inline std::uint8_t kind_of(char c) { return TABLES.kind[static_cast<unsigned char>(c)]; }
inline bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10u; }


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
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 3 < bytes.size()) {
                const std::uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                }
            }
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
    if (b >= 0xC2 && b <= 0xDF) { len = 2; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; min = 0x10000; }
    else return 0;
    if (i + len > s.size()) return 0;
    std::uint32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return len;
}

// UTF-8 text with the bytes that do not decode left out.
std::string drop_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence(bytes, i);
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
    if (bytes.substr(0, 4) == std::string_view(ZIP, 4) ||
        bytes.substr(0, 8) == std::string_view(OLE, 8))
        throw Error("o arquivo é uma planilha ou um arquivo compactado, não um texto "
                    "(use a extensão .xlsx ou .xls).");
    if (bytes.find('\0') != std::string_view::npos)
        throw Error("o arquivo é binário (contém bytes nulos), não um texto com colunas.");
}

// ---- numbers of a line ---------------------------------------------------------------------

// Exact powers of ten representable in a double.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The matched number [s, e) through the library conversion, for the spans the fast path leaves
// out (more than 15 significant digits or a large exponent). A comma in it is a decimal point.
double convert_span(const char* s, const char* e) {
    std::string text(s, e);
    std::replace(text.begin(), text.end(), ',', '.');
    const char* start = text.data() + (text.front() == '+' ? 1 : 0);
    const char* stop = text.data() + text.size();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(start, stop, value);
    if (ec == std::errc::result_out_of_range || ptr != stop) {
        // Overflow gives ±inf and underflow ±0, as reading the text as a double does.
        const auto parsed = parse_double(text);
        value = parsed ? *parsed : 0.0;
    }
    return value;
}

// Powers of ten as integers, for appending up to 8 digits to a mantissa.
constexpr std::uint64_t POW10_INT[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends the run of digits at p, at most 8 of them, to m and returns how many there were.
// Reads 8 bytes, so p + 8 must not pass the end. The 8 bytes are handled as one word: a
// non-digit mask gives the run's length, the run is shifted so that zeros pad it in front,
// and three multiply-shift steps combine pairs, quads and octets of digits.
inline int append_digits8(const char* p, std::uint64_t& m) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const std::uint64_t x = w ^ 0x3030303030303030ull;  // digits become 0 ... 9
    const std::uint64_t non_digit =
        (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
    const int n = non_digit == 0 ? 8 : std::countr_zero(non_digit) >> 3;
    if (n == 0) return 0;
    std::uint64_t d = x << (8 * (8 - n));
    d = d * 10 + (d >> 8);  // byte pairs: 10·a + b in the low byte of each pair
    d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    m = m * POW10_INT[n] + (d & 0xFFFFFFFFull);
    return n;
}

// Appends the run of digits at p to m; returns its end.
inline const char* append_digits(const char* p, const char* end, std::uint64_t& m) {
    while (end - p >= 8) {
        const int n = append_digits8(p, m);
        p += n;
        if (n < 8) return p;
    }
    for (; p < end && is_digit(*p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

// Converts the number that starts at s, where [+-]?\d*\.?\d+([eE][+-]?\d+)? is known to
// match; with DecimalCommas a comma between two digits is its point (and sets has_comma).
// Returns the end of the match.
// Clinger's fast path: with a mantissa of at most 19 digits below 2^53 and a decimal exponent
// within ±22, one correctly rounded multiplication or division by an exact power of ten gives
// the correctly rounded value.
template <bool DecimalCommas>
const char* read_number(const char* s, const char* end, double& value, bool& has_comma) {
    const char* p = s;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    std::uint64_t mantissa = 0;
    const char* int_start = p;
    p = append_digits(p, end, mantissa);
    std::ptrdiff_t digits = p - int_start, exp10 = 0;
    if (p + 1 < end && is_digit(p[1]) &&
        (*p == '.' || (DecimalCommas && *p == ',' && p > int_start))) {
        if (DecimalCommas && *p == ',') has_comma = true;
        const char* frac_start = ++p;
        p = append_digits(p, end, mantissa);
        digits += p - frac_start;
        exp10 = frac_start - p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* f = p + 1;
        bool negative_exp = false;
        if (f < end && (*f == '+' || *f == '-')) negative_exp = *f++ == '-';
        if (f < end && is_digit(*f)) {
            std::ptrdiff_t ev = 0;
            for (; f < end && is_digit(*f); ++f)
                if (ev < 100000) ev = ev * 10 + (*f - '0');
            exp10 += negative_exp ? -ev : ev;
            p = f;
        }
    }
    if (digits <= 19 && mantissa <= (1ull << 53) && exp10 >= -22 && exp10 <= 22) {
        double v = static_cast<double>(mantissa);
        v = exp10 < 0 ? v / POW10[-exp10] : v * POW10[exp10];
        value = negative ? -v : v;
    } else {
        value = convert_span(s, p);
    }
    return p;
}

// Numbers of one line by one reading, appended to out, one per token that holds the number
// pattern. Tokens are split at runs of blanks, tabs, semicolons and commas; with
// DecimalCommas a comma between two digits is a point inside its token instead. p is the
// line's first character after the leading blanks; returns the line's end ('\n', '\r' or
// end). Sets has_comma when the line holds a comma.
template <bool DecimalCommas>
const char* scan_line(const char* p, const char* end, std::vector<double>& out, bool& has_comma) {
    for (;;) {
        std::uint8_t k = 0;
        while (p < end && ((k = kind_of(*p)) == K_SPACE || k == K_COMMA)) {
            has_comma |= k == K_COMMA;
            ++p;
        }
        if (p == end || k == K_EOL) return p;
        // The first place in the token where the pattern matches. A comma here always
        // separates: a digit before it would have started a number.
        bool found = false;
        for (;;) {
            const char* q = p;
            if (k == K_SIGN) ++q;
            if (q < end && (is_digit(*q) || (*q == '.' && q + 1 < end && is_digit(q[1])))) {
                double v;
                p = read_number<DecimalCommas>(p, end, v, has_comma);
                out.push_back(v);
                found = true;
                break;
            }
            if (++p == end) return p;
            k = kind_of(*p);
            if (k == K_SPACE || k == K_COMMA || k == K_EOL) break;
        }
        if (!found) continue;
        // The rest of the token gives nothing.
        while (p < end) {
            k = kind_of(*p);
            if (k == K_SPACE || k == K_EOL) break;
            if (k == K_COMMA) {
                has_comma = true;
                if (!DecimalCommas || !(is_digit(p[-1]) && p + 1 < end && is_digit(p[1]))) break;
            }
            ++p;
        }
    }
}

// Candidate rows of one reading: the numbers of all rows in one flat store.
struct Reading {
    std::vector<double> values;
    std::vector<std::uint32_t> lengths;  // one per candidate row

    // Most common length (the earliest on ties) and how many rows have it.
    std::pair<std::uint32_t, std::size_t> mode() const {
        constexpr std::uint32_t SMALL = 256;
        std::size_t small_n[SMALL] = {}, small_first[SMALL] = {};
        std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>> large;  // n, first
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const std::uint32_t len = lengths[i];
            if (len < SMALL) {
                if (small_n[len]++ == 0) small_first[len] = i;
            } else {
                auto [it, fresh] = large.try_emplace(len, 0, i);
                ++it->second.first;
            }
        }
        std::uint32_t best = 0;
        std::size_t best_n = 0, best_first = 0;
        auto consider = [&](std::uint32_t len, std::size_t n, std::size_t first) {
            if (n > best_n || (n == best_n && n != 0 && first < best_first)) {
                best = len;
                best_n = n;
                best_first = first;
            }
        };
        for (std::uint32_t len = 0; len < SMALL; ++len) consider(len, small_n[len], small_first[len]);
        for (const auto& [len, nf] : large) consider(len, nf.first, nf.second);
        return {best, best_n};
    }
};

DataTable table_of(const Reading& r, std::uint32_t width, std::size_t rows) {
    DataTable table;
    table.names = channel_names(width);
    table.columns.assign(width, Array{});
    for (auto& c : table.columns) c.resize(rows);
    std::vector<double*> out(width);
    for (std::uint32_t c = 0; c < width; ++c) out[c] = table.columns[c].data();
    const double* v = r.values.data();
    if (width == 2 && rows == r.lengths.size()) {
        double* c0 = out[0];
        double* c1 = out[1];
        for (std::size_t i = 0; i < rows; ++i) {
            c0[i] = v[2 * i];
            c1[i] = v[2 * i + 1];
        }
        return table;
    }
    std::size_t row = 0;
    for (const std::uint32_t len : r.lengths) {
        if (len == width) {
            for (std::uint32_t c = 0; c < width; ++c) out[c][row] = v[c];
            ++row;
        }
        v += len;
    }
    return table;
}

// True when some byte is outside ASCII; whole blocks at a time, so the loop vectorises.
bool has_non_ascii(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    constexpr std::size_t BLOCK = 4096;
    for (std::size_t i = 0; i < n; i += BLOCK) {
        const std::size_t stop = std::min(n, i + BLOCK);
        unsigned char any = 0;
        for (std::size_t j = i; j < stop; ++j) any |= p[j];
        if (any & 0x80) return true;
    }
    return false;
}

// Lines of the text estimated from its first 64 KiB, for reserving the readings' storage.
std::size_t estimated_lines(std::string_view text) {
    const std::size_t sample = std::min<std::size_t>(text.size(), 1 << 16);
    const std::size_t in_sample = static_cast<std::size_t>(std::count(text.begin(), text.begin() + sample, '\n')) + 1;
    if (sample == text.size()) return in_sample;
    return static_cast<std::size_t>(static_cast<double>(in_sample) * (static_cast<double>(text.size()) / sample) * 1.02) + 16;
}

}  // namespace

DataTable read_text_table(std::string_view bytes) {
    std::string decoded;
    std::string_view text = bytes;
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
        if (has_non_ascii(bytes)) {
            decoded = drop_invalid_utf8(bytes);
            text = decoded;
        }
    }

    // Two readings share the pass: decimal commas (the program's rule) and commas as
    // separators (for CSV written with decimal points). Lines without a comma read alike, so
    // the second reading stores only the lines where it differs. From the first line with a
    // comma on, the kind of every row is kept to rebuild the second reading in file order:
    // 0 shared, 1 first reading only, 2 second reading only.
    Reading with_points;  // decimal-comma reading
    Reading comma_rows;   // comma-separated reading, only for lines with a comma
    std::vector<std::uint8_t> row_kinds;
    std::size_t rows_before_comma = 0;  // rows of with_points before the first comma line
    bool any_comma = false;
    {
        // Room for two numbers a line, never more than the file's own size in memory.
        const std::size_t lines = estimated_lines(text);
        with_points.values.reserve(std::min(2 * lines, text.size() / 8));
        with_points.lengths.reserve(std::min(lines, text.size() / 4));
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && TABLES.blank[static_cast<unsigned char>(*p)]) ++p;
        if (p == end) break;
        if (kind_of(*p) == K_EOL) {
            ++p;
            continue;
        }
        if (*p == '#') {
            while (p < end && kind_of(*p) != K_EOL) ++p;
            continue;
        }
        const char* line = p;
        bool has_comma = false;
        const std::size_t before = with_points.values.size();
        p = scan_line<true>(line, end, with_points.values, has_comma);
        const std::size_t na = with_points.values.size() - before;
        if (na < 2) with_points.values.resize(before);
        if (!has_comma) {
            if (na >= 2) {
                with_points.lengths.push_back(static_cast<std::uint32_t>(na));
                if (any_comma) row_kinds.push_back(0);
            }
            continue;
        }
        if (!any_comma) {
            any_comma = true;
            rows_before_comma = with_points.lengths.size();
        }
        if (na >= 2) {
            with_points.lengths.push_back(static_cast<std::uint32_t>(na));
            row_kinds.push_back(1);
        }
        const std::size_t before_b = comma_rows.values.size();
        scan_line<false>(line, end, comma_rows.values, has_comma);
        const std::size_t nb = comma_rows.values.size() - before_b;
        if (nb >= 2) {
            comma_rows.lengths.push_back(static_cast<std::uint32_t>(nb));
            row_kinds.push_back(2);
        } else {
            comma_rows.values.resize(before_b);
        }
    }

    if (comma_rows.lengths.empty()) {
        if (with_points.lengths.empty()) throw Error(NO_TEXT_DATA);
        const auto [width, count] = with_points.mode();
        return table_of(with_points, width, count);
    }

    // Rebuild the second reading: shared rows plus its own, in file order. Without shared rows
    // (every line holds a comma) it is the comma-separated reading itself.
    const bool any_shared = rows_before_comma > 0 ||
                            std::find(row_kinds.begin(), row_kinds.end(), std::uint8_t{0}) != row_kinds.end();
    Reading rebuilt;
    const Reading& separated = any_shared ? rebuilt : comma_rows;
    if (any_shared) {
        rebuilt.values.reserve(comma_rows.values.size() + with_points.values.size());
        std::size_t ia = 0, oa = 0, ob = 0, ib = 0;
        auto take_shared = [&](bool keep) {
            const std::uint32_t len = with_points.lengths[ia++];
            if (keep) {
                rebuilt.values.insert(rebuilt.values.end(), with_points.values.begin() + oa,
                                  with_points.values.begin() + oa + len);
                rebuilt.lengths.push_back(len);
            }
            oa += len;
        };
        for (std::size_t i = 0; i < rows_before_comma; ++i) take_shared(true);
        for (const std::uint8_t kind : row_kinds) {
            if (kind != 2) {
                take_shared(kind == 0);
            } else {
                const std::uint32_t len = comma_rows.lengths[ib++];
                rebuilt.values.insert(rebuilt.values.end(), comma_rows.values.begin() + ob,
                                  comma_rows.values.begin() + ob + len);
                rebuilt.lengths.push_back(len);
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
    std::replace(t.begin(), t.end(), ',', '.');
    const auto v = parse_double(t);
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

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
        std::size_t j = i;
        while (j < cells.size() && cells[j].row == cells[i].row) ++j;
        std::size_t filled = 0;
        std::fill(row.begin(), row.end(), std::numeric_limits<double>::quiet_NaN());
        for (std::size_t k = i; k < j; ++k) {
            if (k + 1 < j && cells[k + 1].col == cells[k].col) continue;  // a later duplicate wins
            row[cells[k].col - min_col] = cells[k].value;
            if (!std::isnan(cells[k].value)) ++filled;
        }
        if (filled == width) {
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
    if (size < 0) throw Error("não foi possível ler o arquivo " + path);
    if (static_cast<std::uint64_t>(size) > MAX_DATA_FILE_BYTES)
        throw Error("o arquivo é grande demais para ser lido.");
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(bytes.data(), size))
        throw Error("não foi possível ler o arquivo " + path);
    return bytes;
}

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
