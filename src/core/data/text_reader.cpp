// Delimited text files: decoding, the numbers of a line and the two readings of commas.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/data/data_file.h"
#include "core/data/utf8.h"
#include "core/error.h"
#include "core/numerics/text_format.h"

namespace kovra {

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

// Skips the run of digits at p; returns its end.
inline const char* skip_digits(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        const std::uint64_t x = w ^ 0x3030303030303030ull;
        const std::uint64_t non_digit =
            (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
        if (non_digit != 0) return p + (std::countr_zero(non_digit) >> 3);
        p += 8;
    }
    while (p < end && is_digit(*p)) ++p;
    return p;
}

// Finds the end of the number that starts at s, where [+-]?\d*\.?\d+([eE][+-]?\d+)? is known
// to match; with DecimalCommas a comma between two digits is its point (and sets has_comma).
// With Convert the number's value goes to value.
// Clinger's fast path: with a mantissa of at most 19 digits below 2^53 and a decimal exponent
// within ±22, one correctly rounded multiplication or division by an exact power of ten gives
// the correctly rounded value.
template <bool DecimalCommas, bool Convert>
const char* read_number(const char* s, const char* end, double& value, bool& has_comma) {
    const char* p = s;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    std::uint64_t mantissa = 0;
    const char* int_start = p;
    p = Convert ? append_digits(p, end, mantissa) : skip_digits(p, end);
    std::ptrdiff_t digits = p - int_start, exp10 = 0;
    if (p + 1 < end && is_digit(p[1]) &&
        (*p == '.' || (DecimalCommas && *p == ',' && p > int_start))) {
        if (DecimalCommas && *p == ',') has_comma = true;
        const char* frac_start = ++p;
        p = Convert ? append_digits(p, end, mantissa) : skip_digits(p, end);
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
                if (Convert && ev < 100000) ev = ev * 10 + (*f - '0');
            exp10 += negative_exp ? -ev : ev;
            p = f;
        }
    }
    if constexpr (Convert) {
        if (digits <= 19 && mantissa <= (1ull << 53) && exp10 >= -22 && exp10 <= 22) {
            double v = static_cast<double>(mantissa);
            v = exp10 < 0 ? v / POW10[-exp10] : v * POW10[exp10];
            value = negative ? -v : v;
        } else {
            value = convert_span(s, p);
        }
    }
    return p;
}

inline const char* line_end(const char* p, const char* end) {
    while (p < end && kind_of(*p) != K_EOL) ++p;
    return p;
}

// Hands the numbers of one line by one reading to sink.add, one per token that holds the
// number pattern; a sink that returns false ends the line there. Tokens are split at runs of
// blanks, tabs, semicolons and commas; with DecimalCommas a comma between two digits is a
// point inside its token instead. p is the line's first character after the leading blanks;
// returns the line's end ('\n', '\r' or end). Sets has_comma when the line holds a comma.
template <bool DecimalCommas, class Sink>
const char* scan_line(const char* p, const char* end, Sink& sink, bool& has_comma) {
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
                double v = 0.0;
                p = read_number<DecimalCommas, Sink::CONVERTS>(p, end, v, has_comma);
                if (!sink.add(v)) return line_end(p, end);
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

// Length of the white-space character at p (any Unicode white space, in UTF-8), or 0. Line
// breaks are not white space here: only '\n' and '\r' end a line.
inline std::size_t blank_at(const char* p, const char* end) {
    const auto b0 = static_cast<unsigned char>(p[0]);
    if (b0 < 0x80) return TABLES.blank[b0] ? 1 : 0;
    if (end - p < 2) return 0;
    const auto b1 = static_cast<unsigned char>(p[1]);
    if (b0 == 0xC2) return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;  // U+0085, U+00A0
    if (end - p < 3) return 0;
    const auto b2 = static_cast<unsigned char>(p[2]);
    switch (b0) {
        case 0xE1: return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
        case 0xE2:
            if (b1 == 0x80)  // U+2000 ... U+200A, U+2028, U+2029, U+202F
                return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
            return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
        case 0xE3: return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
        default: return 0;
    }
}

// Calls on_line(start) for every line that is neither blank nor a comment, with start after
// the leading white space; on_line returns the line's end, or nullptr to stop.
template <class OnLine>
void for_each_data_line(std::string_view text, OnLine&& on_line) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        for (std::size_t n; p < end && (n = blank_at(p, end)) != 0;) p += n;
        if (p == end) return;
        if (kind_of(*p) == K_EOL) {
            ++p;
        } else if (*p == '#') {
            p = line_end(p, end);
        } else if (!(p = on_line(p))) {
            return;
        }
    }
}

// ---- the two readings ----------------------------------------------------------------------

// How often each row length occurs and where it first occurs, without keeping the rows.
class LengthTally {
public:
    void add(std::size_t length, std::size_t line) {
        if (length < SMALL) {
            if (small_[length].count++ == 0) small_[length].first = line;
        } else {
            ++large_.try_emplace(length, Entry{0, line}).first->second.count;
        }
    }
    // Most common length (the earliest on ties) and how many rows have it; {0, 0} for none.
    std::pair<std::size_t, std::size_t> mode() const {
        std::size_t best = 0;
        Entry top;
        auto consider = [&](std::size_t length, const Entry& e) {
            if (e.count > top.count || (e.count == top.count && e.count != 0 && e.first < top.first)) {
                best = length;
                top = e;
            }
        };
        for (std::size_t length = 0; length < SMALL; ++length) consider(length, small_[length]);
        for (const auto& [length, e] : large_) consider(length, e);
        return {best, top.count};
    }

private:
    struct Entry {
        std::size_t count = 0, first = 0;
    };
    static constexpr std::size_t SMALL = 64;
    Entry small_[SMALL];
    std::unordered_map<std::size_t, Entry> large_;
};

struct Counter {
    static constexpr bool CONVERTS = false;
    std::size_t n = 0;
    bool add(double) {
        ++n;
        return true;
    }
};

// Counts the numbers of a line and writes the first `width` of them at `row` of the columns.
// With `stop` a line stops as soon as it passes the width (its count is then width + 1).
struct RowWriter {
    static constexpr bool CONVERTS = true;
    std::vector<double*> columns;
    std::size_t width = 0, row = 0, n = 0;
    bool stop = false;
    bool add(double v) {
        if (n < width) {
            columns[n++][row] = v;
            return true;
        }
        ++n;
        return !stop;
    }
};

// Which reading wins and with which row length: the reading whose most common length occurs
// more often, decimal commas on a tie.
struct Choice {
    bool commas_separate = false;
    std::size_t width = 0, rows = 0;
    bool operator==(const Choice&) const = default;
};

Choice choose(const LengthTally& decimal_commas, const LengthTally& separated) {
    const auto [wa, ca] = decimal_commas.mode();
    const auto [wb, cb] = separated.mode();
    if (cb > ca) return {true, wb, cb};
    return {false, wa, ca};
}

// Columns of `width` numbers with room for up to `capacity` rows. They are sized a chunk of
// rows at a time, so that only the rows written are resident (a reservation's pages are not
// touched before).
struct ColumnStore {
    static constexpr std::size_t CHUNK = 1 << 16;
    std::vector<Array> columns;
    std::size_t capacity = 0;

    void open(std::size_t width, std::size_t rows, RowWriter& writer) {
        columns.assign(width, Array{});
        capacity = rows;
        writer.columns.clear();
        for (auto& column : columns) {
            column.reserve(rows);
            advise_huge_pages(column.data(), rows * sizeof(double));
            column.resize(std::min(rows, CHUNK));
            writer.columns.push_back(column.data());
        }
        writer.width = width;
        writer.row = 0;
    }
    // After a row is written: room for the next one, or false when the capacity is used up.
    bool advance(RowWriter& writer) {
        if (++writer.row < columns.front().size()) return true;
        if (writer.row == capacity) return false;
        for (auto& column : columns) column.resize(std::min(capacity, column.size() + CHUNK));
        return true;
    }
    void release(RowWriter& writer) {
        std::vector<Array>().swap(columns);
        writer.columns.clear();
        writer.width = writer.row = 0;
        capacity = 0;
    }
};

// The text rules allow two readings: decimal commas (the program's rule) and commas as
// separators (for CSV written with decimal points); lines without a comma read alike. A pass
// counts each line's numbers under both readings; the reading whose most common row length
// occurs more often wins (decimal commas on a tie). The same pass stores, straight into
// columns, the decimal-comma rows of the length that the first 64 KiB make likely; when that
// guess stops being the choice, its rows are released at once, and a second pass converts the
// chosen rows into columns of their exact size. No reading is held beside the table.
DataTable read_decoded_text(std::string_view text) {
    const char* const end = text.data() + text.size();

    // The guess: the most common decimal-comma length among the whole lines of the first 64 KiB.
    std::string_view sample = text.substr(0, std::min<std::size_t>(text.size(), 1 << 16));
    if (sample.size() < text.size()) sample = sample.substr(0, sample.rfind('\n') + 1);
    LengthTally in_sample;
    std::size_t sample_lines = 0;
    for_each_data_line(sample, [&](const char* p) {
        bool has_comma = false;
        Counter a;
        const char* stop = scan_line<true>(p, sample.data() + sample.size(), a, has_comma);
        if (a.n >= 2) in_sample.add(a.n, sample_lines);
        ++sample_lines;
        return stop;
    });
    const auto [guess, guess_in_sample] = in_sample.mode();

    ColumnStore store;
    RowWriter writer;
    if (guess >= 2 && guess <= MAX_TEXT_COLUMNS) {
        // Room for a quarter more rows than the sample suggests, within the rows that the
        // text can hold (every number takes at least two bytes) and the table limit.
        const double per_byte = static_cast<double>(guess_in_sample) / static_cast<double>(std::max<std::size_t>(sample.size(), 1));
        const std::size_t fits = MAX_TABLE_BYTES / sizeof(double) / guess;
        const auto likely = static_cast<std::size_t>(per_byte * static_cast<double>(text.size()) * 1.25) + 4096;
        // A table likely to pass the limit is counted first, so that its refusal costs nothing.
        if (likely <= fits) store.open(guess, std::min(likely, text.size() / (2 * guess) + 1), writer);
    }
    auto release = [&] { store.release(writer); };

    LengthTally decimal_commas, separated;
    std::size_t line = 0;
    for_each_data_line(text, [&](const char* p) {
        bool has_comma = false;
        writer.n = 0;
        const char* stop = scan_line<true>(p, end, writer, has_comma);
        const std::size_t na = writer.n;
        std::size_t nb = na;
        if (has_comma) {
            Counter b;
            scan_line<false>(p, end, b, has_comma);
            nb = b.n;
        }
        if (na >= 2) decimal_commas.add(na, line);
        if (nb >= 2) separated.add(nb, line);
        if (writer.width != 0 && na == writer.width && !store.advance(writer)) release();
        if (++line % 4096 == 0 && writer.width != 0 &&
            !(choose(decimal_commas, separated) == Choice{false, writer.width, writer.row}))
            release();
        return stop;
    });
    const Choice choice = choose(decimal_commas, separated);
    if (choice.rows == 0) throw Error(NO_TEXT_DATA);
    if (choice.width > MAX_TEXT_COLUMNS)
        throw Error("o arquivo tem " + std::to_string(choice.width) + " números por linha; o limite é " +
                    std::to_string(MAX_TEXT_COLUMNS) + " colunas.");
    require_table_fits(choice.rows, choice.width);

    DataTable table;
    table.names = channel_names(choice.width);
    if (writer.width != 0 && choice == Choice{false, writer.width, writer.row}) {
        for (auto& column : store.columns) column.resize(choice.rows);
        table.columns = std::move(store.columns);
        return table;
    }
    release();
    store.open(choice.width, choice.rows, writer);
    writer.stop = true;
    for_each_data_line(text, [&](const char* p) -> const char* {
        bool has_comma = false;
        writer.n = 0;
        const char* stop = choice.commas_separate ? scan_line<false>(p, end, writer, has_comma)
                                                  : scan_line<true>(p, end, writer, has_comma);
        if (writer.n == choice.width && !store.advance(writer)) return nullptr;  // all found
        return stop;
    });
    table.columns = std::move(store.columns);
    return table;
}

bool has_non_ascii(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    constexpr std::size_t BLOCK = 4096;  // whole blocks at a time, so the loop vectorises
    for (std::size_t i = 0; i < n; i += BLOCK) {
        const std::size_t stop = std::min(n, i + BLOCK);
        unsigned char any = 0;
        for (std::size_t j = i; j < stop; ++j) any |= p[j];
        if (any & 0x80) return true;
    }
    return false;
}

bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Leaves out, in place, the bytes that do not decode.
void drop_invalid_utf8_in_place(FileBytes& bytes) {
    const std::string_view in = bytes.view();
    std::size_t out = 0;
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t len = utf8_sequence(in, i);
        if (len == 0) {
            ++i;
            continue;
        }
        std::memmove(bytes.data() + out, in.data() + i, len);
        out += len;
        i += len;
    }
    bytes.set_size(out);
}

// The text of the bytes, decoded from UTF-16 after its byte-order mark, or UTF-8 with the
// bytes that do not decode left out. When the caller gives up the bytes (owned), the text
// reuses or replaces them instead of sitting beside a copy.
DataTable read_text(std::string_view bytes, FileBytes* owned) {
    const auto b0 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[0]) : 0;
    const auto b1 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[1]) : 0;
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
        const std::string decoded = decode_utf16(bytes, b0 == 0xFF);
        if (owned) owned->release();
        return read_decoded_text(decoded);
    }
    refuse_binary(bytes);
    if (has_non_ascii(bytes) && !valid_utf8(bytes)) {
        if (!owned) return read_decoded_text(drop_invalid_utf8(bytes));
        drop_invalid_utf8_in_place(*owned);
        bytes = owned->view();
    }
    // A UTF-8 byte-order mark is the encoding's signature, not text.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return read_decoded_text(bytes);
}

}  // namespace

DataTable read_text_table(std::string_view bytes) { return read_text(bytes, nullptr); }

DataTable read_text_file_bytes(FileBytes bytes) { return read_text(bytes.view(), &bytes); }

}  // namespace kovra
