#pragma once
// Small helpers for reading reference results and fixtures in the core tests.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace kovra::testing {

inline std::string test_data(const std::string& name) { return std::string(KOVRA_TEST_DATA) + "/" + name; }

inline nlohmann::json load_reference(const std::string& name) {
    std::ifstream in(test_data("reference/" + name));
    return nlohmann::json::parse(in);
}

// Arrays in the references may hold "inf"/"nan" strings or null for NaN.
inline std::vector<double> to_array(const nlohmann::json& j) {
    std::vector<double> v;
    for (const auto& e : j) {
        if (e.is_number()) v.push_back(e.get<double>());
        else if (e.is_string() && e.get<std::string>() == "inf") v.push_back(std::numeric_limits<double>::infinity());
        else if (e.is_string() && e.get<std::string>() == "-inf") v.push_back(-std::numeric_limits<double>::infinity());
        else v.push_back(std::numeric_limits<double>::quiet_NaN());
    }
    return v;
}

// Element-wise |a − b| <= atol + rtol·|b|; NaN matches NaN.
inline void expect_close(const std::vector<double>& actual, const std::vector<double>& expected,
                         double rtol, double atol, const std::string& what = "") {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i;
            continue;
        }
        if (std::isinf(expected[i])) {
            EXPECT_EQ(actual[i], expected[i]) << what << " at " << i;
            continue;
        }
        EXPECT_NEAR(actual[i], expected[i], atol + rtol * std::abs(expected[i])) << what << " at " << i;
    }
}

}  // namespace kovra::testing
