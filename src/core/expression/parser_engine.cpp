/*
 * Turns parameter text and expression text into compiled programs and runs them over arrays and
 * grids. Parameter text becomes a ParameterSet of numbers and deferred texts; building a function
 * then resolves the names of an expression against that set and compiles the deferred texts it
 * uses into slots. Parse and name faults found while building are stored in the function and
 * thrown only when it is called. The safe_evaluate calls put a prefix on whatever fails, while
 * syntax faults keep their own exception type so that they can still be located in the user's
 * text.
 */
#include "core/expression/parser_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "core/error.h"
#include "core/expression/expr_ast.h"
#include "core/expression/expr_eval.h"

namespace kovra {

// ---------------------------------------------------------------------------------------------
// ParameterSet

void ParameterSet::set(const std::string& name, ParameterValue value) {
    // Overwriting keeps the entry in its place, so the positions stored in index_ stay right and
    // iteration follows the order of first insertion.
    if (const auto it = index_.find(name); it != index_.end()) {
        entries_[it->second].second = std::move(value);
        return;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(value));
}

// The result points into entries_, or is null for an unknown name. Do not keep it across a later
// set, which can change the entry.
const ParameterValue* ParameterSet::find(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void ParameterSet::update(const ParameterSet& other) {
    for (const auto& [name, value] : other.entries_) set(name, value);
    // A present but empty note counts too: parse_parameters always sets one, so updating from
    // parsed text clears an older note.
    if (other._text_box) _text_box = other._text_box;
}

// ---------------------------------------------------------------------------------------------
// Compiled functions

namespace detail {

// A slot number in main is an index into slots, and slot_ptrs lists the same programs in the same
// order for evaluate. The uses flags cover main and its slots together. When error is set the
// programs must not be run.
struct CompiledFunction {
    std::optional<std::string> error;     // the fault, reported at every call
    std::optional<std::string> malformed; // the expression text, when the fault is its syntax
    expr::Program main;
    std::vector<std::unique_ptr<expr::Program>> slots;  // deferred parameters the expression uses
    std::vector<const expr::Program*> slot_ptrs;
    bool uses_x = false;
    bool uses_y = false;
    mutable expr::Workspace workspace;    // one thread only, like the rest of the engines
};

}  // namespace detail

namespace {

using detail::CompiledFunction;
using expr::Symbol;

// A name found in neither table stays Unknown, which is left for the compiler to reject. Functions
// are looked up before constants.
Symbol table_symbol(const std::string& name) {
    Symbol s;
    if (const auto* f = expr::find_function(name)) {
        s.kind = Symbol::Kind::Function;
        s.function = f->id;
    } else if (const auto* c = expr::find_constant(name)) {
        s.kind = Symbol::Kind::Number;
        s.value = c->value;
    }
    return s;
}

Symbol number_symbol(double v) {
    Symbol s;
    s.kind = Symbol::Kind::Number;
    s.value = v;
    return s;
}

Symbol variable_symbol(Symbol::Kind k) {
    Symbol s;
    s.kind = k;
    return s;
}

// Scope of a deferred parameter: x and y, the numeric parameters, the table.
expr::Program compile_deferred(const std::string& name, const std::string& text, const ParameterSet& params) {
    // Both x and y are variables here even when the calling expression has one variable. Refusing
    // any other deferred parameter also rules out cycles: in "a = a*x", the inner a finds itself
    // in params and throws. Faults leave as EvalError, so a bad parameter text is not taken for a
    // syntax fault of the expression that uses it.
    try {
        const auto ast = expr::parse(text);
        return expr::Program::compile(*ast, [&](const std::string& n) -> Symbol {
            if (n == "x") return variable_symbol(Symbol::Kind::VariableX);
            if (n == "y") return variable_symbol(Symbol::Kind::VariableY);
            if (const ParameterValue* v = params.find(n)) {
                if (const double* d = std::get_if<double>(v)) return number_symbol(*d);
                throw expr::EvalError(fmt::format("usa '{}', outro parâmetro calculado em x e y", n));
            }
            return table_symbol(n);
        });
    } catch (const std::runtime_error& e) {
        throw expr::EvalError(fmt::format("o parâmetro '{}' não pôde ser calculado: {}", name, e.what()));
    }
}

std::shared_ptr<CompiledFunction> compile_function(const std::string& expression, const ParameterSet& params,
                                                   bool two_variables) {
    auto f = std::make_shared<CompiledFunction>();
    try {
        const auto ast = expr::parse(expression);
        std::unordered_map<std::string, int> slot_of;
        f->main = expr::Program::compile(*ast, [&](const std::string& n) -> Symbol {
            // The order of these tests sets precedence: variables hide parameters, and parameters
            // hide functions and constants. In a one-variable function y is not reserved, so it
            // can be an ordinary parameter.
            if (n == "x") return variable_symbol(Symbol::Kind::VariableX);
            if (two_variables && n == "y") return variable_symbol(Symbol::Kind::VariableY);
            if (const ParameterValue* v = params.find(n)) {
                if (const double* d = std::get_if<double>(v)) return number_symbol(*d);
                Symbol s;
                s.kind = Symbol::Kind::Slot;
                // Repeated uses share one slot, so the parameter is compiled and evaluated once.
                // With a and b both deferred, "a*a + b" gives a slot 0, reused by the second a,
                // and b slot 1.
                if (const auto it = slot_of.find(n); it != slot_of.end()) {
                    s.slot = it->second;
                    return s;
                }
                auto program = std::make_unique<expr::Program>(
                    compile_deferred(n, std::get<DeferredParameter>(*v).text, params));
                // Function2D trusts these flags when it chooses input shapes, so a slot's needs
                // must count: with a = y, "x + a" uses y although main never names it.
                f->uses_x = f->uses_x || program->uses_x();
                f->uses_y = f->uses_y || program->uses_y();
                s.slot = static_cast<int>(f->slots.size());
                slot_of.emplace(n, s.slot);
                f->slots.push_back(std::move(program));
                return s;
            }
            return table_symbol(n);
        });
        f->uses_x = f->uses_x || f->main.uses_x();
        f->uses_y = f->uses_y || f->main.uses_y();
        for (const auto& p : f->slots) f->slot_ptrs.push_back(p.get());
    } catch (const expr::SyntaxError& e) {
        f->error = e.what();
        // Kept only for syntax faults, because message_at must parse this text again to shift the
        // positions.
        f->malformed = expression;
    } catch (const std::runtime_error& e) {
        f->error = e.what();
    }
    return f;
}

// Gives default-constructed functions a valid object, so calling one throws this message and never
// dereferences null.
std::shared_ptr<CompiledFunction> empty_function() {
    auto f = std::make_shared<CompiledFunction>();
    f->error = "expressão vazia";
    return f;
}

// True when every row of the grid equals the first, bit for bit: then x is one row,
// broadcast down. (Bitwise, so that -0 and +0 or NaN payloads are never merged.)
bool rows_repeat(const Grid& g) {
    // Row 0 serves as the reference; a grid of one row passes without any comparison.
    const double* first = g.data.data();
    for (std::size_t i = 1; i < g.rows; ++i)
        if (std::memcmp(first + i * g.cols, first, g.cols * sizeof(double)) != 0) return false;
    return true;
}

// True when each row is constant, bit for bit: then y is one column, broadcast across.
bool rows_constant(const Grid& g) {
    // Also keeps cols - 1 from wrapping round when cols is 0.
    if (g.cols < 2) return true;
    for (std::size_t i = 0; i < g.rows; ++i) {
        // Comparing the row with itself shifted by one covers every neighbouring pair: for 5, 5, 6
        // it sets (5, 6) against (5, 5) and fails.
        const double* row = g.data.data() + i * g.cols;
        // Every element equals its left neighbour.
        if (std::memcmp(row + 1, row, (g.cols - 1) * sizeof(double)) != 0) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// The "=" must follow the three letters directly. "box = hi" is therefore not a note but an
// ordinary definition named box.
bool is_note_line(std::string_view line) {
    if (line.size() < 4) return false;
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(line[0]) == 'B' && upper(line[1]) == 'O' && upper(line[2]) == 'X' && line[3] == '=';
}

std::string note_text(std::string_view rest) {
    std::string out;
    // Trimming comes before the escapes are replaced, so a line break written as \n at either end
    // of the note survives.
    const std::string_view t = trim(rest);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// The prefix starts empty; safe_evaluate_1d and safe_evaluate_2d add theirs through with_prefix.
[[noreturn]] void report(const CompiledFunction& f) {
    if (f.malformed) throw ExpressionSyntaxError({}, *f.malformed, *f.error);
    throw Error(*f.error);
}

std::string describe(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "memória insuficiente";
    return e.what();
}

}  // namespace

// The base is initialised first, so prefix is read before it is moved from. This makes what()
// always begin with prefix_, which with_prefix relies on.
ExpressionSyntaxError::ExpressionSyntaxError(std::string prefix, std::string expression, const std::string& fault)
    : Error(prefix + fault), prefix_(std::move(prefix)), expression_(std::move(expression)) {}

ExpressionSyntaxError ExpressionSyntaxError::with_prefix(const std::string& outer) const {
    // Cuts the old prefix off what() to recover the bare fault, then rebuilds: outer "B: " on "A:
    // fault" gives "B: A: fault", with "B: A: " as the new prefix.
    return ExpressionSyntaxError(outer + prefix_, expression_, std::string(what()).substr(prefix_.size()));
}

std::string ExpressionSyntaxError::message_at(std::size_t first_position) const {
    try {
        // Parses again only to make the fault occur with positions counted from first_position. If
        // the text parses after all, the original message is returned.
        expr::parse(expression_, first_position);
    } catch (const expr::SyntaxError& e) {
        return prefix_ + e.what();
    }
    return what();
}

Function1D::Function1D() : impl_(empty_function()) {}

Array Function1D::operator()(const Array& x) const {
    const CompiledFunction& f = *impl_;
    if (f.error) report(f);
    static const double zero = 0.0;
    // The array is treated as a grid of one row and x.size() columns, so the result has one value
    // per element.
    const expr::Input xi{expr::Shape::Row, x.data()};
    const expr::Input yi{expr::Shape::Scalar, &zero};  // deferred parameters see y = 0
    return expr::evaluate(f.main, f.slot_ptrs, xi, yi, 1, x.size(), f.workspace);
}

Function2D::Function2D() : impl_(empty_function()) {}

Grid Function2D::operator()(const Grid& x, const Grid& y) const {
    const CompiledFunction& f = *impl_;
    if (f.error) report(f);
    // The data lengths are checked as well as the dimensions, because the code below indexes the
    // buffers by rows and cols alone.
    if (x.rows != y.rows || x.cols != y.cols || x.data.size() != x.rows * x.cols || y.data.size() != y.rows * y.cols)
        throw Error("as grades de x e y têm tamanhos diferentes");
    // Keeps the shape of an empty grid, such as 0 x 5, and spares the code below from handling
    // missing elements.
    if (x.data.empty()) {
        Grid empty;
        empty.rows = x.rows;
        empty.cols = x.cols;
        return empty;
    }
    expr::Input xi{expr::Shape::Full, x.data.data()};
    expr::Input yi{expr::Shape::Full, y.data.data()};
    std::vector<double> y_column;
    // The first row is contiguous at the start of x.data, so the same pointer serves as a Row. The
    // uses flag avoids scanning a grid that is never read.
    if (f.uses_x && rows_repeat(x)) xi.shape = expr::Shape::Row;
    if (f.uses_y && rows_constant(y)) {
        // A column is not contiguous in row-major data and has to be gathered: with 3 columns the
        // values come from indices 0, 3, 6. The buffer is declared outside this block because yi
        // only points to it and evaluate reads it later.
        y_column.resize(y.rows);
        for (std::size_t i = 0; i < y.rows; ++i) y_column[i] = y.data[i * y.cols];
        yi = {expr::Shape::Col, y_column.data()};
    }
    Grid out;
    out.rows = x.rows;
    out.cols = x.cols;
    out.data = expr::evaluate(f.main, f.slot_ptrs, xi, yi, x.rows, x.cols, f.workspace);
    return out;
}

// ---------------------------------------------------------------------------------------------
// ParserEngine

std::span<const ParserEngine::FunctionEntry> ParserEngine::safe_dict_functions() {
    // Built on the first call and kept for the life of the program, so the returned span stays
    // valid.
    static const std::vector<FunctionEntry> table = [] {
        std::vector<FunctionEntry> t;
        for (const auto& f : expr::function_table()) t.push_back({f.name, f.arity});
        return t;
    }();
    return table;
}

std::span<const ParserEngine::ConstantEntry> ParserEngine::safe_dict_constants() {
    static const std::vector<ConstantEntry> table = [] {
        std::vector<ConstantEntry> t;
        for (const auto& c : expr::constant_table()) t.push_back({c.name, c.value});
        return t;
    }();
    return table;
}

// Works in two passes: the first collects the value texts, the second evaluates them in order. A
// redefinition keeps its first place but takes the last text, so "a=1, b=a, a=2" evaluates a=2 and
// then b=2.
ParameterSet ParserEngine::parse_parameters(std::string_view text_content) const {
    ParameterSet result;
    result._text_box = std::string();

    // Value texts by name, in the order of first appearance; the latest text wins.
    std::vector<std::pair<std::string, std::string>> definitions;
    std::unordered_map<std::string, std::size_t> where;
    const std::string_view text = trim(text_content);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trim(text.substr(start, end - start));
        // The last line has end equal to text.size(), so start moves past it and ends the loop.
        // The comma loop below stops the same way.
        start = end + 1;
        if (line.empty() || line.find('=') == std::string_view::npos) continue;
        if (is_note_line(line)) {
            result._text_box = note_text(line.substr(4));
            continue;
        }
        std::size_t piece_start = 0;
        while (piece_start <= line.size()) {
            const std::size_t comma = std::min(line.find(',', piece_start), line.size());
            const std::string_view piece = trim(line.substr(piece_start, comma - piece_start));
            piece_start = comma + 1;
            // Only the first "=" separates name from value. Pieces without one are dropped, so
            // "a=1, 2, b=3" defines just a and b.
            const auto eq = piece.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string name(trim(piece.substr(0, eq)));
            if (name.empty()) continue;
            std::string value(trim(piece.substr(eq + 1)));
            if (const auto it = where.find(name); it != where.end()) {
                definitions[it->second].second = std::move(value);
            } else {
                where.emplace(name, definitions.size());
                definitions.emplace_back(name, std::move(value));
            }
        }
    }

    expr::Workspace workspace;
    for (const auto& [name, value] : definitions) {
        std::unique_ptr<expr::Node> ast;
        try {
            ast = expr::parse(value);
        } catch (const expr::SyntaxError&) {
            continue;  // not an expression: the name stays undefined
        }
        try {
            // Only parameters already evaluated are visible. In "b=a, a=2", a is still unknown
            // when b is compiled, so b is deferred with the text "a" and resolves to 2 when a
            // function using it is built.
            const expr::Program program = expr::Program::compile(*ast, [&](const std::string& n) -> Symbol {
                if (const ParameterValue* v = result.find(n)) {
                    if (const double* d = std::get_if<double>(v)) return number_symbol(*d);
                    return Symbol{};  // a deferred parameter has no number yet
                }
                return table_symbol(n);
            });
            static const double zero = 0.0;
            // The resolver never yields x or y, so these inputs are placeholders for a 1 x 1
            // evaluation whose single value is element 0.
            const expr::Input none{expr::Shape::Scalar, &zero};
            result.set(name, expr::evaluate(program, {}, none, none, 1, 1, workspace)[0]);
        } catch (const expr::EvalError&) {
            // Keeps the text, not the fault: it is compiled again with x, y and the full parameter
            // set, and a fault that remains is reported when the function is called.
            result.set(name, DeferredParameter{value});
        }
    }
    return result;
}

Function1D ParserEngine::build_1d_function(const std::string& expression, const ParameterSet& parameters) const {
    Function1D f;
    // A malformed expression does not throw here; its fault waits in impl_ until the call.
    f.impl_ = compile_function(expression, parameters, false);
    return f;
}

Function2D ParserEngine::build_2d_function(const std::string& expression, const ParameterSet& parameters) const {
    Function2D f;
    f.impl_ = compile_function(expression, parameters, true);
    return f;
}

Array ParserEngine::safe_evaluate_1d(const Function1D& func, const Array& x_array) const {
    try {
        return func(x_array);
    } catch (const ExpressionSyntaxError& e) {
        throw e.with_prefix("Erro no cálculo 1D: ");
    } catch (const std::exception& e) {
        throw Error("Erro no cálculo 1D: " + describe(e));
    }
}

Grid ParserEngine::safe_evaluate_2d(const Function2D& func, const Grid& x_grid, const Grid& y_grid) const {
    try {
        return func(x_grid, y_grid);
    } catch (const ExpressionSyntaxError& e) {
        throw e.with_prefix("Erro no cálculo 2D: ");
    } catch (const std::exception& e) {
        throw Error("Erro no cálculo 2D: " + describe(e));
    }
}

}  // namespace kovra
