#pragma once
// The expressions of a text the user typed (the expression field, a mosaic panel) together with
// where each one starts in it, so that a fault can be pointed out in that text.
//
//   const auto pieces = locate_expressions("sin(x); cos(x");     // {"sin(x)", 1}, {"cos(x", 9}
//   with_field_positions(pieces, [&] { draw(texts_of(pieces)); });
//   // "... erro de sintaxe na posição 14: falta fechar o parêntese aberto na posição 12"
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/expression/parser_engine.h"

namespace kovra {

struct FieldExpression {
    std::string text;           // trimmed
    std::size_t position = 1;   // of its first character in the field, 1-based, in characters
};

// The text split at every ";", each piece trimmed, empty pieces dropped. `first_position` is the
// position of text[0] in the field.
std::vector<FieldExpression> locate_expressions(std::string_view text, std::size_t first_position = 1);

// The texts of the pieces, in order.
std::vector<std::string> texts_of(const std::vector<FieldExpression>& pieces);

// Position, in characters from 1, of the byte `byte_offset` of a UTF-8 text.
std::size_t char_position(std::string_view text, std::size_t byte_offset);

// Runs `draw`. When it fails on a malformed expression that is one of `pieces`, the failure is
// reported as a kovra::Error whose positions count in the field. The routines evaluate pieces in
// their order, so the first piece with that text is the one that failed.
template <class Draw>
void with_field_positions(const std::vector<FieldExpression>& pieces, Draw&& draw) {
    try {
        draw();
    } catch (const ExpressionSyntaxError& e) {
        for (const auto& p : pieces)
            if (p.text == e.expression()) throw Error(e.message_at(p.position));
        throw;
    }
}

}  // namespace kovra
