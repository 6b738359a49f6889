// The expression language: grammar, name resolution, vectorised evaluation and faults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "param_names.h"
#include "core/error.h"
#include "core/expression/parser_engine.h"
#include "core/expression/unicode_letters.h"

using namespace kovra;

namespace {

// NaN compares unequal to everything, itself included, so a case that expects this value is
// checked with isnan and not by comparison.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// Value of the expression at the single sample x (1D evaluation).
double value_at(const std::string& expression, double x, const std::string& block = "") {
    ParserEngine p;
    // The default block is empty and defines no parameters, so such an expression sees just x and
    // the built-in names.
    const ParameterSet params = p.parse_parameters(block);
    // One sample goes in as a one-element array, and the result has the length of its input, so
    // index 0 is the whole answer.
    return p.safe_evaluate_1d(p.build_1d_function(expression, params), Array{x})[0];
}

// The message of the error the 1D evaluation raises (empty when it does not fail).
std::string fault_of(const std::string& expression, const std::string& block = "") {
    ParserEngine p;
    try {
        // Parsing the block, building and evaluating all sit inside the try, but an expression's
        // fault comes out at evaluation, because building does not throw. The two samples make
        // this the array path and not a single-value one.
        p.safe_evaluate_1d(p.build_1d_function(expression, p.parse_parameters(block)), Array{1.0, 2.0});
    } catch (const Error& e) {
        return e.what();
    }
    // An expression that wrongly evaluates gives an empty string here, which cannot equal an
    // expected message, so the calling test still fails.
    return {};
}

// Rows follow ys and columns follow xs, so each row is a copy of xs: xs {0, 1, 2} with ys {5, 6}
// gives a 2 by 3 grid holding 0, 1, 2, 0, 1, 2.
Grid mesh_x(const Array& xs, const Array& ys) {
    Grid g(ys.size(), xs.size());
    for (std::size_t i = 0; i < ys.size(); ++i)
        for (std::size_t j = 0; j < xs.size(); ++j) g(i, j) = xs[j];
    return g;
}

// The companion of mesh_x with the same shape, which 2D evaluation requires of its two grids. Each
// row repeats one y: ys {5, 6} over three columns gives 5, 5, 5, 6, 6, 6.
Grid mesh_y(const Array& xs, const Array& ys) {
    Grid g(ys.size(), xs.size());
    for (std::size_t i = 0; i < ys.size(); ++i)
        for (std::size_t j = 0; j < xs.size(); ++j) g(i, j) = ys[i];
    return g;
}

// One row of the value table. An x of 0 is often just a filler for expressions without a variable,
// and an expected NaN asks for a NaN result.
struct ValueCase {
    const char* expression;
    double x;
    double expected;
};

class GrammarValues : public ::testing::TestWithParam<ValueCase> {};

// Runs once per table row, through the same parse, build and evaluate path that value_at uses.
TEST_P(GrammarValues, EvaluatesAsTheGrammarSays) {
    const ValueCase& c = GetParam();
    const double v = value_at(c.expression, c.x);
    // EXPECT_DOUBLE_EQ fails on NaN even when both sides are NaN, so that case needs its own
    // branch. Infinities of equal sign do compare equal and go through the ordinary one.
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(v)) << v;
    else EXPECT_DOUBLE_EQ(v, c.expected);
}

// Power groups to the right, so 2**3**2 is 2**9 = 512, and binds tighter than a minus on its left,
// so -x**2 at 3 is -9. A degree is cut to a whole number: legendre(2.9, 0.5) is P_2(0.5) =
// (3*0.25-1)/2 = -0.125. Spherical harmonics stay complex until the end: at theta = pi/2 the value
// is purely imaginary, so its square is the negative real -3/(8 pi). Taking the real part before
// squaring would give about 0.
INSTANTIATE_TEST_SUITE_P(
    Table, GrammarValues,
    ::testing::Values(
        // precedence and associativity
        ValueCase{"1+2*3", 0, 7}, ValueCase{"(1+2)*3", 0, 9}, ValueCase{"10-4-3", 0, 3},
        ValueCase{"2/4/2", 0, 0.25}, ValueCase{"2*3/4*5", 0, 7.5}, ValueCase{"2**3**2", 0, 512},
        ValueCase{"(2**3)**2", 0, 64}, ValueCase{"2*3**2", 0, 18}, ValueCase{"1/2", 0, 0.5},
        // unary minus against power
        ValueCase{"-x**2", 3, -9}, ValueCase{"(-x)**2", 3, 9}, ValueCase{"2**-1", 0, 0.5},
        ValueCase{"2**-x", 2, 0.25}, ValueCase{"-2**-2", 0, -0.25}, ValueCase{"--x", 4, 4},
        ValueCase{"+-+x", 4, -4}, ValueCase{"2--3", 0, 5}, ValueCase{"2*-3", 0, -6},
        ValueCase{"-x*2", 3, -6}, ValueCase{"2**2**-1", 0, std::sqrt(2.0)},
        // number forms
        ValueCase{"2", 0, 2}, ValueCase{"2.5", 0, 2.5}, ValueCase{".5", 0, 0.5}, ValueCase{"5.", 0, 5},
        ValueCase{"1e-3", 0, 1e-3}, ValueCase{"2.5E+4", 0, 2.5e4}, ValueCase{"5.e2", 0, 500},
        ValueCase{"007", 0, 7}, ValueCase{"1e999", 0, INF}, ValueCase{"1e-999", 0, 0},
        // blanks and tabs
        ValueCase{" 1 +\t2 ", 0, 3}, ValueCase{"sin ( x )", 0, 0},
        // functions and constants
        ValueCase{"sin(pi/2)", 0, 1}, ValueCase{"cos(0)", 0, 1}, ValueCase{"tan(0)", 0, 0},
        ValueCase{"arcsin(1)", 0, M_PI / 2}, ValueCase{"arccos(1)", 0, 0}, ValueCase{"arctan(1)", 0, M_PI / 4},
        ValueCase{"sinh(0)+cosh(0)+tanh(0)", 0, 1}, ValueCase{"exp(1)", 0, M_E}, ValueCase{"e", 0, M_E},
        ValueCase{"log(e)", 0, 1}, ValueCase{"log10(1000)", 0, 3}, ValueCase{"abs(-3)", 0, 3},
        ValueCase{"sqrt(16)", 0, 4}, ValueCase{"legendre(2, x)", 2, 5.5}, ValueCase{"legendre(2.9, 0.5)", 0, -0.125},
        ValueCase{"bessel(0.5, pi/2)", 0, std::sqrt(2 / (M_PI * M_PI / 2))}, ValueCase{"c_light", 0, 299792458},
        ValueCase{"hbar", 0, 1.054571817e-34}, ValueCase{"h_planck", 0, 6.62607015e-34},
        ValueCase{"eps_0", 0, 8.8541878128e-12}, ValueCase{"mu_0", 0, 1.25663706212e-06},
        ValueCase{"e_charge", 0, 1.602176634e-19}, ValueCase{"m_e", 0, 9.1093837015e-31},
        // spherical harmonic: real part of Y_1^1(theta, phi) = -sqrt(3/(8 pi)) sin(phi) e^{i theta}
        ValueCase{"sph_harm(1, 1, 0.3, 0.7)", 0, -std::sqrt(3 / (8 * M_PI)) * std::sin(0.7) * std::cos(0.3)},
        ValueCase{"abs(sph_harm(1, 1, x, 0.7))", 0.3, std::sqrt(3 / (8 * M_PI)) * std::sin(0.7)},
        ValueCase{"sph_harm(1, 1, 0.3, 0.7)*2 - 1", 0, -2 * std::sqrt(3 / (8 * M_PI)) * std::sin(0.7) * std::cos(0.3) - 1},
        ValueCase{"sph_harm(1, 1, pi/2, pi/2)**2", 0, -3 / (8 * M_PI)},
        ValueCase{"sph_harm(2, 1, 0, 1)", 0, NaN},
        ValueCase{"sph_harm(90, 90, x, 1.5707963267948966)", 0, 0.9248784664078835},
        ValueCase{"sph_harm(88, 88, x, 1.5707963267948966)", 0, 0.91974009367087258},
        // domains: NaN and infinities, never faults
        ValueCase{"sqrt(x)", -1, NaN}, ValueCase{"log(x)", -1, NaN}, ValueCase{"log(0)", 0, -INF},
        ValueCase{"1/x", 0, INF}, ValueCase{"-1/x", 0, -INF}, ValueCase{"0/0", 0, NaN},
        ValueCase{"exp(1000)", 0, INF}, ValueCase{"arcsin(2)", 0, NaN}, ValueCase{"x**0.5", -4, NaN},
        ValueCase{"bessel(0.5, -1)", 0, NaN}, ValueCase{"10**400", 0, INF}),
    [](const ::testing::TestParamInfo<GrammarValues::ParamType>& info) {
        // GoogleTest needs unique test names made of letters, digits and underscores. Raw
        // expressions do not qualify, so the index is passed along with the text.
        return kovra::testing_names::readable(info.param.expression, info.index);
    });

// Names in the block and in the expression must be read by the same letter rules, otherwise a
// parameter could be defined and then not found.
TEST(ParserGrammar, NamesWithAccentsAndGreekLetters) {
    EXPECT_DOUBLE_EQ(value_at("α*2", 0, "α=1.5"), 3.0);
    EXPECT_DOUBLE_EQ(value_at("ração+Ωmega_2", 0, "ração=1\nΩmega_2=2"), 3.0);
    EXPECT_DOUBLE_EQ(value_at("_k1", 0, "_k1=4"), 4.0);
    // e followed by a combining acute accent is one name, not the constant e
    EXPECT_DOUBLE_EQ(value_at("e\xCC\x81", 0, "e\xCC\x81=7"), 7.0);
}

// Starting and continuing a name are separate questions: digits and combining marks may continue
// one but not start it, while a letter such as ç may do both. Symbols and the no-break space do
// neither.
TEST(ParserGrammar, LetterClassesOfTheNameTable) {
    for (char32_t c : {U'a', U'Z', U'_', U'ç', U'Ã', U'Ω', U'λ', U'Ж', U'中', U'ª', U'Ⅻ'}) EXPECT_TRUE(is_name_start(c)) << int(c);
    for (char32_t c : {U'1', U'٣', U'\u0301', U'€', U'+', U' ', U'·', U'\u00A0'}) EXPECT_FALSE(is_name_start(c)) << int(c);
    for (char32_t c : {U'1', U'٣', U'\u0301', U'ç'}) EXPECT_TRUE(is_name_continue(c)) << int(c);
    for (char32_t c : {U'€', U'-', U'\u00A0'}) EXPECT_FALSE(is_name_continue(c)) << int(c);
    // Overlong and surrogate encodings are refused.
    for (std::string bad : {std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("\xE2\x82")}) {
        std::size_t pos = 0;
        // The third string is a three-byte sequence cut short after two bytes. On refusal there is
        // no value and pos stays at the first bad byte, so a caller must not expect it to have
        // advanced.
        EXPECT_FALSE(decode_utf8(bad, pos).has_value());
        EXPECT_EQ(pos, 0u);
    }
}

// The variable is the lower-case x and functions are spelt in lower case, so a change of case
// gives an unknown name, reported with the user's own spelling.
TEST(ParserGrammar, NamesAreCaseSensitive) {
    EXPECT_EQ(fault_of("X"), "Erro no cálculo 1D: nome desconhecido 'X'");
    EXPECT_EQ(fault_of("Sin(x)"), "Erro no cálculo 1D: função desconhecida 'Sin'");
}

struct FaultCase {
    const char* expression;
    const char* message;  // after "Erro no cálculo 1D: "
};

class GrammarFaults : public ::testing::TestWithParam<FaultCase> {};

// The whole message is compared, positions and quoted text included, so rewording an error means
// changing this table too.
TEST_P(GrammarFaults, ReportsAFaultAUserUnderstands) {
    EXPECT_EQ(fault_of(GetParam().expression), std::string("Erro no cálculo 1D: ") + GetParam().message);
}

// Positions start at 1 and count characters, not bytes: "ração*" has six characters in eight
// bytes, and the missing operand is reported at 7. Tokens are taken as long as possible, so x***2
// reads as x, ** and a stray * at 4, and 1.2.3 as 1.2 followed by .3 at 4. Syntax faults win over
// unknown names: __import__('os') reports the quote at 12, not the function.
INSTANTIATE_TEST_SUITE_P(
    Table, GrammarFaults,
    ::testing::Values(
        FaultCase{"z", "nome desconhecido 'z'"}, FaultCase{"x*y", "nome desconhecido 'y'"},
        FaultCase{"foo(x)", "função desconhecida 'foo'"}, FaultCase{"bessel(x)", "'bessel' recebe 2 argumentos"},
        FaultCase{"sin(x, 1)", "'sin' recebe 1 argumento"}, FaultCase{"sph_harm(1, 2, x)", "'sph_harm' recebe 4 argumentos"},
        FaultCase{"sin()", "'sin' recebe 1 argumento"}, FaultCase{"sin", "'sin' é uma função e precisa de argumentos entre parênteses"},
        FaultCase{"x(2)", "'x' não é uma função"}, FaultCase{"pi(2)", "'pi' não é uma função"},
        FaultCase{"", "expressão vazia"}, FaultCase{"   ", "expressão vazia"},
        FaultCase{"1+", "erro de sintaxe na posição 3: expressão incompleta"},
        FaultCase{"2x", "erro de sintaxe na posição 2: 'x' inesperado"},
        FaultCase{"x^2", "erro de sintaxe na posição 2: caractere inesperado '^'"},
        FaultCase{"(x+1", "erro de sintaxe na posição 5: falta fechar o parêntese aberto na posição 1"},
        FaultCase{"x+1)", "erro de sintaxe na posição 4: ')' inesperado"},
        FaultCase{"x***2", "erro de sintaxe na posição 4: '*' inesperado"},
        FaultCase{"1e", "erro de sintaxe na posição 1: número mal formado '1e'"},
        FaultCase{"1.2.3", "erro de sintaxe na posição 4: '.3' inesperado"},
        FaultCase{"ração*", "erro de sintaxe na posição 7: expressão incompleta"},
        FaultCase{"x = 2", "erro de sintaxe na posição 3: caractere inesperado '='"},
        FaultCase{"x,2", "erro de sintaxe na posição 2: ',' inesperada"},
        FaultCase{"a\xFF", "erro de sintaxe na posição 2: texto UTF-8 inválido"},
        FaultCase{"__import__('os')", "erro de sintaxe na posição 12: caractere inesperado '''"},
        FaultCase{"x if 1 else 2", "erro de sintaxe na posição 3: 'if' inesperado"},
        FaultCase{"1j", "erro de sintaxe na posição 2: 'j' inesperado"}),
    [](const ::testing::TestParamInfo<GrammarFaults::ParamType>& info) {
        return kovra::testing_names::readable(info.param.expression, info.index);
    });

// Parentheses, leading signs, chained powers and nested calls each deepen an expression in a
// different way, so each needs to reach the limit and raise an Error instead of exhausting the
// stack.
TEST(ParserGrammar, NestingIsBoundedWithAClearError) {
    const std::string deep = std::string(5000, '(') + "x" + std::string(5000, ')');
    EXPECT_NE(fault_of(deep).find("expressão aninhada demais"), std::string::npos);
    EXPECT_NE(fault_of(std::string(100000, '-') + "x").find("expressão aninhada demais"), std::string::npos);
    // Because power groups to the right, every added **x sits inside the right operand of the one
    // before, so 5000 of them are 5000 levels deep even without parentheses.
    std::string powers = "x";
    for (int i = 0; i < 5000; ++i) powers += "**x";
    EXPECT_NE(fault_of(powers).find("expressão aninhada demais"), std::string::npos);
    std::string calls;
    for (int i = 0; i < 5000; ++i) calls += "sin(";
    EXPECT_NE(fault_of(calls + "x" + std::string(5000, ')')).find("expressão aninhada demais"), std::string::npos);
    // Up to the limit it evaluates.
    EXPECT_DOUBLE_EQ(value_at(std::string(150, '(') + "x" + std::string(150, ')'), 2.0), 2.0);
    // The number of signs is even, so they cancel in pairs and x comes back unchanged. An odd
    // count would give -2.
    EXPECT_DOUBLE_EQ(value_at(std::string(150, '-') + "x", 2.0), 2.0);
}

// Operators that group to the left can be handled one after another, so their length must not
// count against the nesting limit. Counting each + as a level would reject the 10000-term sum.
TEST(ParserGrammar, LongLeftAssociativeChainsAreNotNesting) {
    std::string sum = "x";
    for (int i = 0; i < 10000; ++i) sum += "+1";
    EXPECT_DOUBLE_EQ(value_at(sum, 0.5), 10000.5);
    std::string mixed = "1";
    // Even steps divide and odd steps multiply, giving 10000 pairs that each undo themselves: 1/3
    // and then *3 returns to 1. Grouping to the right would give another value.
    for (int i = 0; i < 20000; ++i) mixed += (i % 2 ? "*x" : "/x");
    EXPECT_DOUBLE_EQ(value_at(mixed, 3.0), 1.0);
    std::string differences = "0";
    // Subtracting 1 ten thousand times from 0 gives -10000 only if the chain runs from left to
    // right.
    for (int i = 0; i < 10000; ++i) differences += "-x";
    EXPECT_DOUBLE_EQ(value_at(differences, 1.0), -10000.0);
}

// Each sample stands alone: the negative ones give NaN from sqrt without spoiling their
// neighbours, and 4 gives 2 + 16 = 18.
TEST(ParserEvaluation, OneVariableIsVectorisedOverTheSamples) {
    ParserEngine p;
    const Array x{-2.0, -1.0, 0.0, 1.0, 4.0};
    const Array y = p.safe_evaluate_1d(p.build_1d_function("sqrt(x)+x**2", {}), x);
    ASSERT_EQ(y.size(), x.size());
    EXPECT_TRUE(std::isnan(y[0]));
    EXPECT_TRUE(std::isnan(y[1]));
    EXPECT_DOUBLE_EQ(y[2], 0.0);
    EXPECT_DOUBLE_EQ(y[3], 2.0);
    EXPECT_DOUBLE_EQ(y[4], 18.0);
    // No samples is valid input and gives an empty result, not a fault.
    EXPECT_TRUE(p.safe_evaluate_1d(p.build_1d_function("x", {}), Array{}).empty());
}

// One built function is reused while the sample count grows, shrinks and reaches zero, so nothing
// kept from an earlier call may affect the length or the values of a later one.
TEST(ParserEvaluation, AFunctionCanBeCalledRepeatedlyWithDifferentSizes) {
    ParserEngine p;
    const Function1D f = p.build_1d_function("sin(x)*cos(x)+1", {});
    for (std::size_t n : {1000u, 3u, 5000u, 0u, 7u}) {
        Array x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = 0.01 * static_cast<double>(i);
        const Array y = f(x);
        ASSERT_EQ(y.size(), n);
        // ASSERT stops at the first wrong sample, where EXPECT could print thousands of failures.
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], std::sin(x[i]) * std::cos(x[i]) + 1, 1e-15);
    }
}

// An expression that does not vary still has to give one value per sample or grid point, since
// callers rely on the result having the shape of the input.
TEST(ParserEvaluation, ConstantsFillEverySampleAndGridPoint) {
    ParserEngine p;
    EXPECT_EQ(p.safe_evaluate_1d(p.build_1d_function("2", {}), Array{1, 2, 3}), (Array{2, 2, 2}));
    EXPECT_EQ(p.safe_evaluate_1d(p.build_1d_function("0*x+1", {}), Array{1, 2}), (Array{1, 1}));
    const Array xs{0, 1, 2}, ys{5, 6};
    const Grid g = p.safe_evaluate_2d(p.build_2d_function("1", {}), mesh_x(xs, ys), mesh_y(xs, ys));
    EXPECT_EQ(g.rows, 2u);
    EXPECT_EQ(g.cols, 3u);
    EXPECT_EQ(g.data, (Array(6, 1.0)));
    // x alone and y alone are spread over the whole grid.
    EXPECT_EQ(p.safe_evaluate_2d(p.build_2d_function("x", {}), mesh_x(xs, ys), mesh_y(xs, ys)).data,
              (Array{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(p.safe_evaluate_2d(p.build_2d_function("y", {}), mesh_x(xs, ys), mesh_y(xs, ys)).data,
              (Array{5, 5, 5, 6, 6, 6}));
}

// The regular mesh lets an evaluator compute by row or column and spread the result. The shuffled
// copy rules that out, and both ways must agree point by point.
TEST(ParserEvaluation, TwoVariablesGiveTheSameResultOnAnyGrid) {
    ParserEngine p;
    const Array xs{-1.5, 0.0, 0.5, 2.0}, ys{-3.0, 1.0, 2.5};
    const Grid mx = mesh_x(xs, ys), my = mesh_y(xs, ys);
    // The same points in an irregular layout, so no row or column can be broadcast.
    Grid sx = mx, sy = my;
    // Entries 0 and 11 are swapped in both grids, so the (x, y) pairs stay together and just their
    // places change. The expected result is therefore the first one with the same two entries
    // swapped.
    std::swap(sx.data[0], sx.data[11]);
    std::swap(sy.data[0], sy.data[11]);
    const char* expressions[] = {"sin(sqrt(x**2+y**2))", "x*y - y/x + 2", "x**y", "bessel(1, x*y)",
                                 "legendre(2, x) + y", "abs(sph_harm(1, 2, x, y))", "y - x", "exp(-x**2)*cos(y)"};
    for (const char* e : expressions) {
        SCOPED_TRACE(e);
        const Function2D f = p.build_2d_function(e, {});
        const Grid a = p.safe_evaluate_2d(f, mx, my);
        const Grid b = p.safe_evaluate_2d(f, sx, sy);
        ASSERT_EQ(a.data.size(), 12u);
        std::vector<double> expected = a.data;
        std::swap(expected[0], expected[11]);
        for (std::size_t k = 0; k < 12; ++k) {
            // Some points have no real value, such as x**y at x = -1.5 and y = 2.5, and these must
            // be NaN in both layouts.
            if (std::isnan(expected[k])) EXPECT_TRUE(std::isnan(b.data[k]));
            else EXPECT_DOUBLE_EQ(b.data[k], expected[k]) << k;
        }
    }
    // Row 2 is y = 2.5 and column 3 is x = 2.0, so the value is 2.0*10 + 2.5 = 22.5. Swapped
    // indices or axes would show here.
    EXPECT_DOUBLE_EQ(p.safe_evaluate_2d(p.build_2d_function("x*10+y", {}), mx, my)(2, 3), 22.5);
    // Deferred parameters over both layouts.
    const ParameterSet params = p.parse_parameters("k=2\nr=sqrt(x**2+y**2)*k");
    const Function2D f = p.build_2d_function("r*y + r", params);
    const Grid a = p.safe_evaluate_2d(f, mx, my);
    const Grid b = p.safe_evaluate_2d(f, sx, sy);
    for (std::size_t k = 0; k < 12; ++k) {
        // The expected value is worked out directly from the coordinates, so an error shared by
        // both layouts is caught as well.
        const double r = 2 * std::sqrt(mx.data[k] * mx.data[k] + my.data[k] * my.data[k]);
        EXPECT_DOUBLE_EQ(a.data[k], r * my.data[k] + r);
        const double rs = 2 * std::sqrt(sx.data[k] * sx.data[k] + sy.data[k] * sy.data[k]);
        EXPECT_DOUBLE_EQ(b.data[k], rs * sy.data[k] + rs);
    }
}

TEST(ParserEvaluation, TwoDimensionalFaults) {
    ParserEngine p;
    const Grid g(2, 2, 1.0);
    try {
        p.safe_evaluate_2d(p.build_2d_function("x*z", {}), g, g);
        // Reached only when nothing was thrown. Without it, a call that wrongly succeeds would
        // skip the message check and pass.
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Erro no cálculo 2D: nome desconhecido 'z'");
    }
    try {
        // The expression uses only x, yet the shapes of both grids are still compared, 2 by 2
        // against 3 by 2.
        p.safe_evaluate_2d(p.build_2d_function("x", {}), g, Grid(3, 2));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Erro no cálculo 2D: as grades de x e y têm tamanhos diferentes");
    }
    EXPECT_TRUE(p.safe_evaluate_2d(p.build_2d_function("x*y+1", {}), Grid(0, 0), Grid(0, 0)).data.empty());
    // A grid with no columns holds no data but keeps its row count, so the shape survives even
    // when there is nothing to evaluate.
    EXPECT_EQ(p.safe_evaluate_2d(p.build_2d_function("x*y+1", {}), Grid(3, 0), Grid(3, 0)).rows, 3u);
    try {
        // A default-constructed function has no expression behind it, and calling it gives the
        // ordinary empty-expression Error.
        p.safe_evaluate_2d(Function2D{}, g, g);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Erro no cálculo 2D: expressão vazia");
    }
}

// Faults are held back until the function is called, so building needs no error handling but every
// evaluation does.
TEST(ParserEvaluation, BuildingNeverFails) {
    ParserEngine p;
    EXPECT_NO_THROW(p.build_1d_function("((((", {}));
    EXPECT_NO_THROW(p.build_2d_function("nope(1)", {}));
    const Function1D f = p.build_1d_function("q", {});
    EXPECT_THROW(f(Array{1.0}), Error);
    EXPECT_THROW(f(Array{1.0}), Error);  // the same fault at every call
}

TEST(ParserEvaluation, FunctionTableIsFixed) {
    std::vector<std::string> names;
    for (const auto& f : ParserEngine::safe_dict_functions()) names.push_back(std::string(f.name) + "/" + std::to_string(f.arity));
    // Order and argument counts are compared as well as names, so adding, removing or moving a
    // function means editing this list.
    EXPECT_EQ(names, (std::vector<std::string>{"sin/1", "cos/1", "tan/1", "arcsin/1", "arccos/1", "arctan/1", "sinh/1",
                                               "cosh/1", "tanh/1", "exp/1", "sqrt/1", "log/1", "log10/1", "abs/1",
                                               "legendre/2", "bessel/2", "sph_harm/4"}));
    EXPECT_EQ(ParserEngine::safe_dict_constants().size(), 9u);
}

TEST(ParserEvaluation, BesselOfWholeOrderDrawsTheWholeCurve) {
    ParserEngine p;
    Array x(201);
    // Multiplying a whole number by 0.1 makes x[i] and x[200 - i] exact negatives of each other.
    // Adding up steps from -10 would leave rounding differences and break the exact comparisons
    // below.
    for (int i = 0; i <= 200; ++i) x[i] = 0.1 * (i - 100);  // exactly symmetric
    const Array j0 = p.safe_evaluate_1d(p.build_1d_function("bessel(0, x)", {}), x);
    const Array j1 = p.safe_evaluate_1d(p.build_1d_function("bessel(1, x)", {}), x);
    for (int i = 0; i <= 200; ++i) {
        // Half of the samples are negative, where a fractional order gives NaN. Whole orders must
        // stay finite across the range.
        ASSERT_TRUE(std::isfinite(j0[i]));
        EXPECT_DOUBLE_EQ(j0[i], j0[200 - i]);   // even
        // At the middle sample, i = 100, the value is compared with its own negative, which holds
        // only for zero, so J_1(0) = 0 is checked too.
        EXPECT_DOUBLE_EQ(j1[i], -j1[200 - i]);  // odd
    }
}

}  // namespace
