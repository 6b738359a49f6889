/*
 * Turns the text of a formula into a tree of Node in two passes. Tokenizer first splits the whole
 * text into a vector of Token that ends in an End token, and Parser then walks that vector by
 * index, with one method per precedence level, each calling the next tighter one. Because
 * tokenizing finishes first, a malformed number anywhere is reported before an earlier grammar
 * error. Errors leave as SyntaxError, and nesting is counted so that the recursion stays bounded.
 */
#include "core/expression/expr_ast.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "core/expression/unicode_letters.h"

namespace kovra::expr {
namespace {

struct Token {
    enum class Kind { Number, Name, Plus, Minus, Star, Slash, Power, LParen, RParen, Comma, End };
    Kind kind = Kind::End;
    std::string text;
    double number = 0.0;
    std::size_t position = 0;  // 1-based, in characters
};

[[noreturn]] void fail(std::size_t position, std::string_view what) {
    throw SyntaxError(fmt::format("erro de sintaxe na posição {}: {}", position, what));
}

// Plain range test that is also defined for negative char values, which bytes of UTF-8 letters can
// be; std::isdigit is not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits the text into tokens; positions count code points, not bytes.
class Tokenizer {
public:
    // `first_position` is the position of text[0]: 1, or more for a piece of a longer text.
    Tokenizer(std::string_view text, std::size_t first_position)
        : text_(text), chars_(first_position > 0 ? first_position - 1 : 0) {}

    // Each round yields one token and moves pos_ past it, or throws, so the loop ends with the End
    // token. Parser::peek relies on that last token being there.
    std::vector<Token> run() {
        std::vector<Token> tokens;
        while (true) {
            skip_blanks();
            Token t;
            // Taken after the blanks and before reading, so it marks the token's first character;
            // for End it is one past the text, 4 for "1 +".
            t.position = chars_ + 1;
            if (pos_ >= text_.size()) {
                t.kind = Token::Kind::End;
                tokens.push_back(std::move(t));
                return tokens;
            }
            const char c = text_[pos_];
            if (is_digit(c) || (c == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))) {
                read_number(t);
            } else if (auto kind = operator_kind(); kind) {
                t.kind = *kind;
            } else {
                read_name(t);
            }
            tokens.push_back(std::move(t));
        }
    }

private:
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) advance_ascii(1);
    }

    // Moves both counters by the same amount, which is right only for one-byte characters;
    // read_name handles the longer ones.
    void advance_ascii(std::size_t n) {
        pos_ += n;
        chars_ += n;
    }

    std::optional<Token::Kind> operator_kind() {
        switch (text_[pos_]) {
        case '+': advance_ascii(1); return Token::Kind::Plus;
        case '-': advance_ascii(1); return Token::Kind::Minus;
        case '/': advance_ascii(1); return Token::Kind::Slash;
        case '(': advance_ascii(1); return Token::Kind::LParen;
        case ')': advance_ascii(1); return Token::Kind::RParen;
        case ',': advance_ascii(1); return Token::Kind::Comma;
        // Looks ahead first, so "2**3" gives one Power token, and "2***3" gives Power followed by
        // Star.
        case '*':
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                advance_ascii(2);
                return Token::Kind::Power;
            }
            advance_ascii(1);
            return Token::Kind::Star;
        default: return std::nullopt;
        }
    }

    // digits [. digits] [(e|E) [+|-] digits], or . digits [...]; "5." is a number too.
    void read_number(Token& t) {
        const std::size_t start = pos_;
        auto digits = [&] {
            std::size_t n = 0;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_, ++n;
            return n;
        };
        digits();
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            digits();
        }
        // An 'e' right after a number always belongs to it: "2e3" is 2000, while "2exp" fails as
        // '2e' because no digit follows.
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail(t.position, fmt::format("número mal formado '{}'", text_.substr(start, pos_ - start)));
        }
        const std::string_view literal = text_.substr(start, pos_ - start);
        chars_ += literal.size();
        t.kind = Token::Kind::Number;
        t.text = std::string(literal);
        t.number = to_double(literal);
    }

    // The literal carries no leading sign, because run() makes signs separate tokens.
    static double to_double(std::string_view literal) {
        // from_chars does not take a bare trailing point ("5."): drop it.
        if (!literal.empty() && literal.back() == '.') literal.remove_suffix(1);
        double value = 0.0;
        const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), value,
                                         std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) {
            // Decide between overflow and underflow from the exponent's sign.
            const auto e = literal.find_first_of("eE");
            const bool negative_exponent = e != std::string_view::npos && e + 1 < literal.size() && literal[e + 1] == '-';
            return negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
        }
        return value;
    }

    // Works on copies of pos_ so that a rejected character is not consumed. The first character
    // must be a valid name start or the parse fails; a later one that does not fit just ends the
    // name, and the next round of run() deals with it.
    void read_name(Token& t) {
        std::size_t p = pos_;
        const auto first = decode_utf8(text_, p);
        if (!first) fail(t.position, "texto UTF-8 inválido");
        if (!is_name_start(*first)) fail(t.position, fmt::format("caractere inesperado '{}'", text_.substr(pos_, p - pos_)));
        const std::size_t start = pos_;
        pos_ = p;
        // A two-byte letter moves pos_ by 2 and chars_ by 1, which keeps positions in characters.
        ++chars_;
        while (pos_ < text_.size()) {
            std::size_t q = pos_;
            const auto cp = decode_utf8(text_, q);
            if (!cp || !is_name_continue(*cp)) break;
            pos_ = q;
            ++chars_;
        }
        t.kind = Token::Kind::Name;
        t.text = std::string(text_.substr(start, pos_ - start));
    }

    // Borrowed: the text must outlive the Tokenizer. Tokens copy what they need, so they do not
    // depend on it.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t chars_ = 0;
};

std::string describe(const Token& t) {
    switch (t.kind) {
    case Token::Kind::Number:
    case Token::Kind::Name: return fmt::format("'{}' inesperado", t.text);
    case Token::Kind::Plus: return "'+' inesperado";
    case Token::Kind::Minus: return "'-' inesperado";
    case Token::Kind::Star: return "'*' inesperado";
    case Token::Kind::Slash: return "'/' inesperado";
    case Token::Kind::Power: return "'**' inesperado";
    case Token::Kind::LParen: return "'(' inesperado";
    case Token::Kind::RParen: return "')' inesperado";
    case Token::Kind::Comma: return "',' inesperada";
    case Token::Kind::End: return "expressão incompleta";
    }
    return "símbolo inesperado";
}

// Holds the tokens and an index that only moves forward: each decision needs just the next token,
// and nothing is reread.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::unique_ptr<Node> run() {
        if (peek().kind == Token::Kind::End) throw SyntaxError("expressão vazia");
        auto root = sum();
        // sum() stops at the first token it cannot use, so leftovers show up here: "2 x" fails at
        // position 3 with 'x' inesperado.
        if (peek().kind != Token::Kind::End) fail(peek().position, describe(peek()));
        return root;
    }

private:
    // Counts one level of real nesting for as long as it lives.
    class Level {
    public:
        // Depth 200 still passes and 201 throws. The destructor restores the count, so siblings do
        // not add up: "(a)+(b)" reaches depth 1.
        Level(Parser& p, std::size_t position) : p_(p) {
            if (++p_.depth_ > MAX_NESTING)
                throw SyntaxError(fmt::format("expressão aninhada demais na posição {} (o limite é {} níveis)",
                                              position, MAX_NESTING));
        }
        ~Level() { --p_.depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        Parser& p_;
    };

    const Token& peek() const { return tokens_[index_]; }
    // The reference stays good because tokens_ is not changed after construction. End is taken
    // only by primary(), which then throws, so peek() never runs past the vector.
    const Token& take() { return tokens_[index_++]; }

    static std::unique_ptr<Node> make(Node::Kind kind, std::size_t position) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->position = position;
        return n;
    }

    // Shared loop of sum and product: first operand, then (operator, operand) pairs in one flat node.
    template <class Operand>
    std::unique_ptr<Node> chain(Node::Kind kind, Token::Kind direct, Token::Kind inverse, Operand operand) {
        auto first = operand();
        // A lone operand is returned as it is, so a Sum or Product node has at least two children.
        if (peek().kind != direct && peek().kind != inverse) return first;
        auto node = make(kind, first->position);
        node->children.push_back(std::move(first));
        node->inverse.push_back(false);
        // The operator is taken before its operand is parsed, and both lists grow together: "a - b
        // + c" gives children a, b, c and flags false, true, false.
        while (peek().kind == direct || peek().kind == inverse) {
            node->inverse.push_back(take().kind == inverse);
            node->children.push_back(operand());
        }
        return node;
    }

    std::unique_ptr<Node> sum() {
        return chain(Node::Kind::Sum, Token::Kind::Plus, Token::Kind::Minus, [this] { return product(); });
    }

    std::unique_ptr<Node> product() {
        return chain(Node::Kind::Product, Token::Kind::Star, Token::Kind::Slash, [this] { return signed_term(); });
    }

    std::unique_ptr<Node> signed_term() {
        const Token::Kind k = peek().kind;
        if (k != Token::Kind::Plus && k != Token::Kind::Minus) return power();
        const std::size_t position = take().position;
        // Covers the recursion below, so a run like "----x" counts one level per sign.
        Level level(*this, position);
        auto operand = signed_term();
        // Unary plus leaves no node behind; +x is just x.
        if (k == Token::Kind::Plus) return operand;
        auto node = make(Node::Kind::Negate, position);
        node->children.push_back(std::move(operand));
        return node;
    }

    std::unique_ptr<Node> power() {
        auto base = primary();
        if (peek().kind != Token::Kind::Power) return base;
        const std::size_t position = take().position;
        Level level(*this, position);
        auto node = make(Node::Kind::Power, position);
        node->children.push_back(std::move(base));
        // Calling signed_term and not primary lets "2**-1" through and groups to the right:
        // "2**3**2" is 2**(3**2), or 512.
        node->children.push_back(signed_term());
        return node;
    }

    std::unique_ptr<Node> primary() {
        const Token& t = take();
        switch (t.kind) {
        case Token::Kind::Number: {
            auto n = make(Node::Kind::Number, t.position);
            n->number = t.number;
            return n;
        }
        case Token::Kind::Name:
            // A name is a call exactly when '(' is the next token; blanks between them do not
            // matter. No multiplication is implied elsewhere, so "2(3)" fails at the parenthesis.
            if (peek().kind == Token::Kind::LParen) return call(t);
            {
                auto n = make(Node::Kind::Name, t.position);
                n->name = t.text;
                return n;
            }
        case Token::Kind::LParen: {
            Level level(*this, t.position);
            auto inner = sum();
            expect_close(t);
            return inner;
        }
        default: fail(t.position, describe(t));
        }
    }

    // The name is already taken and '(' is next. Any number of arguments passes, including none,
    // as the arity is checked in Compiler::call; after a comma an argument is required, so "f(1,)"
    // fails at ')'.
    std::unique_ptr<Node> call(const Token& name) {
        const Token& open = take();
        Level level(*this, open.position);
        auto node = make(Node::Kind::Call, name.position);
        node->name = name.text;
        if (peek().kind != Token::Kind::RParen) {
            node->children.push_back(sum());
            while (peek().kind == Token::Kind::Comma) {
                take();
                node->children.push_back(sum());
            }
        }
        expect_close(open);
        return node;
    }

    // For "(1 + 2" the error is at position 7, the end of the text, and the message also names
    // position 1, where the parenthesis opened.
    void expect_close(const Token& open) {
        if (peek().kind == Token::Kind::RParen) {
            take();
            return;
        }
        if (peek().kind == Token::Kind::End)
            fail(peek().position, fmt::format("falta fechar o parêntese aberto na posição {}", open.position));
        fail(peek().position, describe(peek()));
    }

    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    int depth_ = 0;
};

}  // namespace

std::unique_ptr<Node> parse(std::string_view text, std::size_t first_position) {
    return Parser(Tokenizer(text, first_position).run()).run();
}

}  // namespace kovra::expr
