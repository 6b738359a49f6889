/*
 * Compiles a syntax tree into a Program of Op nodes and evaluates it over a grid of rows by cols.
 * Compiler asks the resolver what each name means and marks the operations that carry an imaginary
 * part; Evaluator then walks the operations, computing a whole array per node. A value that varies
 * along one direction, or none, stays a row, column or scalar until it meets one that needs the
 * full grid. Temporary arrays come from the Workspace and go back to it, and evaluate() computes
 * the slot programs before the main one that reads them.
 */
#include "core/expression/expr_eval.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

#include <fmt/format.h>

#include "core/numerics/fast_math.h"
#include "core/expression/special_functions.h"

namespace kovra::expr {

// ---------------------------------------------------------------------------------------------
// Tables

namespace {

// Compiler::call looks the arity up here by id, so an id that a resolver returns must have a row;
// the name column serves find_function and the messages.
constexpr FunctionInfo FUNCTIONS[] = {
    {"sin", 1, Function::Sin},       {"cos", 1, Function::Cos},       {"tan", 1, Function::Tan},
    {"arcsin", 1, Function::Arcsin}, {"arccos", 1, Function::Arccos}, {"arctan", 1, Function::Arctan},
    {"sinh", 1, Function::Sinh},     {"cosh", 1, Function::Cosh},     {"tanh", 1, Function::Tanh},
    {"exp", 1, Function::Exp},       {"sqrt", 1, Function::Sqrt},     {"log", 1, Function::Log},
    {"log10", 1, Function::Log10},   {"abs", 1, Function::Abs},       {"legendre", 2, Function::Legendre},
    {"bessel", 2, Function::Bessel}, {"sph_harm", 4, Function::SphHarm},
};

// Compiler does not read this table: a constant reaches a Program only when the resolver answers
// its name with a Number.
constexpr ConstantInfo CONSTANTS[] = {
    {"pi", 3.141592653589793},     {"e", 2.718281828459045},        {"hbar", 1.054571817e-34},
    {"h_planck", 6.62607015e-34},  {"eps_0", 8.8541878128e-12},     {"mu_0", 1.25663706212e-06},
    {"c_light", 299792458.0},      {"e_charge", 1.602176634e-19},   {"m_e", 9.1093837015e-31},
};

}  // namespace

std::span<const FunctionInfo> function_table() { return FUNCTIONS; }
std::span<const ConstantInfo> constant_table() { return CONSTANTS; }

// Exact, case-sensitive match; the pointer refers to static data and stays valid, and nullptr
// means that the name is not in the table.
const FunctionInfo* find_function(std::string_view name) {
    for (const auto& f : FUNCTIONS)
        if (f.name == name) return &f;
    return nullptr;
}

const ConstantInfo* find_constant(std::string_view name) {
    for (const auto& c : CONSTANTS)
        if (c.name == name) return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Compiled operations

struct Op {
    // The fields below are used by kind: value for Const, slot for Slot, function for Call, and
    // inverse, index for index with args, for Sum and Product.
    enum class Kind { Const, VarX, VarY, Slot, Negate, Sum, Product, Power, Call };
    Kind kind = Kind::Const;
    double value = 0.0;
    int slot = -1;
    Function function = Function::Sin;
    bool complex = false;  // carries an imaginary part (only below a spherical harmonic)
    std::vector<Op> args;
    std::vector<bool> inverse;
};

// Defined here because Op is a complete type only in this file, and destroying or replacing root_
// needs its destructor.
Program::Program() = default;
Program::~Program() = default;
Program::Program(Program&&) noexcept = default;
Program& Program::operator=(Program&&) noexcept = default;

namespace {

// Gives "'sin' recebe 1 argumento" and "'bessel' recebe 2 argumentos".
std::string arity_text(const FunctionInfo& f) {
    return fmt::format("'{}' recebe {} argumento{}", f.name, f.arity, f.arity == 1 ? "" : "s");
}

// These give a real result even for a complex argument: Abs takes the modulus, while Legendre and
// Bessel read only the real part. Their Op is therefore not marked complex.
bool is_real_valued(Function f) {
    return f == Function::Abs || f == Function::Legendre || f == Function::Bessel;
}

class Compiler {
public:
    // Keeps a reference, so the resolver must outlive the Compiler. The two flags gather over the
    // whole tree and are complete only after compile() returns.
    explicit Compiler(const Resolver& resolve) : resolve_(resolve) {}
    bool uses_x = false;
    bool uses_y = false;

    // Children are compiled before their parent is finished, so the complex mark climbs: in
    // 2*sph_harm(...) + x the Product and the Sum are marked and x is not. An operation without
    // the mark yields plain doubles.
    Op compile(const Node& n) {
        Op op;
        switch (n.kind) {
        case Node::Kind::Number:
            op.kind = Op::Kind::Const;
            op.value = n.number;
            return op;
        case Node::Kind::Name: return name(n);
        case Node::Kind::Call: return call(n);
        case Node::Kind::Negate: op.kind = Op::Kind::Negate; break;
        case Node::Kind::Sum: op.kind = Op::Kind::Sum; break;
        case Node::Kind::Product: op.kind = Op::Kind::Product; break;
        case Node::Kind::Power: op.kind = Op::Kind::Power; break;
        }
        op.args.reserve(n.children.size());
        for (const auto& child : n.children) {
            op.args.push_back(compile(*child));
            op.complex = op.complex || op.args.back().complex;
        }
        op.inverse = n.inverse;
        return op;
    }

private:
    Op name(const Node& n) {
        // A Number is folded into the Op as a constant, so a later change of its value needs a new
        // compile.
        const Symbol s = resolve_(n.name);
        Op op;
        switch (s.kind) {
        case Symbol::Kind::VariableX: op.kind = Op::Kind::VarX; uses_x = true; return op;
        case Symbol::Kind::VariableY: op.kind = Op::Kind::VarY; uses_y = true; return op;
        case Symbol::Kind::Number: op.kind = Op::Kind::Const; op.value = s.value; return op;
        case Symbol::Kind::Slot: op.kind = Op::Kind::Slot; op.slot = s.slot; return op;
        case Symbol::Kind::Function:
            throw EvalError(fmt::format("'{}' é uma função e precisa de argumentos entre parênteses", n.name));
        case Symbol::Kind::Unknown: break;
        }
        throw EvalError(fmt::format("nome desconhecido '{}'", n.name));
    }

    Op call(const Node& n) {
        // The resolver is asked before the table, so a name it gives another meaning cannot be
        // called even when FUNCTIONS has it.
        const Symbol s = resolve_(n.name);
        if (s.kind == Symbol::Kind::Unknown) throw EvalError(fmt::format("função desconhecida '{}'", n.name));
        if (s.kind != Symbol::Kind::Function) throw EvalError(fmt::format("'{}' não é uma função", n.name));
        const FunctionInfo* info = nullptr;
        for (const auto& f : FUNCTIONS)
            if (f.id == s.function) info = &f;
        // Checked here once so that Evaluator can index args without testing their count.
        if (static_cast<int>(n.children.size()) != info->arity) throw EvalError(arity_text(*info));
        Op op;
        op.kind = Op::Kind::Call;
        op.function = s.function;
        bool complex_arg = false;
        for (const auto& child : n.children) {
            op.args.push_back(compile(*child));
            complex_arg = complex_arg || op.args.back().complex;
        }
        // sph_harm is the only source of complex values. Other functions of real arguments stay
        // real, so sqrt(-1) is NaN and not i.
        if (s.function == Function::SphHarm) op.complex = true;
        else op.complex = complex_arg && !is_real_valued(s.function);
        return op;
    }

    const Resolver& resolve_;
};

}  // namespace

Program Program::compile(const Node& root, const Resolver& resolve) {
    Compiler c(resolve);
    Program p;
    // Must come before the flags are copied, as compile() sets them while it walks. An EvalError
    // here leaves no Program behind.
    p.root_ = std::make_unique<Op>(c.compile(root));
    p.uses_x_ = c.uses_x;
    p.uses_y_ = c.uses_y;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Buffers

std::vector<double> Workspace::take(std::size_t n) {
    // Smallest free buffer that is large enough; else grow the largest one.
    auto best = free_.end();
    // With free sizes 50, 200 and 400, a request for 100 gets the 200 one; a request for 500 finds
    // none, and the 400 one is grown below.
    for (auto it = free_.begin(); it != free_.end(); ++it)
        if (it->size() >= n && (best == free_.end() || it->size() < best->size())) best = it;
    if (best == free_.end() && !free_.empty())
        best = std::max_element(free_.begin(), free_.end(),
                                [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::vector<double> buffer;
    if (best != free_.end()) {
        buffer = std::move(*best);
        free_.erase(best);
    }
    // Not shrunk and not cleared: size() may exceed n and old values remain, so the caller has to
    // write all n elements before reading them.
    if (buffer.size() < n) buffer.resize(n);
    return buffer;
}

// Vectors without storage, such as those already moved from, are ignored; Evaluator::binary relies
// on this. With 16 buffers already free, the vector stays with the caller and is freed there.
void Workspace::give(std::vector<double>&& buffer) {
    if (buffer.capacity() != 0 && free_.size() < 16) free_.push_back(std::move(buffer));
}

// ---------------------------------------------------------------------------------------------
// Evaluation

namespace {

using Complex = std::complex<double>;

// A real value over the domain. Its elements are `scalar`, borrowed data, or an owned buffer
// (whose size may exceed the value's length).
struct RVal {
    Shape shape = Shape::Scalar;
    double scalar = 0.0;
    // Not owned; points to caller data or to a slot and must stay valid while the value is in use.
    const double* view = nullptr;
    std::vector<double> owned;
    // Stays true when the vector is moved out of `owned`; the code below counts on that.
    bool is_owned = false;

    // For a Scalar the pointer leads into this object, so it is no use once the RVal is moved; an
    // owned buffer keeps its address across a move.
    const double* data() const { return shape == Shape::Scalar ? &scalar : (is_owned ? owned.data() : view); }
};

// The parts may differ in shape: a real value gets a Scalar 0 as its imaginary part, which takes
// no buffer and does not widen what it is combined with.
struct CVal {
    RVal re, im;
};

// Row with Scalar stays Row, while Row with Col becomes Full because the result varies in both
// directions.
Shape combine(Shape a, Shape b) {
    if (a == b) return a;
    if (a == Shape::Scalar) return b;
    if (b == Shape::Scalar) return a;
    return Shape::Full;  // row with column, or anything with full
}

struct Dims {
    std::size_t rows, cols;
    std::size_t size(Shape s) const {
        switch (s) {
        case Shape::Scalar: return 1;
        case Shape::Row: return cols;
        case Shape::Col: return rows;
        case Shape::Full: return rows * cols;
        }
        return 1;
    }
};

// Element (i, j) of a value, whatever its shape.
inline double at(const RVal& v, const double* p, std::size_t i, std::size_t j, std::size_t cols) {
    // p must be v.data(); callers fetch it once before the loop. Full data are row-major: with 5
    // columns, element (2, 1) is p[11].
    switch (v.shape) {
    case Shape::Scalar: return p[0];
    case Shape::Row: return p[j];
    case Shape::Col: return p[i];
    case Shape::Full: return p[i * cols + j];
    }
    return p[0];
}

// Calls f(k, i, j) for every element of an output of shape `out`, k its flat index.
template <class F>
void for_each_element(Shape out, const Dims& d, F f) {
    // The direction that the shape does not vary in gets index 0. Reading an operand with at() at
    // (i, j) is right because combine() made `out` cover its directions.
    switch (out) {
    case Shape::Scalar: f(0, 0, 0); break;
    case Shape::Row:
        for (std::size_t j = 0; j < d.cols; ++j) f(j, 0, j);
        break;
    case Shape::Col:
        for (std::size_t i = 0; i < d.rows; ++i) f(i, i, 0);
        break;
    case Shape::Full:
        for (std::size_t i = 0; i < d.rows; ++i)
            for (std::size_t j = 0; j < d.cols; ++j) f(i * d.cols + j, i, j);
        break;
    }
}

// Element-wise kernels; out may alias either operand at the same index.
template <class F>
inline void kernel(const double* a, bool a_vec, const double* b, bool b_vec, double* out, std::size_t n, F f) {
    // A flag of false means one value at the pointer, used for all n elements.
    if (a_vec && b_vec) {
        for (std::size_t k = 0; k < n; ++k) out[k] = f(a[k], b[k]);
    } else if (a_vec) {
        const double s = *b;
        for (std::size_t k = 0; k < n; ++k) out[k] = f(a[k], s);
    } else if (b_vec) {
        const double s = *a;
        for (std::size_t k = 0; k < n; ++k) out[k] = f(s, b[k]);
    } else {
        const double v = f(*a, *b);
        for (std::size_t k = 0; k < n; ++k) out[k] = v;
    }
}

struct AddF { double operator()(double a, double b) const { return a + b; } };
struct SubF { double operator()(double a, double b) const { return a - b; } };
struct MulF { double operator()(double a, double b) const { return a * b; } };
struct DivF { double operator()(double a, double b) const { return a / b; } };
struct PowF { double operator()(double a, double b) const { return std::pow(a, b); } };
struct BesselF { double operator()(double v, double u) const { return special::bessel_j(v, u); } };
struct LegendreF { double operator()(double n, double u) const { return special::legendre_p(n, u); } };

template <class F>
inline void apply_unary(const double* in, double* out, std::size_t n, F f) {
    for (std::size_t k = 0; k < n; ++k) out[k] = f(in[k]);
}

Complex complex_power(Complex a, Complex b) {
    // Whole real exponents by repeated squaring, so 0**2 is 0 and not NaN from exp(2 log 0).
    if (b.imag() == 0.0 && std::fabs(b.real()) <= 64.0 && b.real() == std::trunc(b.real())) {
        // The bound of 64 keeps the cast in range and the loop within 7 rounds. For exponent 5,
        // result becomes a while base goes to a**2 and then a**4, and the last round makes result
        // a**5. Exponent 0 skips the loop and gives 1.
        long n = static_cast<long>(std::fabs(b.real()));
        Complex result(1.0, 0.0), base = a;
        while (n > 0) {
            if (n & 1) result *= base;
            base *= base;
            n >>= 1;
        }
        // A negative exponent inverts the finished power, so a**-2 is 1/(a*a).
        return b.real() < 0 ? Complex(1.0, 0.0) / result : result;
    }
    return std::pow(a, b);
}

Complex complex_function(Function f, Complex z) {
    switch (f) {
    case Function::Sin: return std::sin(z);
    case Function::Cos: return std::cos(z);
    case Function::Tan: return std::tan(z);
    case Function::Arcsin: return std::asin(z);
    case Function::Arccos: return std::acos(z);
    case Function::Arctan: return std::atan(z);
    case Function::Sinh: return std::sinh(z);
    case Function::Cosh: return std::cosh(z);
    case Function::Tanh: return std::tanh(z);
    case Function::Exp: return std::exp(z);
    case Function::Sqrt: return std::sqrt(z);
    case Function::Log: return std::log(z);
    case Function::Log10: return std::log10(z);
    default: return z;  // the others never return complex values
    }
}

// real() and complex() walk the same tree and hand over to each other where the complex mark
// changes. An RVal passed by value is consumed: its buffer is reused or given back.
class Evaluator {
public:
    Evaluator(Input x, Input y, Dims dims, Workspace& ws) : x_(x), y_(y), d_(dims), ws_(ws) {}

    // Filled by evaluate() in order before the main program runs; a slot program can refer only to
    // slots before its own.
    std::vector<RVal> slots;

    RVal real(const Op& op) {
        if (op.complex) {
            CVal c = complex(op);
            // Only the real part is wanted; the other buffer goes back to the workspace now, since
            // destroying the RVal would free it instead.
            release(c.im);
            return std::move(c.re);
        }
        switch (op.kind) {
        case Op::Kind::Const: return scalar(op.value);
        case Op::Kind::VarX: return borrow(x_);
        case Op::Kind::VarY: return borrow(y_);
        case Op::Kind::Slot: {
            const RVal& s = slots[static_cast<std::size_t>(op.slot)];
            // A borrow and not a move, because several operations may read the same slot; unary()
            // and binary() never write into borrowed data.
            return borrow(Input{s.shape, s.data()});
        }
        case Op::Kind::Negate: {
            RVal a = real(op.args[0]);
            return unary(std::move(a), [](double v) { return -v; });
        }
        case Op::Kind::Sum: {
            RVal acc = real(op.args[0]);
            // Folds from the left, as a - b + c needs, and starts at 1 because the first operand
            // has no flag to apply. Moving acc lets one buffer serve the whole chain when the
            // shapes agree.
            for (std::size_t k = 1; k < op.args.size(); ++k) {
                RVal b = real(op.args[k]);
                acc = op.inverse[k] ? binary(std::move(acc), std::move(b), SubF{})
                                    : binary(std::move(acc), std::move(b), AddF{});
            }
            return acc;
        }
        case Op::Kind::Product: {
            RVal acc = real(op.args[0]);
            // Left to right here too: 6/3*2 is 4, not 1.
            for (std::size_t k = 1; k < op.args.size(); ++k) {
                RVal b = real(op.args[k]);
                acc = op.inverse[k] ? binary(std::move(acc), std::move(b), DivF{})
                                    : binary(std::move(acc), std::move(b), MulF{});
            }
            return acc;
        }
        case Op::Kind::Power: {
            RVal a = real(op.args[0]);
            RVal b = real(op.args[1]);
            // Squares by multiplication instead of std::pow. A Scalar exponent holds no buffer, so
            // nothing needs releasing.
            if (b.shape == Shape::Scalar && b.scalar == 2.0) return unary(std::move(a), [](double v) { return v * v; });
            return binary(std::move(a), std::move(b), PowF{});
        }
        case Op::Kind::Call: return call(op);
        }
        return scalar(0.0);
    }

    CVal complex(const Op& op) {
        if (!op.complex) return CVal{real(op), scalar(0.0)};
        switch (op.kind) {
        case Op::Kind::Negate: {
            CVal a = complex(op.args[0]);
            auto neg = [](double v) { return -v; };
            return CVal{unary(std::move(a.re), neg), unary(std::move(a.im), neg)};
        }
        case Op::Kind::Sum: {
            CVal acc = complex(op.args[0]);
            for (std::size_t k = 1; k < op.args.size(); ++k) {
                CVal b = complex(op.args[k]);
                // The parts are combined separately, so each keeps its own shape.
                if (op.inverse[k]) {
                    acc.re = binary(std::move(acc.re), std::move(b.re), SubF{});
                    acc.im = binary(std::move(acc.im), std::move(b.im), SubF{});
                } else {
                    acc.re = binary(std::move(acc.re), std::move(b.re), AddF{});
                    acc.im = binary(std::move(acc.im), std::move(b.im), AddF{});
                }
            }
            return acc;
        }
        case Op::Kind::Product: {
            CVal acc = complex(op.args[0]);
            for (std::size_t k = 1; k < op.args.size(); ++k) {
                CVal b = complex(op.args[k]);
                // Each resulting part depends on both parts of both operands, so these go through
                // complex_binary element by element.
                acc = op.inverse[k] ? complex_binary(std::move(acc), std::move(b), [](Complex p, Complex q) { return p / q; })
                                    : complex_binary(std::move(acc), std::move(b), [](Complex p, Complex q) { return p * q; });
            }
            return acc;
        }
        case Op::Kind::Power: {
            CVal a = complex(op.args[0]);
            CVal b = complex(op.args[1]);
            return complex_binary(std::move(a), std::move(b), complex_power);
        }
        case Op::Kind::Call:
            if (op.function == Function::SphHarm) return sph_harm(op);
            {
                // One argument is enough: SphHarm has returned, and the functions with two are
                // never marked complex.
                CVal a = complex(op.args[0]);
                const Function f = op.function;
                return complex_unary(std::move(a), [f](Complex z) { return complex_function(f, z); });
            }
        default: break;
        }
        return CVal{scalar(0.0), scalar(0.0)};
    }

    // Hands a buffer back once its value is no longer needed.
    void release(RVal& v) {
        // Does nothing for scalars and borrowed values; clearing the flag makes a second call
        // harmless.
        if (v.is_owned) ws_.give(std::move(v.owned));
        v.is_owned = false;
    }

private:
    static RVal scalar(double v) {
        RVal r;
        r.scalar = v;
        return r;
    }

    static RVal borrow(Input in) {
        RVal r;
        r.shape = in.shape;
        // A Scalar is copied, with 0 in place of missing data; other shapes keep the caller's
        // pointer.
        if (in.shape == Shape::Scalar) r.scalar = in.data ? in.data[0] : 0.0;
        else r.view = in.data;
        return r;
    }

    RVal fresh(Shape s) {
        RVal r;
        r.shape = s;
        // Contents are whatever the buffer held before, so the caller must fill d_.size(s)
        // elements. Scalars need no buffer.
        if (s != Shape::Scalar) {
            r.owned = ws_.take(d_.size(s));
            r.is_owned = true;
        }
        return r;
    }

    double* out_ptr(RVal& r) { return r.shape == Shape::Scalar ? &r.scalar : r.owned.data(); }

    template <class F>
    RVal unary(RVal a, F f) {
        if (a.shape == Shape::Scalar) {
            a.scalar = f(a.scalar);
            return a;
        }
        // Overwrites an owned buffer in place; borrowed data need a fresh one. The move empties
        // only the vector, so a.is_owned on the next line still tells which case it was.
        RVal out = a.is_owned ? std::move(a) : fresh(a.shape);
        apply_unary(a.is_owned ? out.owned.data() : a.data(), out.owned.data(), d_.size(out.shape), f);
        return out;
    }

    // Unary operation through an array kernel (fast sine, cosine and square root).
    template <class Kernel, class Scalar>
    RVal unary_kernel(RVal a, Kernel k, Scalar s) {
        if (a.shape == Shape::Scalar) {
            a.scalar = s(a.scalar);
            return a;
        }
        RVal out = a.is_owned ? std::move(a) : fresh(a.shape);
        // k is called with equal input and output pointers when `a` was owned, so a kernel used
        // here must work in place.
        k(a.is_owned ? out.owned.data() : a.data(), out.owned.data(), d_.size(out.shape));
        return out;
    }

    template <class F>
    RVal binary(RVal a, RVal b, F f) {
        const Shape s = combine(a.shape, b.shape);
        if (s == Shape::Scalar) {
            a.scalar = f(a.scalar, b.scalar);
            return a;
        }
        RVal out;
        // Fetched before either operand is moved; a moved buffer keeps its address, so pa or pb
        // may then equal po.
        const double* pa = a.data();
        const double* pb = b.data();
        // Only a buffer of the result's shape is reused, as a Row is too short for a Full result.
        // The emptied operand keeps is_owned, and release() below then passes a vector without
        // storage, which give() ignores.
        if (a.is_owned && a.shape == s) out = std::move(a);
        else if (b.is_owned && b.shape == s) out = std::move(b);
        else out = fresh(s);
        double* po = out.owned.data();
        const auto flat = [](Shape x) { return x == Shape::Scalar || x == Shape::Full; };
        // Here each operand matches the output element for element or is a Scalar, so one pass
        // over the buffer does it.
        if (s != Shape::Full || (flat(a.shape) && flat(b.shape))) {
            kernel(pa, a.shape != Shape::Scalar, pb, b.shape != Shape::Scalar, po, d_.size(s), f);
        } else {
            // Row by row; a row operand is a vector in every row, a column one a scalar per row.
            const std::size_t c = d_.cols;
            // For x a Row and y a Col with 3 columns, row 1 reads x[0..2] and the single y[1], and
            // writes po[3..5].
            const auto row = [c](Shape sh, const double* p, std::size_t i) {
                switch (sh) {
                case Shape::Full: return p + i * c;
                case Shape::Col: return p + i;
                default: return p;
                }
            };
            const bool av = a.shape == Shape::Full || a.shape == Shape::Row;
            const bool bv = b.shape == Shape::Full || b.shape == Shape::Row;
            const Shape sa = a.shape, sb = b.shape;
            for (std::size_t i = 0; i < d_.rows; ++i) kernel(row(sa, pa, i), av, row(sb, pb, i), bv, po + i * c, c, f);
        }
        // Whichever operand was not reused gives its buffer back.
        release(a);
        release(b);
        return out;
    }

    RVal call(const Op& op) {
        switch (op.function) {
        case Function::Sin: return unary_kernel(real(op.args[0]), fast_math::sin, [](double v) { return std::sin(v); });
        case Function::Cos: return unary_kernel(real(op.args[0]), fast_math::cos, [](double v) { return std::cos(v); });
        case Function::Sqrt: return unary_kernel(real(op.args[0]), fast_math::sqrt, [](double v) { return std::sqrt(v); });
        case Function::Tan: return unary(real(op.args[0]), [](double v) { return std::tan(v); });
        case Function::Arcsin: return unary(real(op.args[0]), [](double v) { return std::asin(v); });
        case Function::Arccos: return unary(real(op.args[0]), [](double v) { return std::acos(v); });
        case Function::Arctan: return unary(real(op.args[0]), [](double v) { return std::atan(v); });
        case Function::Sinh: return unary(real(op.args[0]), [](double v) { return std::sinh(v); });
        case Function::Cosh: return unary(real(op.args[0]), [](double v) { return std::cosh(v); });
        case Function::Tanh: return unary(real(op.args[0]), [](double v) { return std::tanh(v); });
        case Function::Exp: return unary(real(op.args[0]), [](double v) { return std::exp(v); });
        case Function::Log: return unary(real(op.args[0]), [](double v) { return std::log(v); });
        case Function::Log10: return unary(real(op.args[0]), [](double v) { return std::log10(v); });
        case Function::Abs:
            // The Abs operation itself is not marked complex, so the argument's mark has to be
            // tested.
            if (op.args[0].complex) return modulus(complex(op.args[0]));
            return unary(real(op.args[0]), [](double v) { return std::fabs(v); });
        case Function::Legendre: {
            RVal n = real(op.args[0]);
            RVal u = real(op.args[1]);
            return binary(std::move(n), std::move(u), LegendreF{});
        }
        case Function::Bessel: {
            RVal v = real(op.args[0]);
            RVal u = real(op.args[1]);
            return binary(std::move(v), std::move(u), BesselF{});
        }
        case Function::SphHarm: break;  // complex; handled there
        }
        return scalar(0.0);
    }

    RVal modulus(CVal z) {
        const Shape s = combine(z.re.shape, z.im.shape);
        RVal out = fresh(s);
        double* po = out_ptr(out);
        const double* pr = z.re.data();
        const double* pi = z.im.data();
        const std::size_t c = d_.cols;
        for_each_element(s, d_, [&](std::size_t k, std::size_t i, std::size_t j) {
            // std::hypot avoids the overflow that squaring large parts could cause.
            po[k] = std::hypot(at(z.re, pr, i, j, c), at(z.im, pi, i, j, c));
        });
        release(z.re);
        release(z.im);
        return out;
    }

    template <class F>
    CVal complex_unary(CVal a, F f) {
        const Shape s = combine(a.re.shape, a.im.shape);
        // Both parts are needed for each element and may have different shapes, so the outputs get
        // buffers of their own; those of `a` go back after the loop.
        CVal out{fresh(s), fresh(s)};
        double* pr = out_ptr(out.re);
        double* pi = out_ptr(out.im);
        const double* ar = a.re.data();
        const double* ai = a.im.data();
        const std::size_t c = d_.cols;
        for_each_element(s, d_, [&](std::size_t k, std::size_t i, std::size_t j) {
            const Complex z = f(Complex(at(a.re, ar, i, j, c), at(a.im, ai, i, j, c)));
            pr[k] = z.real();
            pi[k] = z.imag();
        });
        release(a.re);
        release(a.im);
        return out;
    }

    template <class F>
    CVal complex_binary(CVal a, CVal b, F f) {
        const Shape s = combine(combine(a.re.shape, a.im.shape), combine(b.re.shape, b.im.shape));
        CVal out{fresh(s), fresh(s)};
        double* pr = out_ptr(out.re);
        double* pi = out_ptr(out.im);
        const double *ar = a.re.data(), *ai = a.im.data(), *br = b.re.data(), *bi = b.im.data();
        const std::size_t c = d_.cols;
        for_each_element(s, d_, [&](std::size_t k, std::size_t i, std::size_t j) {
            const Complex z = f(Complex(at(a.re, ar, i, j, c), at(a.im, ai, i, j, c)),
                                Complex(at(b.re, br, i, j, c), at(b.im, bi, i, j, c)));
            pr[k] = z.real();
            pi[k] = z.imag();
        });
        release(a.re);
        release(a.im);
        release(b.re);
        release(b.im);
        return out;
    }

    CVal sph_harm(const Op& op) {
        // Orders and angles are real: a complex argument contributes its real part.
        RVal m = real(op.args[0]);
        RVal n = real(op.args[1]);
        RVal theta = real(op.args[2]);
        RVal phi = real(op.args[3]);
        // Constant orders are Scalars and do not widen the result; one angle along the row and the
        // other along the column give Full.
        const Shape s = combine(combine(m.shape, n.shape), combine(theta.shape, phi.shape));
        CVal out{fresh(s), fresh(s)};
        double* pr = out_ptr(out.re);
        double* pi = out_ptr(out.im);
        const double *pm = m.data(), *pn = n.data(), *pt = theta.data(), *pp = phi.data();
        const std::size_t c = d_.cols;
        for_each_element(s, d_, [&](std::size_t k, std::size_t i, std::size_t j) {
            const Complex z = special::sph_harm(at(m, pm, i, j, c), at(n, pn, i, j, c), at(theta, pt, i, j, c),
                                                at(phi, pp, i, j, c));
            pr[k] = z.real();
            pi[k] = z.imag();
        });
        release(m);
        release(n);
        release(theta);
        release(phi);
        return out;
    }

    // Borrowed grid data: a Row must hold d_.cols values, a Col d_.rows and a Full rows * cols.
    Input x_, y_;
    Dims d_;
    Workspace& ws_;
};

}  // namespace

std::vector<double> evaluate(const Program& main, std::span<const Program* const> slots, Input x, Input y,
                             std::size_t rows, std::size_t cols, Workspace& workspace) {
    const Dims d{rows, cols};
    Evaluator ev(x, y, d, workspace);
    ev.slots.reserve(slots.size());
    for (const Program* p : slots) ev.slots.push_back(ev.real(p->root()));  // once per evaluation
    RVal r = ev.real(main.root());

    const std::size_t total = rows * cols;
    std::vector<double> out;
    // The buffer can be given away only when its size is exactly total, because the returned
    // vector's size is the element count and pooled buffers may be longer. A Row qualifies too
    // when rows is 1.
    if (r.is_owned && d.size(r.shape) == total && r.owned.size() == total) {
        out = std::move(r.owned);
        // Stops release(r) below from handing the moved buffer back.
        r.is_owned = false;
    } else {
        // A value that does not vary along a direction (or at all) fills the whole domain.
        const double* p = r.data();
        switch (r.shape) {
        case Shape::Scalar: out.assign(total, p[0]); break;
        case Shape::Full: out.assign(p, p + total); break;
        case Shape::Row:
            out.reserve(total);
            for (std::size_t i = 0; i < rows; ++i) out.insert(out.end(), p, p + cols);
            break;
        // With 3 columns, a Col of {1, 2} becomes 1 1 1 2 2 2.
        case Shape::Col:
            out.reserve(total);
            for (std::size_t i = 0; i < rows; ++i) out.insert(out.end(), cols, p[i]);
            break;
        }
    }
    // The slots are released only after the copy into `out`, since r may be a view into one of
    // them.
    ev.release(r);
    for (RVal& s : ev.slots) ev.release(s);
    return out;
}

}  // namespace kovra::expr
