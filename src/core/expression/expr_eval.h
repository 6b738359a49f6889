#pragma once
// Compiled expressions and their vectorised evaluation.
//
// A syntax tree is compiled once, with every name resolved (variable, number, deferred
// parameter slot, function), into a tree of operations. Evaluation visits each operation
// once over a whole R x C domain: a value is a scalar, a row (varies with the column, like x
// on a grid), a column (varies with the row, like y) or a full grid, so a grid's x and y are
// never widened before an operation that needs it. Only operations under the spherical
// harmonic carry an imaginary part; real expressions never touch complex arithmetic.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/expression/expr_ast.h"

namespace kovra::expr {

enum class Function : std::uint8_t {
    Sin, Cos, Tan, Arcsin, Arccos, Arctan, Sinh, Cosh, Tanh, Exp, Sqrt, Log, Log10, Abs,
    Legendre, Bessel, SphHarm
};

struct FunctionInfo {
    std::string_view name;
    int arity;
    Function id;
};
struct ConstantInfo {
    std::string_view name;
    double value;
};

std::span<const FunctionInfo> function_table();
std::span<const ConstantInfo> constant_table();
const FunctionInfo* find_function(std::string_view name);
const ConstantInfo* find_constant(std::string_view name);

// What a name means where an expression is compiled.
struct Symbol {
    enum class Kind { Unknown, VariableX, VariableY, Number, Slot, Function };
    Kind kind = Kind::Unknown;
    double value = 0.0;     // Number
    int slot = -1;          // Slot: index of a deferred parameter's program
    Function function = Function::Sin;
};
// May throw EvalError (a deferred parameter that cannot be computed, for instance).
using Resolver = std::function<Symbol(const std::string& name)>;

// A fault found while resolving names: unknown name, wrong argument count, and the like.
class EvalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Op;

class Program {
public:
    Program();
    ~Program();
    Program(Program&&) noexcept;
    Program& operator=(Program&&) noexcept;

    // Throws EvalError.
    static Program compile(const Node& root, const Resolver& resolve);

    bool uses_x() const { return uses_x_; }
    bool uses_y() const { return uses_y_; }
    const Op& root() const { return *root_; }

private:
    std::unique_ptr<Op> root_;
    bool uses_x_ = false;
    bool uses_y_ = false;
};

enum class Shape : std::uint8_t { Scalar, Row, Col, Full };

// A variable's values: a scalar (data[0]), a row of `cols`, a column of `rows` or a full grid.
struct Input {
    Shape shape = Shape::Scalar;
    const double* data = nullptr;
};

// Buffers kept between evaluations of one function, so repeated calls reuse memory.
class Workspace {
public:
    std::vector<double> take(std::size_t n);
    void give(std::vector<double>&& buffer);

private:
    std::vector<std::vector<double>> free_;
};

// Evaluates `main` over rows x cols points and returns the real part, rows*cols values in
// row-major order. Each program in `slots` (deferred parameters) is evaluated once first.
std::vector<double> evaluate(const Program& main, std::span<const Program* const> slots, Input x, Input y,
                             std::size_t rows, std::size_t cols, Workspace& workspace);

}  // namespace kovra::expr
