#pragma once
// Array and grid types shared by the engines.
#include <cstddef>
#include <vector>

namespace kovra {

using Array = std::vector<double>;

// Row-major grid; row i belongs to the i-th y value, column j to the j-th x value.
struct Grid {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> data;

    Grid() = default;
    Grid(std::size_t r, std::size_t c, double fill = 0.0) : rows(r), cols(c), data(r * c, fill) {}
    double& operator()(std::size_t i, std::size_t j) { return data[i * cols + j]; }
    double operator()(std::size_t i, std::size_t j) const { return data[i * cols + j]; }
};

}  // namespace kovra
