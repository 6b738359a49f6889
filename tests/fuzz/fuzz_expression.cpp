// libFuzzer target for the expression language and the parameter block. The input is a
// parameter block, a NUL byte, then an expression (without NUL, the whole input is both).
// Every fault must surface as kovra::Error; anything else, or a wrong result size, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/expression/parser_engine.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view block = nul == std::string_view::npos ? input : input.substr(0, nul);
    const std::string expression(nul == std::string_view::npos ? input : input.substr(nul + 1));

    ParserEngine parser;
    const ParameterSet params = parser.parse_parameters(block);
    for (const auto& [name, value] : params.entries()) {
        if (name.empty()) std::abort();
        (void)value;
    }

    const Array x{-2.0, -0.5, 0.0, 1.0, 3.0};
    try {
        const Array y = parser.safe_evaluate_1d(parser.build_1d_function(expression, params), x);
        if (y.size() != x.size()) std::abort();
    } catch (const Error&) {
    }

    // A regular mesh (x and y broadcast) and an irregular one (full grids).
    Grid gx(3, 4), gy(3, 4);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            gx(i, j) = -1.5 + static_cast<double>(j);
            gy(i, j) = 0.5 * static_cast<double>(i) - 0.25;
        }
    Grid hx = gx, hy = gy;
    hx(2, 3) = 7.0;
    hy(0, 1) = -3.0;
    const Function2D f = parser.build_2d_function(expression, params);
    for (const auto* grids : {&gx, &hx}) {
        const Grid& ax = *grids;
        const Grid& ay = grids == &gx ? gy : hy;
        try {
            const Grid z = parser.safe_evaluate_2d(f, ax, ay);
            if (z.rows != 3 || z.cols != 4 || z.data.size() != 12) std::abort();
        } catch (const Error&) {
        }
    }
    return 0;
}
