/*
 * Compares the averaging of repeated signals, across files and across cycles of one signal, with
 * results stored in averaging.json, then probes hard cases with signals built in place. The
 * helpers turn a JSON case into file paths, x and y arrays and an optional cycle count, which the
 * tests pass to an ExperimentalEngine. A case marked as not ok must raise an Error with exactly
 * the stored message; the others are compared field by field. The period search and the
 * autocorrelation are also called directly, so that a fault there can be told apart from one in
 * the averaging.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/error.h"
#include "core/analysis/experimental_engine.h"
#include "core/analysis/tl_averaging.h"
#include "core/reference_data.h"

using namespace kovra;
using kovra::testing::expect_close;
using kovra::testing::load_reference;
using kovra::testing::test_data;
using kovra::testing::to_array;

namespace {

// Parsed on the first call and kept for the whole run, so references into it stay valid across
// tests.
const nlohmann::json& averaging() {
    static const nlohmann::json ref = load_reference("averaging.json");
    return ref;
}

// The synthetic files of the reference, written once into a scratch folder.
const std::filesystem::path& synthetic_dir() {
    // The initialiser runs once, on the first call. The process id in the name keeps test
    // processes running at the same time out of each other's files.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kovra_tl_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        // Binary mode writes the text as stored, with no translation of line endings.
        for (const auto& [name, text] : averaging()["files"].items())
            std::ofstream(d / name, std::ios::binary) << text.get<std::string>();
        return d;
    }();
    return dir;
}

// Picks the folder from the source the case records for this name. Asking for a path outside
// shared/data also creates the synthetic files if they are not there yet.
std::string case_path(const nlohmann::json& c, const std::string& name) {
    const std::string source = c["sources"][name].get<std::string>();
    if (source == "shared/data") return test_data(name);
    return (synthetic_dir() / name).string();  // "files", or "missing" (never written)
}

// A case names a data file with two columns, x first and then y, or carries both arrays inline.
std::pair<Array, Array> case_input(const nlohmann::json& input) {
    if (input.contains("file")) {
        ExperimentalEngine engine;
        engine.load_file(test_data(input["file"].get<std::string>()));
        const auto cols = input["columns"];
        return engine.get_data_xy(cols[0].get<std::string>(), cols[1].get<std::string>());
    }
    return {to_array(input["x"]), to_array(input["y"])};
}

// A null count becomes nullopt, so the engine can tell "not given" from a number.
std::optional<int> count_of(const nlohmann::json& c) {
    if (c["n_cycles"].is_null()) return std::nullopt;
    return c["n_cycles"].get<int>();
}

}  // namespace

TEST(AveragingFiles, MatchReference) {
    for (const auto& c : averaging()["average_tl_files"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        std::vector<std::string> paths;
        for (const auto& f : c["files"]) paths.push_back(case_path(c, f.get<std::string>()));
        ExperimentalEngine engine;
        // KOVRA_TEST_DATA has to be a string literal, since it is joined to the file name at
        // compile time.
        engine.load_file(KOVRA_TEST_DATA "/gaussiana.csv");
        // Copied before the averaging, so that the check after both branches has the earlier state
        // to compare with.
        const DataTable loaded = *engine.df;
        if (!c["ok"].get<bool>()) {
            try {
                engine.average_tl_files(paths, c["col_x"].get<int>(), c["col_y"].get<int>());
                // ADD_FAILURE records the failure without leaving the test, so the table check and
                // the remaining cases still run.
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), c["error"].get<std::string>());
            }
        } else {
            const auto r = engine.average_tl_files(paths, c["col_x"].get<int>(), c["col_y"].get<int>());
            EXPECT_EQ(r.n, c["n_files"].get<int>());
            // Zero tolerances demand the exact abscissae; only the mean and the deviation are
            // allowed rounding differences.
            expect_close(r.t, to_array(c["x"]), 0, 0, "x");
            expect_close(r.mean, to_array(c["mean"]), 1e-12, 1e-12, "mean");
            expect_close(r.std, to_array(c["std"]), 1e-9, 1e-12, "std");
        }
        // The averaged files never become the loaded table.
        ASSERT_TRUE(engine.df);
        EXPECT_EQ(engine.df->columns, loaded.columns);
        EXPECT_EQ(engine.df->names, loaded.names);
    }
}

TEST(AveragingCycles, MatchReference) {
    for (const auto& c : averaging()["average_tl_intra"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const auto [x, y] = case_input(c["input"]);
        // Stops the test if the input has another length than the reference was made from, as
        // every later comparison would then mislead.
        ASSERT_EQ(x.size(), c["n"].get<std::size_t>());
        // The search results are sample counts, while the period is in units of x. Testing for p
        // first means the period is read here only for cases that have p.
        if (c.contains("p") && c["period"].get<double>() > 0) {
            const auto search = tl::find_period(x, y);
            EXPECT_EQ(search.k_min, c["k_min"].get<std::size_t>());
            EXPECT_EQ(search.k_start, c["k_start"].get<std::size_t>());
            EXPECT_EQ(search.p, c["p"].get<std::size_t>());
        }
        ExperimentalEngine engine;
        if (!c["ok"].get<bool>()) {
            try {
                engine.average_tl_intra(x, y, count_of(c), c["normalize"].get<bool>());
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), c["error"].get<std::string>());
            }
            continue;
        }
        const auto r = engine.average_tl_intra(x, y, count_of(c), c["normalize"].get<bool>());
        EXPECT_EQ(r.period, c["period"].get<double>());
        EXPECT_EQ(r.n_cycles, c["n_valid"].get<int>());
        expect_close(r.t, to_array(c["t"]), 0, 0, "t");
        expect_close(r.mean, to_array(c["mean"]), 1e-11, 1e-12, "mean");
        expect_close(r.std, to_array(c["std"]), 1e-8, 1e-11, "std");
    }
}

TEST(AveragingDecay, MatchReference) {
    for (const auto& c : averaging()["average_tl_decay"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const auto [x, y] = case_input(c["input"]);
        ExperimentalEngine engine;
        if (!c["ok"].get<bool>()) {
            try {
                engine.average_tl_decay(x, y, count_of(c));
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), c["error"].get<std::string>());
            }
            continue;
        }
        const auto r = engine.average_tl_decay(x, y, count_of(c));
        EXPECT_EQ(r.period, c["period"].get<double>());
        EXPECT_EQ(r.n_cycles, c["n_valid"].get<int>());
        expect_close(r.t, to_array(c["t"]), 1e-15, 0, "t");
        expect_close(r.y, to_array(c["decay"]), 1e-11, 1e-12, "decay");
        expect_close(r.std, to_array(c["std"]), 1e-8, 1e-11, "std");
    }
}

// A period is 100 samples of 0.01, so 1.0. The last time is 9.99, short of ten periods, and nine
// cycles are expected.
TEST(AveragingCycles, SpecExampleSine) {
    Array x(1000), y(1000);
    for (int i = 0; i < 1000; ++i) {
        x[i] = i * 0.01;
        y[i] = std::sin(2 * M_PI * i / 100.0);
    }
    ExperimentalEngine engine;
    const auto r = engine.average_tl_intra(x, y);
    EXPECT_NEAR(r.period, 1.0, 1e-12);
    EXPECT_EQ(r.n_cycles, 9);
    EXPECT_EQ(r.t.size(), 200u);
}

TEST(AveragingCycles, ManyCyclesFindTheTruePeriod) {
    // 40 periods of 50 samples: n div 20 = 100 lies beyond the period.
    const int n = 2000;
    Array x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i * 1e-3;
        y[i] = std::sin(2 * M_PI * i / 50.0);
    }
    // Lag 100 is two whole periods and correlates strongly too, so a search starting there could
    // not return 50.
    const auto search = tl::find_period(x, y);
    EXPECT_EQ(search.p, 50u);
}

TEST(AveragingCycles, DegenerateTimesFailInsteadOfLooping) {
    ExperimentalEngine engine;
    const std::string no_period =
        "Não foi possível detectar períodos no sinal.\nVerifique se o sinal possui ciclos repetitivos.";
    // Constant X column: period 0.
    Array x(400, 0.0), y(400);
    // The signal itself repeats every 50 samples, so the failure must come from the time column.
    for (int i = 0; i < 400; ++i) y[i] = std::sin(2 * M_PI * i / 50.0);
    try {
        engine.average_tl_intra(x, y);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), no_period);
    }
    // A huge gap in time: only windows holding samples are visited.
    Array xg(400);
    // With a period of 0.05 this span covers about 2e13 windows, too many to step through one by
    // one.
    for (int i = 0; i < 400; ++i) xg[i] = i < 399 ? i * 1e-3 : 1e12;
    // Period 50 samples (0.05 s): windows 0 … 6 hold 50 samples, window 7 the 49 up to 0.398 s,
    // and the lone sample at 1e12 s is a window of 1, skipped.
    const auto r = engine.average_tl_intra(xg, y);
    EXPECT_EQ(r.period, xg[50] - xg[0]);
    EXPECT_EQ(r.n_cycles, 8);
    // Windows of fewer than 4 samples are skipped; when every window is, no cycle is left. The
    // clock stalls at 3 from sample 3 to the period's end, so the one cycle asked for holds 3.
    Array xs3(400);
    // Here x[50] − x[0] = 3, so the period is 3 and the first window holds just the times 0, 1 and
    // 2.
    for (int i = 0; i < 400; ++i) xs3[i] = i < 3 ? i : (i <= 50 ? 3.0 : i - 47.0);
    try {
        engine.average_tl_intra(xs3, y, 1);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Nenhum ciclo completo encontrado no sinal.");
    }
    // The second window, from 3 up to 6, holds the 48 stalled samples plus the times 4 and 5, 50
    // in all, so one of the two cycles counts.
    EXPECT_EQ(engine.average_tl_intra(xs3, y, 2).n_cycles, 1);
    // Non-finite values and too few samples.
    Array yn = y;
    yn[10] = std::numeric_limits<double>::quiet_NaN();
    Array xs(400);
    // A regular clock, so that the NaN in yn is the only reason for the error.
    for (int i = 0; i < 400; ++i) xs[i] = i * 1e-3;
    EXPECT_THROW(engine.average_tl_intra(xs, yn), Error);
    EXPECT_THROW(engine.average_tl_intra({}, {}), Error);
    EXPECT_THROW(engine.average_tl_intra({0, 1}, {1, 2}), Error);
    EXPECT_THROW(engine.average_tl_intra({0, 1, 2}, {1, 2}), Error);
}

TEST(AveragingCycles, AutocorrelationMatchesDirectSums) {
    const auto signal = load_reference("signal.json");
    for (const auto& c : signal["autocorrelation"]) {
        const Array y = to_array(c["y"]);
        // The reference values belong to the signal with its mean removed, so the centring is done
        // here before the call.
        Array yc(y.size());
        double mean = 0;
        for (double v : y) mean += v;
        mean /= static_cast<double>(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) yc[i] = y[i] - mean;
        expect_close(tl::autocorrelation(yc), to_array(c["expected"]), 1e-12, 1e-12);
    }
    Array y(5000);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.01 * i * i) + 0.3 * std::cos(0.7 * i);
    const Array a = tl::autocorrelation(y);
    for (std::size_t k : {0u, 1u, 17u, 999u, 4999u}) {
        double s = 0;
        // The products stop at the end of the signal and do not wrap round: lag 4999 has the
        // single term y[0] * y[4999].
        for (std::size_t i = 0; i + k < y.size(); ++i) s += y[i] * y[i + k];
        // The tolerance scales with a[0], the sum of squares, because a sum at another lag can
        // nearly cancel and leave no useful size of its own.
        EXPECT_NEAR(a[k], s, 1e-10 * a[0]) << k;
    }
}
