#pragma once
// The expression language of the theoretical environment: the parameter block and functions
// of x (or of x and y) built from expression texts.
//
//   ParserEngine parser;
//   const ParameterSet params = parser.parse_parameters("sigma=9\nA=sigma**2\nb=x*A\nBOX=nota");
//   const Function1D f = parser.build_1d_function("b*sin(x)", params);
//   const Array y = parser.safe_evaluate_1d(f, x);   // 81·x·sin(x); faults: "Erro no cálculo 1D: ..."
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/types.h"

namespace kovra {

// A parameter whose value text could not be computed when the block was read (it uses x or y,
// or a name not yet known); it is computed again, over the variables, at every evaluation.
struct DeferredParameter {
    std::string text;
    bool operator==(const DeferredParameter&) const = default;
};

using ParameterValue = std::variant<double, DeferredParameter>;

// Named values read from a parameter block, in the order of first appearance, and the note text.
class ParameterSet {
public:
    // The note text; a set read from a block always has it, an empty set may not.
    std::optional<std::string> _text_box;

    // Sets a parameter; a name given again keeps its place and takes the new value.
    void set(const std::string& name, ParameterValue value);
    const ParameterValue* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    const std::vector<std::pair<std::string, ParameterValue>>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The note text, empty when missing.
    std::string text_box() const { return _text_box.value_or(std::string()); }

    // Takes every parameter of other (its values win) and its note text, if it has one.
    void update(const ParameterSet& other);

private:
    std::vector<std::pair<std::string, ParameterValue>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

namespace detail {
struct CompiledFunction;
}

// A malformed expression, as calling its function reports it. The positions in the message count
// from the expression's first character; message_at() gives the same message with the positions
// counted in a longer text that holds the expression.
class ExpressionSyntaxError : public Error {
public:
    // what() is prefix + fault.
    ExpressionSyntaxError(std::string prefix, std::string expression, const std::string& fault);
    const std::string& expression() const { return expression_; }
    // The same fault with `outer` put before the message.
    ExpressionSyntaxError with_prefix(const std::string& outer) const;
    // The message with the expression's first character at `first_position` (1-based, in characters).
    std::string message_at(std::size_t first_position) const;

private:
    std::string prefix_, expression_;
};

// A function of x built from an expression. Calling it evaluates the expression once over the
// whole array; it throws kovra::Error with the fault's description (without the "Erro no
// cálculo" prefix, which safe_evaluate_1d adds), an ExpressionSyntaxError for a malformed one. The value is real: where the spherical harmonic
// makes it complex, the real part is returned. An expression without x gives its value at
// every sample.
class Function1D {
public:
    Function1D();
    Array operator()(const Array& x) const;

private:
    friend class ParserEngine;
    std::shared_ptr<detail::CompiledFunction> impl_;
};

// A function of x and y over grids of equal shape, otherwise as Function1D.
class Function2D {
public:
    Function2D();
    Grid operator()(const Grid& x, const Grid& y) const;

private:
    friend class ParserEngine;
    std::shared_ptr<detail::CompiledFunction> impl_;
};

class ParserEngine {
public:
    struct FunctionEntry {
        std::string_view name;
        int arity;
    };
    struct ConstantEntry {
        std::string_view name;
        double value;
    };
    // The fixed table of names an expression may use besides x, y and the parameters.
    static std::span<const FunctionEntry> safe_dict_functions();
    static std::span<const ConstantEntry> safe_dict_constants();

    // Reads a parameter block. Never fails; a line that cannot be used defines nothing.
    ParameterSet parse_parameters(std::string_view text_content) const;

    // Never fail and check nothing: a fault of the expression shows when the function is called.
    Function1D build_1d_function(const std::string& expression, const ParameterSet& parameters) const;
    Function2D build_2d_function(const std::string& expression, const ParameterSet& parameters) const;

    // Evaluate; any failure becomes kovra::Error "Erro no cálculo 1D: " / "Erro no cálculo 2D: " + cause
    // (an ExpressionSyntaxError with that prefix for a malformed expression).
    Array safe_evaluate_1d(const Function1D& func, const Array& x_array) const;
    Grid safe_evaluate_2d(const Function2D& func, const Grid& x_grid, const Grid& y_grid) const;
};

}  // namespace kovra
