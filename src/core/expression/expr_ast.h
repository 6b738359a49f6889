#pragma once
// Syntax tree of the expression language and its recursive-descent parser.
//
// Grammar, lowest precedence first:
//   sum     := product (("+" | "-") product)*          left-associative, kept as one flat node
//   product := signed (("*" | "/") signed)*            left-associative, kept as one flat node
//   signed  := ("+" | "-") signed | power
//   power   := primary ("**" signed)?                  right-associative; -x**2 is -(x**2)
//   primary := number | name | name "(" args ")" | "(" sum ")"
// Chains of + - * / are flat lists, so a sum of many terms is not nesting. Real nesting
// (parentheses, calls, signs, powers) is bounded by MAX_NESTING.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::expr {

inline constexpr int MAX_NESTING = 200;

struct Node {
    enum class Kind { Number, Name, Call, Negate, Sum, Product, Power };

    Kind kind = Kind::Number;
    double number = 0.0;                        // Number
    std::string name;                           // Name, Call
    std::size_t position = 0;                   // 1-based character position of the token
    std::vector<std::unique_ptr<Node>> children;
    // Sum: true where the operand is subtracted; Product: true where it divides.
    // One flag per child; the first is always false.
    std::vector<bool> inverse;
};

// A malformed expression; what() is the Portuguese description ("erro de sintaxe na posição 4: ...").
class SyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole expression; throws SyntaxError. Positions count from `first_position` for the
// first character, so a piece of a longer text is reported in that text's positions.
std::unique_ptr<Node> parse(std::string_view text, std::size_t first_position = 1);

}  // namespace kovra::expr
