// The batch's number format, derived quantities, parameter table, parameter series, calibration
// line and stacking, against the reference cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/analysis/experimental_engine.h"
#include "core/batch/batch_engine.h"
#include "core/batch/batch_reference.h"
#include "core/error.h"
#include "core/reference_data.h"

namespace kovra {
namespace {

using namespace batch_test;

// Replays recorded JSON cases through BatchEngine and compares what comes back. Apart from one
// test with hand-worked lines, each test walks one section of reference() and names the case with
// SCOPED_TRACE, so a failure points at its input. Tests that need an engine build a new one for
// each case, so no state passes between cases. Texts must match exactly, while most computed
// numbers get a small tolerance. The helper here covers values JSON cannot write as numbers: any
// name other than "nan" or "inf" gives minus infinity.
double nonfinite(const std::string& name) {
    if (name == "nan") return std::numeric_limits<double>::quiet_NaN();
    return name == "inf" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}

TEST(BatchFormat, MatchesReferenceTexts) {
    for (const auto& c : reference()["fmt"]) {
        const int d = c["decimals"].get<int>();
        const std::string want = c["text"].get<std::string>();
        const Json& v = c["value"];
        SCOPED_TRACE(v.dump() + " d=" + std::to_string(d));
        if (v.is_string()) {
            EXPECT_EQ(BatchEngine::_fmt(DerivedValue(v.get<std::string>()), d), want);
        } else {
            // A null value marks a non-finite case, whose name is stored in a separate field.
            const double value = v.is_null() ? nonfinite(c["nonfinite"].get<std::string>()) : v.get<double>();
            EXPECT_EQ(BatchEngine::_fmt(value, d), want);
            // The plain double and the same number wrapped in DerivedValue must give the same
            // text.
            EXPECT_EQ(BatchEngine::_fmt(DerivedValue(value), d), want);
        }
    }
}

TEST(BatchDerive, MatchesReference) {
    for (const auto& c : reference()["derive"]) {
        const std::string name = c["name"].get<std::string>();
        SCOPED_TRACE(name + " " + c["popt"].dump());
        const DerivedMap got = BatchEngine::_derive(name, numbers(c["popt"]));
        // The loop below visits only the expected keys, so this size check is what catches extra
        // ones.
        EXPECT_EQ(got.size(), c["derived"].size());
        for (const auto& [key, v] : c["derived"].items()) {
            const auto value = got.number(key);
            // Stops the test here, because the next line dereferences the optional.
            ASSERT_TRUE(value.has_value()) << key;
            // The tolerance is relative, so an expected value of 0 must be matched exactly.
            EXPECT_NEAR(*value, v.get<double>(), 1e-12 * std::abs(v.get<double>())) << key;
        }
    }
}

// A batch holding the reference's samples as they are.
struct Batch {
    ExperimentalEngine exp;
    // Built from exp, and members initialise in declaration order, so exp must stay declared
    // first.
    BatchEngine batch{exp};
    explicit Batch(const Json& samples) { batch.samples = batch_test::samples_from(samples); }
};

TEST(BatchParamTable, MatchesReferenceTables) {
    for (const auto& c : reference()["param_table"]) {
        SCOPED_TRACE(c["label"].get<std::string>());
        Batch b(c["samples"]);
        const ParamTable t = table_with_args(b.batch, c["args"]);
        EXPECT_EQ(t.headers, texts(c["headers"]));
        // The loop indexes both tables by the same row number, so a length mismatch has to end the
        // test first.
        ASSERT_EQ(t.rows.size(), c["rows"].size());
        for (std::size_t r = 0; r < t.rows.size(); ++r) EXPECT_EQ(t.rows[r], texts(c["rows"][r])) << "row " << r;
    }
}

TEST(BatchParameterSeries, MatchesReference) {
    for (const auto& c : reference()["parameter_series"]) {
        SCOPED_TRACE(c["label"].get<std::string>());
        Batch b(c["samples"]);
        const std::string key = c["key"].get<std::string>();
        const double scale = c["scale"].get<double>();
        if (c["error"].get<bool>()) {
            // Only the exception type is checked; there are no values to compare afterwards.
            EXPECT_THROW(b.batch.parameter_series(key, scale), Error);
            continue;
        }
        const auto [values, labels] = b.batch.parameter_series(key, scale);
        EXPECT_EQ(labels, texts(c["labels"]));
        testing::expect_close(values, numbers(c["values"]), 1e-15, 0.0);
    }
}

// Text of the equation when the reference is not fragile; numbers to a few ulps otherwise.
void expect_calibration_like(const Calibration& got, const Json& want) {
    testing::expect_close(got.x, numbers(want["x"]), 0.0, 0.0, "x");
    ASSERT_EQ(got.y.size(), want["y"].size());
    for (std::size_t i = 0; i < got.y.size(); ++i)
        EXPECT_TRUE(fit_test::matches_reference(got.y[i], number(want["y"][i]), 0.0)) << "y " << i;
    EXPECT_EQ(got.categories, texts(want["categories"]));
    testing::expect_close(got.errors, numbers(want["errors"]), 0.0, 0.0, "errors");
    // Slope and intercept share one scale, so an intercept near zero is not held to a tolerance
    // near zero. With y = 2·x + 1 the scale is 3 and both may differ by 3e-13.
    const double scale = std::abs(number(want["slope"])) + std::abs(number(want["intercept"]));
    EXPECT_NEAR(got.slope, number(want["slope"]), 1e-13 * scale);
    EXPECT_NEAR(got.intercept, number(want["intercept"]), 1e-13 * scale);
    EXPECT_NEAR(got.r2, number(want["r2"]), 1e-12);
    testing::expect_close(got.fit_x, numbers(want["fit_x"]), 1e-15, 0.0, "fit_x");
    testing::expect_close(got.fit_y, numbers(want["fit_y"]), 1e-12, 1e-12 * scale, "fit_y");
    // A last-digit difference in a coefficient can change the printed text, so fragile cases rely
    // on the numeric checks above.
    if (!want["check"]["equation_fragile"].get<bool>()) {
        EXPECT_EQ(got.equation, want["equation"].get<std::string>());
    }
}

TEST(BatchCalibration, MatchesReference) {
    for (const auto& c : reference()["calibration"]) {
        SCOPED_TRACE(c["label"].get<std::string>());
        ExperimentalEngine exp;
        const BatchEngine batch(exp);
        const Array values = numbers(c["values"]);
        const auto categories = texts(c["categories"]);
        // A null in the reference means no error bars, passed as an empty array.
        const Array errors = c["errors"].is_null() ? Array{} : numbers(c["errors"]);
        if (c["error"].get<bool>()) {
            try {
                batch.calibration(values, categories, errors);
                // Reached only when calibration returns normally, which is itself the failure.
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "São necessárias ≥2 amostras para a calibração.");
            }
            continue;
        }
        expect_calibration_like(batch.calibration(values, categories, errors), c["result"]);
    }
}

TEST(BatchCalibration, LevelAndExactLinesFromTheRules) {
    ExperimentalEngine exp;
    const BatchEngine batch(exp);
    // Without categories the samples sit at x = 0, 1, 2, so 1, 3, 5 lie exactly on slope 2 and
    // intercept 1, and the drawn line runs from 0 to 2.
    const Calibration line = batch.calibration({1, 3, 5});
    EXPECT_EQ(line.equation, "y = 2·x + 1");
    EXPECT_DOUBLE_EQ(line.r2, 1.0);
    ASSERT_EQ(line.fit_x.size(), 200u);
    EXPECT_EQ(line.fit_x.front(), 0.0);
    EXPECT_EQ(line.fit_x.back(), 2.0);
    // Equal values have no variance, so the usual r2 ratio would be 0/0; the rule is slope 0 and
    // r2 1. The 0.1 case adds rounding: three of them sum to 0.30000000000000004, so a computed
    // mean can miss 0.1 slightly.
    for (const Array& level : {Array{2, 2, 2}, Array{0.1, 0.1, 0.1}}) {
        const Calibration c = batch.calibration(level);
        EXPECT_EQ(c.slope, 0.0);
        EXPECT_EQ(c.r2, 1.0);
    }
    // A negative intercept keeps its own sign after the plus. The values rise by 0.5 per sample
    // from -1.2.
    EXPECT_EQ(batch.calibration({-1.2, -0.7, -0.2, 0.3}).equation, "y = 0.5·x + -1.2");
}

TEST(BatchStack, MatchesReference) {
    for (const auto& c : reference()["stack_spectra"]) {
        SCOPED_TRACE(c["label"].get<std::string>());
        Batch b(c["samples"]);
        const auto traces = b.batch.stack_spectra(c["offset_frac"].get<double>(), c["normalize"].get<bool>());
        ASSERT_EQ(traces.size(), c["traces"].size());
        for (std::size_t i = 0; i < traces.size(); ++i) {
            const Json& t = c["traces"][i];
            EXPECT_EQ(traces[i].label, t["label"].get<std::string>());
            EXPECT_EQ(traces[i].color, t["color"].get<std::string>());
            EXPECT_NEAR(traces[i].offset, t["offset"].get<double>(), 1e-12 * std::abs(t["offset"].get<double>()));
            // Stacking shifts only y, so x must come back unchanged.
            testing::expect_close(traces[i].x, numbers(t["x"]), 0.0, 0.0, "x");
            testing::expect_close(traces[i].y_shifted, numbers(t["y_shifted"]), 1e-12, 1e-12, "y_shifted");
        }
    }
}

}  // namespace
}  // namespace kovra
