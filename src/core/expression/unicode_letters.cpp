/*
 * Reads UTF-8 text one code point at a time and decides which code points may begin or continue a
 * name. ASCII is settled by direct comparison; higher code points are looked up by binary search
 * in the included range tables. The functions share no mutable state.
 */
#include "core/expression/unicode_letters.h"

#include <algorithm>
#include <iterator>

namespace kovra {
namespace {

// Both ends belong to the range. The included table needs this type, so the declaration must come
// before it.
struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "core/expression/unicode_letters_table.inc"

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t cp) {
    // First range whose last code point is >= cp; the table is sorted and disjoint.
    const auto it = std::lower_bound(std::begin(ranges), std::end(ranges), cp,
                                     [](const CodeRange& r, char32_t c) { return r.last < c; });
    // With ranges 10-20 and 30-40, 25 lands on 30-40 and fails here because 30 > 25.
    return it != std::end(ranges) && it->first <= cp;
}

}  // namespace

bool is_name_start(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_';
    return in_ranges(NAME_START_RANGES, cp);
}

bool is_name_continue(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
    return in_ranges(NAME_CONTINUE_RANGES, cp);
}

// On failure pos stays put, so a caller that loops must stop or skip ahead itself.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return std::nullopt;
    if (pos + len > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += len;
    return cp;
}

}  // namespace kovra
