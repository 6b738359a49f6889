#pragma once
// Shared helpers of the fitting tests: reading the reference files.
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "core/types.h"

namespace kovra::fit_test {

using Json = nlohmann::ordered_json;

inline Json load_reference(const std::string& name) {
    std::ifstream in(std::string(KOVRA_TEST_DATA) + "/reference/" + name);
    return Json::parse(in);
}

// null is NaN; "inf" and "-inf" are the infinities.
inline double number(const Json& v) {
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (v.is_string()) {
        const auto s = v.get<std::string>();
        return s[0] == '-' ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
    }
    return v.get<double>();
}

inline Array numbers(const Json& v) {
    Array out;
    for (const auto& e : v) out.push_back(number(e));
    return out;
}

inline bool same_number(double a, double b, double rel, double abs_tol = 0.0) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::abs(a - b) <= std::max(abs_tol, rel * std::max(std::abs(a), std::abs(b)));
}

// The references write NaN and the infinities alike as null.
inline bool matches_reference(double got, double expected, double rel, double abs_tol = 0.0) {
    if (std::isnan(expected)) return !std::isfinite(got);
    return same_number(got, expected, rel, abs_tol);
}


}  // namespace kovra::fit_test
