// Jᵀr in one pass against the array library's product, bit for bit, for every column count a
// fit can have and row counts around the two-row packets.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <bit>
#include <cstdint>
#include <random>

#include "core/numerics/normal_products.h"

namespace kovra::numerics {
namespace {

TEST(TransposedProduct, MatchesTheLibrarysProductBitForBit) {
    std::mt19937 gen(7);
    // Mixed magnitudes and signs, so that the order of the additions shows in the last bits.
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    auto value = [&] { return std::ldexp(mantissa(gen), exponent(gen)); };
    for (Eigen::Index n = 2; n <= 19; ++n) {
        for (Eigen::Index m : {1, 2, 3, 4, 5, 8, 9, 200, 2000, 2001}) {
            Eigen::MatrixXd J(m, n);
            Eigen::VectorXd r(m);
            for (Eigen::Index k = 0; k < J.size(); ++k) J.data()[k] = value();
            for (Eigen::Index k = 0; k < m; ++k) r[k] = value();
            Eigen::VectorXd expected(n), got(n);
            expected.noalias() = J.transpose() * r;
            transposed_product(J.data(), m, n, r.data(), got.data());
            for (Eigen::Index c = 0; c < n; ++c)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got[c]), std::bit_cast<std::uint64_t>(expected[c]))
                    << "m=" << m << " n=" << n << " column " << c;
        }
    }
}

}  // namespace
}  // namespace kovra::numerics
