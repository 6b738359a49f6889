// Expressions of a typed field: where each piece starts, and faults pointed out in the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_names.h"
#include "core/error.h"
#include "core/expression/expression_field.h"

using namespace kovra;

namespace {

// Evaluates the pieces of `field` in order, as the curve routines do, and returns the message
// of the failure (empty when none).
std::string fault_in_field(const std::string& field) {
    ParserEngine p;
    const ParameterSet params = p.parse_parameters("ração=2");
    const auto pieces = locate_expressions(field);
    try {
        with_field_positions(pieces, [&] {
            for (const auto& e : texts_of(pieces)) p.safe_evaluate_1d(p.build_1d_function(e, params), Array{1.0});
        });
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

struct FieldCase {
    std::string field;
    std::string message;  // after "Erro no cálculo 1D: "
};

class FieldFaults : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldFaults, PositionsCountInTheTypedText) {
    EXPECT_EQ(fault_in_field(GetParam().field), "Erro no cálculo 1D: " + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldFaults,
    ::testing::Values(
        FieldCase{"sin(x); cos(x", "erro de sintaxe na posição 14: falta fechar o parêntese aberto na posição 12"},
        FieldCase{"(x+1", "erro de sintaxe na posição 5: falta fechar o parêntese aberto na posição 1"},
        FieldCase{"x;  2x", "erro de sintaxe na posição 6: 'x' inesperado"},
        FieldCase{"ração; 1+", "erro de sintaxe na posição 10: expressão incompleta"},
        FieldCase{"1+; 1+", "erro de sintaxe na posição 3: expressão incompleta"},
        FieldCase{"sin(x); z; 1+", "nome desconhecido 'z'"}),
    [](const ::testing::TestParamInfo<FieldFaults::ParamType>& info) {
        return kovra::testing_names::readable(info.param.field, info.index);
    });

TEST(ExpressionField, PiecesAreTrimmedAndKeepTheirCharacterPositions) {
    const auto pieces = locate_expressions(" ração ;; x*2 ;", 5);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "ração");
    EXPECT_EQ(pieces[0].position, 6u);
    EXPECT_EQ(pieces[1].text, "x*2");
    EXPECT_EQ(pieces[1].position, 15u);
    EXPECT_TRUE(locate_expressions(" ; ").empty());
}

}  // namespace
