// The theoretical integral box and the quick conversion to a map.
#include <array>

#include "core/numerics/text_format.h"
#include "ui/draw_fixture.h"

using namespace kovra;
using kovra::test::DrawWorkspace;

namespace {

// Every call of integrate() overwrites expression, bounds and parameters, so nothing carries over
// from the call before; leaving out params empties that box. The two last_ helpers describe the
// newest box and are meant to be read after integrate().
struct IntegralWorkspace : DrawWorkspace {
    // Presses the integral button and returns the text of the box it showed.
    std::string integrate(const std::string& expr, const std::string& a, const std::string& b,
                          const std::string& params = "") {
        set(side().expression_entry, expr);
        set(side().xmin, a);
        set(side().xmax, b);
        set(side().params_box, params);
        const std::size_t before = dialogs.shown.size();
        QTest::mouseClick(side().theo_calc_integral_btn, Qt::LeftButton);
        // Exactly one box per press. A failed EXPECT does not end the function, so the return
        // below still guards against an empty list.
        EXPECT_EQ(dialogs.shown.size(), before + 1);
        return dialogs.shown.empty() ? std::string() : dialogs.shown.back().text;
    }
    std::string last_kind() const { return dialogs.shown.empty() ? "" : dialogs.shown.back().kind; }
    std::string last_title() const { return dialogs.shown.empty() ? "" : dialogs.shown.back().title; }
};

}  // namespace

TEST_F(IntegralWorkspace, ParabolaIsExactAndTheTextHasItsFormat) {
    EXPECT_EQ(integrate("x**2", "0", "1"), "∫ f(x) dx  =  3.333333e-01\n[0.0,  1.0]");
    EXPECT_EQ(last_kind(), "info");
    EXPECT_EQ(last_title(), "Integral Teórica");
    // Simpson with the last-interval parabola is exact for cubics too.
    EXPECT_EQ(integrate("x**3", "0", "2"), "∫ f(x) dx  =  4.000000e+00\n[0.0,  2.0]");
}

TEST_F(IntegralWorkspace, BoundsAreShownAsShortestRoundTripTexts) {
    // The sign comes from the bounds: 0.00001 - 0.0001 = -9e-05. The text typed as 0.00001 comes
    // back as 1e-05.
    EXPECT_EQ(integrate("1", "0.0001", "0.00001"), "∫ f(x) dx  =  -9.000000e-05\n[0.0001,  1e-05]");
    const std::string sine = integrate("sin(x); cos(x)", "-10", "10");  // only the first expression
    EXPECT_EQ(sine.substr(sine.find('\n')), "\n[-10.0,  10.0]");
    // The integral is zero up to rounding, so its digits cannot be compared as text. The number
    // between "=  " (three characters) and the line break is parsed instead. Integrating cos(x) by
    // mistake would give about -1.088.
    const auto value = parse_double(sine.substr(sine.find("=  ") + 3, sine.find('\n') - sine.find("=  ") - 3));
    ASSERT_TRUE(value.has_value());
    EXPECT_NEAR(*value, 0.0, 1e-9);
}

TEST_F(IntegralWorkspace, ReversedBoundsChangeTheSign) {
    EXPECT_EQ(integrate("x**2", "1", "0"), "∫ f(x) dx  =  -3.333333e-01\n[1.0,  0.0]");
}

TEST_F(IntegralWorkspace, DeferredParametersAreEvaluatedOnTheSamples) {
    // b depends on x and so has no single value: the integrand is 3x, whose integral over 0 ... 1
    // is 1.5.
    EXPECT_EQ(integrate("b", "0", "1", "A=3\nb=x*A"), "∫ f(x) dx  =  1.500000e+00\n[0.0,  1.0]");
}

TEST_F(IntegralWorkspace, FailuresShowTheErrorBox) {
    // Three cases have a bound that is not a finite number, two an expression that cannot be
    // evaluated.
    for (const auto& [expr, a, b] : std::vector<std::array<std::string, 3>>{
             {"x", "abc", "1"}, {"x", "0", "inf"}, {"x", "nan", "1"}, {"x*y", "0", "1"}, {"nao_existe(x)", "0", "1"}}) {
        SCOPED_TRACE(expr + " " + a + " " + b);
        const std::string text = integrate(expr, a, b);
        EXPECT_EQ(last_kind(), "error");
        EXPECT_EQ(last_title(), "Erro");
        EXPECT_FALSE(text.empty());
    }
}

TEST_F(IntegralWorkspace, SyntaxFaultOfTheFirstExpressionCountsInTheField) {
    // The leading blanks count, so the parenthesis is character 3, and 7 is the semicolon ending
    // the first expression.
    EXPECT_EQ(integrate("  (x+1; x", "0", "1"),
              "Erro no cálculo 1D: erro de sintaxe na posição 7: falta fechar o parêntese aberto na posição 3");
    EXPECT_EQ(last_title(), "Erro");
}
