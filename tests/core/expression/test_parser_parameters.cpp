// The parameter block: note line, derived and deferred parameters, and their use in expressions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/error.h"
#include "core/expression/parser_engine.h"

using namespace kovra;

namespace {

// An absent name and a parameter that is not a number are both reported here. ADD_FAILURE is used
// because the fatal macros need a function returning void, and the NaN returned afterwards cannot
// equal an expected value either.
double number(const ParameterSet& s, const std::string& name) {
    const ParameterValue* v = s.find(name);
    if (!v || !std::holds_alternative<double>(*v)) {
        ADD_FAILURE() << name << " is not a number";
        return NAN;
    }
    return std::get<double>(*v);
}

// Gives back the stored text of a parameter whose value waits for x or y. A parameter that already
// became a number is a failure here.
std::string deferred(const ParameterSet& s, const std::string& name) {
    const ParameterValue* v = s.find(name);
    if (!v || !std::holds_alternative<DeferredParameter>(*v)) {
        ADD_FAILURE() << name << " is not deferred";
        return {};
    }
    return std::get<DeferredParameter>(*v).text;
}

// Keeps the order of the entries, so the tests can check where a name stands as well as whether it
// exists.
std::vector<std::string> names(const ParameterSet& s) {
    std::vector<std::string> out;
    for (const auto& [n, v] : s.entries()) out.push_back(n);
    return out;
}

// GoogleTest creates a new fixture for each test, so no parser is shared between tests. eval
// builds and evaluates in one step, and its faults therefore carry the 1D prefix.
class ParameterBlock : public ::testing::Test {
protected:
    ParserEngine parser;
    ParameterSet read(const std::string& text) { return parser.parse_parameters(text); }
    Array eval(const std::string& expression, const ParameterSet& s, const Array& x) {
        return parser.safe_evaluate_1d(parser.build_1d_function(expression, s), x);
    }
};

// A depends only on sigma and becomes the number 9**2 = 81 at once. b needs x, so it is kept as
// text and worked out per sample: 0, 81 and 162 for x = 0, 1 and 2.
TEST_F(ParameterBlock, DerivedAndDeferredParameters) {
    const ParameterSet s = read("sigma=9\nA=sigma**2\nb=x*A");
    EXPECT_EQ(number(s, "sigma"), 9.0);
    EXPECT_EQ(number(s, "A"), 81.0);
    EXPECT_EQ(deferred(s, "b"), "x*A");
    EXPECT_EQ(names(s), (std::vector<std::string>{"sigma", "A", "b"}));
    EXPECT_EQ(eval("b", s, Array{0, 1, 2}), (Array{0, 81, 162}));
    const Array y = eval("b*sin(x)", s, Array{0.5, 2.0});
    EXPECT_DOUBLE_EQ(y[0], 81 * 0.5 * std::sin(0.5));
    EXPECT_DOUBLE_EQ(y[1], 81 * 2.0 * std::sin(2.0));
}

TEST_F(ParameterBlock, CommasSplitEveryPiece) {
    const ParameterSet s = read("a=1, b=2");
    EXPECT_EQ(number(s, "a"), 1.0);
    EXPECT_EQ(number(s, "b"), 2.0);
    // The comma cuts bessel(0, 2) in two, so A is malformed and stays undefined.
    const ParameterSet t = read("A=bessel(0, 2)");
    EXPECT_FALSE(t.contains("A"));
    // The bad line raises nothing when the block is read. The fault appears when an expression
    // asks for the name.
    EXPECT_THROW(eval("A", t, Array{1.0}), Error);
    try {
        eval("A*x", t, Array{1.0});
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Erro no cálculo 1D: nome desconhecido 'A'");
    }
}

TEST_F(ParameterBlock, RepeatedNamesKeepTheirPlaceAndTakeTheLatestText) {
    EXPECT_EQ(number(read("a=1\na=2"), "a"), 2.0);
    // The repeated a keeps first place but takes the value 5, and b is computed from that final
    // value, 5*2 = 10, although the new text comes after b.
    const ParameterSet s = read("a=1\nb=a*2\na=5");
    EXPECT_EQ(names(s), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(number(s, "a"), 5.0);
    EXPECT_EQ(number(s, "b"), 10.0);
}

TEST_F(ParameterBlock, NoteLine) {
    // The block holds a backslash followed by the letter n, two characters, which the note turns
    // into a real line break.
    EXPECT_EQ(read("box=Linha 1\\nLinha 2")._text_box, "Linha 1\nLinha 2");
    // The note takes the rest of its line whole, so its commas do not split it and the "a=1"
    // inside defines nothing.
    const ParameterSet s = read("BOX=a=1, b=2");
    EXPECT_EQ(s._text_box, "a=1, b=2");
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(read("BOX=")._text_box, "");
    EXPECT_EQ(read("BOX")._text_box, "");
    // The key is matched in any case, the last note line wins, and blanks around its text are
    // dropped.
    EXPECT_EQ(read("BOX=primeira\nBox= segunda ")._text_box, "segunda");
    EXPECT_EQ(read("a=1")._text_box, "");  // always present after reading a block
    // A set that was never read has no note at all, which differs from an empty note, while
    // text_box() gives an empty string for it.
    EXPECT_FALSE(ParameterSet{}._text_box.has_value());
    EXPECT_EQ(ParameterSet{}.text_box(), "");
    // "BOX =" is not a note line: it defines a parameter called BOX.
    const ParameterSet t = read("BOX = 3");
    EXPECT_EQ(t._text_box, "");
    EXPECT_EQ(number(t, "BOX"), 3.0);
}

TEST_F(ParameterBlock, UnusableLinesDefineNothing) {
    EXPECT_TRUE(read("sigma 9").empty());
    EXPECT_TRUE(read("=5").empty());
    EXPECT_TRUE(read("a=").empty());         // empty value text is malformed
    EXPECT_TRUE(read("a=1+").empty());
    // The first = ends the name, so the value text is "=1", which is malformed.
    EXPECT_TRUE(read("a==1").empty());
    EXPECT_TRUE(read("").empty());
    EXPECT_TRUE(read("\n\n  \n").empty());
    // Unusable pieces are dropped one by one without harming their neighbours. Blanks, tabs and
    // the carriage return are trimmed, and c = 1 + 2 = 3 shows that a and b survived.
    const ParameterSet s = read("  a = 1 , , junk, =3, b=2  \r\n\tc=a+b\t");
    EXPECT_EQ(names(s), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(number(s, "c"), 3.0);
}

// A parameter hides the built-in name completely, for later lines of the block as well: f is 3*2 =
// 6. Hiding sin also removes the function, so calling it is a fault instead of falling back.
TEST_F(ParameterBlock, ParametersReplaceConstantsAndFunctions) {
    const ParameterSet s = read("e=3");
    EXPECT_EQ(eval("e*x", s, Array{2.0}), (Array{6.0}));
    EXPECT_EQ(number(read("e=3\nf=e*2"), "f"), 6.0);
    const ParameterSet t = read("sin=2");
    EXPECT_EQ(eval("sin*x", t, Array{2.0}), (Array{4.0}));
    try {
        eval("sin(x)", t, Array{1.0});
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Erro no cálculo 1D: 'sin' não é uma função");
    }
}

// The rule depends on how many variables the expression has: y is the parameter 7 in 1D, giving 7
// + 1 = 8, but the grid value 0.5 in 2D.
TEST_F(ParameterBlock, VariablesHideParametersOfTheSameName) {
    const ParameterSet s = read("x=5\ny=7");
    EXPECT_EQ(eval("x", s, Array{1.0, 2.0}), (Array{1.0, 2.0}));
    // In one variable there is no y, so the parameter y is used.
    EXPECT_EQ(eval("y+x", s, Array{1.0}), (Array{8.0}));
    const Grid g(1, 2, 0.5);
    EXPECT_EQ(parser.safe_evaluate_2d(parser.build_2d_function("y", s), g, g).data, (Array{0.5, 0.5}));
}

TEST_F(ParameterBlock, DeferredParametersSeeYAsZeroInOneVariable) {
    const ParameterSet s = read("r=sqrt(x**2+y**2)");
    EXPECT_EQ(deferred(s, "r"), "sqrt(x**2+y**2)");
    // With y taken as 0 the root reduces to |x|, so -3 gives 3. With real y values the same text
    // gives 5 from (3, 4) and 10 from (6, 8).
    EXPECT_EQ(eval("r", s, Array{-3.0, 4.0}), (Array{3.0, 4.0}));
    Grid gx(1, 2), gy(1, 2);
    gx.data = {3.0, 6.0};
    gy.data = {4.0, 8.0};
    EXPECT_EQ(parser.safe_evaluate_2d(parser.build_2d_function("r", s), gx, gy).data, (Array{5.0, 10.0}));
}

// k comes after b, which works because b stays as text until it is evaluated, when k is already
// known: 3*2 = 6.
TEST_F(ParameterBlock, DeferredParametersSeeNumericParametersAnywhereInTheBlock) {
    const ParameterSet s = read("b=k*x\nk=3");
    EXPECT_EQ(deferred(s, "b"), "k*x");
    EXPECT_EQ(eval("b", s, Array{2.0}), (Array{6.0}));
}

// Deferred parameters see numbers but not one another, which also rules out circular definitions.
// Reading c succeeds, and the fault comes at use, naming both the parameter and the reason.
TEST_F(ParameterBlock, ADeferredParameterThatUsesAnotherFails) {
    const ParameterSet s = read("b=x*2\nc=b+1\nd=z*x");
    EXPECT_EQ(deferred(s, "c"), "b+1");
    try {
        eval("c", s, Array{1.0});
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Erro no cálculo 1D: o parâmetro 'c' não pôde ser calculado: usa 'b', outro parâmetro calculado em x e y");
    }
    try {
        eval("d+x", s, Array{1.0});
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Erro no cálculo 1D: o parâmetro 'd' não pôde ser calculado: nome desconhecido 'z'");
    }
    // Unused faulty parameters do not matter.
    EXPECT_EQ(eval("b+x", s, Array{1.0}), (Array{3.0}));
}

// For x = 1 and 3, b is 2 and 6, so b*b+b gives 4 + 2 = 6 and 36 + 6 = 42.
TEST_F(ParameterBlock, ADeferredParameterUsedTwiceIsOneValue) {
    const ParameterSet s = read("a=2\nb=a*x");
    EXPECT_EQ(eval("b*b+b", s, Array{1.0, 3.0}), (Array{6.0, 42.0}));
}

// Division by zero in a block is no fault: the infinity or NaN is stored as a number like any
// other.
TEST_F(ParameterBlock, NumbersFollowIeeeRules) {
    const ParameterSet s = read("big=1/0\nnan=0/0\nneg=-2**2\nsmall=1e-3");
    EXPECT_TRUE(std::isinf(number(s, "big")));
    EXPECT_TRUE(std::isnan(number(s, "nan")));
    EXPECT_EQ(number(s, "neg"), -4.0);
    EXPECT_EQ(number(s, "small"), 1e-3);
}

TEST_F(ParameterBlock, ParameterSetsMerge) {
    ParameterSet shared = read("a=1\nb=2\nBOX=geral");
    const ParameterSet own = read("b=3\nc=x");
    // Values from the argument win: b changes but keeps its place, and the new name c goes to the
    // end. Merging in the other direction would keep the shared values.
    shared.update(own);
    EXPECT_EQ(names(shared), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(number(shared, "b"), 3.0);
    EXPECT_EQ(shared._text_box, "");  // the panel's own (empty) note replaces the shared one
    ParameterSet empty;
    shared.update(empty);
    EXPECT_EQ(shared.size(), 3u);
}

TEST_F(ParameterBlock, ManyParametersStayFast) {
    std::string block;
    // Each parameter is the one before plus 1, starting at 0, so p4999 reaches 4999 only if the
    // whole chain resolves.
    for (int i = 0; i < 5000; ++i) block += "p" + std::to_string(i) + "=" + (i ? "p" + std::to_string(i - 1) + "+1" : "0") + "\n";
    const ParameterSet s = read(block);
    EXPECT_EQ(number(s, "p4999"), 4999.0);
}

}  // namespace
