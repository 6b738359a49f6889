/*
 * Splits text at semicolons into trimmed expressions and records where each starts, counted in
 * characters, so byte offsets of accented text still match what the user sees.
 */
#include "core/expression/expression_field.h"

namespace kovra {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// UTF-8 continuation bytes have the form 10xxxxxx, so skipping them counts each character once.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::size_t char_position(std::string_view text, std::size_t byte_offset) {
    std::size_t position = 1;
    for (std::size_t i = 0; i < byte_offset && i < text.size(); ++i) position += !is_continuation(text[i]);
    return position;
}

std::vector<FieldExpression> locate_expressions(std::string_view text, std::size_t first_position) {
    std::vector<FieldExpression> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        std::size_t a = start, b = end;
        while (a < b && is_blank(text[a])) ++a;
        while (b > a && is_blank(text[b - 1])) --b;
        // With first_position 10, the "b" of "a; b" is at byte 3, character 4, and gets 10 - 1 + 4
        // = 13.
        if (b > a) out.push_back({std::string(text.substr(a, b - a)), first_position - 1 + char_position(text, a)});
        start = end + 1;
    }
    return out;
}

std::vector<std::string> texts_of(const std::vector<FieldExpression>& pieces) {
    std::vector<std::string> out;
    out.reserve(pieces.size());
    for (const auto& p : pieces) out.push_back(p.text);
    return out;
}

}  // namespace kovra
