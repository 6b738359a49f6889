/*
 * Checks number formatting and parsing against stored strings and hand-written cases. One helper
 * runs the stored table, first in the current locale and then under one with a decimal comma, so
 * both must give the same text. Parsing is tested for which inputs it accepts as well as for the
 * values it returns.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <fstream>

#include "core/numerics/text_format.h"

using namespace kovra;

namespace {

nlohmann::json load_cases() {
    std::ifstream in(std::string(KOVRA_TEST_DATA) + "/reference/formats.json");
    return nlohmann::json::parse(in)["cases"];
}

void check_all_formats() {
    for (const auto& c : load_cases()) {
        const double v = c["value"].get<double>();
        SCOPED_TRACE(c["repr"].get<std::string>());
        EXPECT_EQ(repr(v), c["repr"].get<std::string>());
        for (const auto& [key, val] : c.items()) {
            // Members such as "value" and "repr" share the object with the formats; only keys
            // starting with % are format strings.
            if (key.size() < 2 || key[0] != '%') continue;
            const char type = key.back();
            // The precision lies between the dot and the type letter: "%.10g" has 5 characters, so
            // substr(2, 2) gives 10. A bare "%g" passes -1, meaning no precision given.
            const int prec = key.size() > 2 ? std::stoi(key.substr(2, key.size() - 3)) : -1;
            EXPECT_EQ(format_number(v, type, prec), val.get<std::string>()) << key;
        }
    }
}

}  // namespace

TEST(TextFormat, MatchesReferenceFormats) { check_all_formats(); }

TEST(TextFormat, IgnoresProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) GTEST_SKIP() << "pt_BR.UTF-8 not installed";
    check_all_formats();
    EXPECT_EQ(parse_double("0.5"), 0.5);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
}

// JSON numbers cannot hold NaN or infinity, so these are checked apart from the stored table. The
// sign of a NaN is dropped, that of an infinity kept.
TEST(TextFormat, NonFiniteValues) {
    EXPECT_EQ(format_number(NAN, 'e', 4), "nan");
    EXPECT_EQ(format_number(-NAN, 'f', 4), "nan");
    EXPECT_EQ(format_number(-INFINITY, 'g'), "-inf");
    EXPECT_EQ(repr(INFINITY), "inf");
}

TEST(TextFormat, ParseDouble) {
    struct Case { const char* text; std::optional<double> want; };
    const Case cases[] = {
        {"1.5", 1.5},   {"  -2e3 ", -2000.0}, {"+4", 4.0},     {".5", 0.5},
        {"5.", 5.0},    {"1E-2", 0.01},       {"1e999", INFINITY}, {"-1e999", -INFINITY},
        {"1e-999", 0.0}, {"abc", std::nullopt}, {"", std::nullopt}, {"1,5", std::nullopt},
        {"1e", std::nullopt}, {"--1", std::nullopt}, {".", std::nullopt}, {"1 2", std::nullopt},
        {"Infinity", INFINITY}, {"-inf", -INFINITY}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parse_double(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want);
        }
    }
    // NaN is unequal to itself, so it cannot go through the EXPECT_EQ of the table.
    EXPECT_TRUE(std::isnan(*parse_double("NaN")));
    EXPECT_FALSE(parse_finite("nan"));
    EXPECT_FALSE(parse_finite("inf"));
    EXPECT_EQ(parse_finite("-10"), -10.0);
}
