// Adding samples and fitting whole batches: the reference runs on the five-sample batch and on
// synthetic samples, the geometry map, column positions, and what a run leaves in each sample.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "core/analysis/experimental_engine.h"
#include "core/analysis/fit_models.h"
#include "core/batch/batch_engine.h"
#include "core/batch/batch_reference.h"
#include "core/error.h"
#include "core/reference_data.h"

namespace kovra {
namespace {

using namespace batch_test;

std::string data_file(const std::string& name) { return std::string(KOVRA_TEST_DATA) + "/" + name; }

// A text file of `cols` columns whose column k holds (k + 1)·100 + row, rows ascending.
std::string write_columns(const QTemporaryDir& dir, std::size_t cols) {
    const std::string path = dir.filePath(QString("c%1.txt").arg(cols)).toStdString();
    // The stream's destructor flushes and closes the file on return, so the caller reads it
    // complete.
    std::ofstream out(path);
    for (int row = 0; row < 5; ++row) {
        for (std::size_t k = 0; k < cols; ++k) out << (k ? "\t" : "") << (k + 1) * 100 + row;
        out << "\n";
    }
    return path;
}

TEST(BatchAddFromFile, ColumnPositionsAsTheReferenceChooses) {
    QTemporaryDir dir;
    for (const auto& c : reference()["column_choice"]) {
        SCOPED_TRACE(c.dump());
        ExperimentalEngine exp;
        BatchEngine batch(exp);
        const SampleResult& s = batch.add_from_file(write_columns(dir, c["ncols"].get<std::size_t>()), "",
                                                    c["col_x"].get<int>(), c["col_y"].get<int>());
        // The first value identifies the column that was read: index 2 must show (2 + 1)·100 =
        // 300. Rows ascend within each column, so sorting by x leaves row 0 in front.
        EXPECT_EQ(s.x.front(), (c["x_index"].get<int>() + 1) * 100.0);
        EXPECT_EQ(s.y.front(), (c["y_index"].get<int>() + 1) * 100.0);
        // The batch reads into a table of its own.
        EXPECT_FALSE(exp.df.has_value());
    }
}

TEST(BatchAddFromFile, LabelsFromPaths) {
    for (const auto& c : reference()["label_from_path"])
        EXPECT_EQ(label_from_path(c["path"].get<std::string>()), c["label"].get<std::string>());
}

TEST(BatchAddFromFile, KeepsTheLoadedTableAndPassesReadErrors) {
    ExperimentalEngine exp;
    exp.load_file(data_file("gaussiana.csv"));
    // A copy, not a reference: a reference would follow any change the batch made to the engine's
    // table, and the comparison below would prove nothing.
    const DataTable before = *exp.df;
    BatchEngine batch(exp);
    const SampleResult& s = batch.add_from_file(data_file("lote/amostra_3.txt"));
    EXPECT_EQ(s.label, "amostra_3");
    EXPECT_EQ(s.x.size(), 500u);
    EXPECT_EQ(exp.df->columns, before.columns);
    try {
        batch.add_from_file(data_file("nao_existe.txt"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // rfind with position 0 can match only at the very start, so this tests the prefix and
        // leaves the detail after it free.
        EXPECT_EQ(std::string(e.what()).rfind("Falha na Extração de Dados: ", 0), 0u) << e.what();
    }
    // Only the first file counts; a failed read must not leave a half-built sample behind.
    EXPECT_EQ(batch.n(), 1u);
}

TEST(BatchAddSample, SortsByXKeepingPairs) {
    ExperimentalEngine exp;
    BatchEngine batch(exp);
    const SampleResult& s = batch.add_sample("a", {3, 1, 2, 1}, {30, 10, 20, 11}, "crimson");
    // The two points at x = 1 keep their input order, 10 before 11, so a sort that reorders equal
    // keys would fail here.
    EXPECT_EQ(s.x, (Array{1, 1, 2, 3}));
    EXPECT_EQ(s.y, (Array{10, 11, 20, 30}));
    EXPECT_EQ(s.color, "crimson");
    EXPECT_FALSE(s.fitted());
    EXPECT_TRUE(s.derived.empty());
    // Curves of unequal length are refused before anything is stored, so the count below stays at
    // 1.
    EXPECT_THROW(batch.add_sample("b", {1, 2}, {1}), Error);
    EXPECT_EQ(batch.n(), 1u);
}

GeometryValue geometry_value(const Json& v) {
    // Text is passed on as text, so that turning it into a number, or refusing it, is left to
    // read_shen_geometry.
    if (v.is_string()) return v.get<std::string>();
    return v.get<double>();
}

TEST(BatchGeometry, ReadAsTheReferenceReads) {
    for (const auto& c : reference()["geometry"]) {
        SCOPED_TRACE(c.dump());
        if (c["geometry"].is_null()) continue;  // no map: not the full model
        ShenGeometry g;
        bool has_null = false;
        for (const auto& [k, v] : c["geometry"].items()) {
            if (v.is_null()) has_null = true;  // a null has no counterpart in a typed map
            else g[k] = geometry_value(v);
        }
        // One null drops the whole case, since the map without that key would be a different input
        // from the one the reference ran.
        if (has_null) continue;
        if (c["fails"].get<bool>()) {
            try {
                read_shen_geometry(g);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                // The message has to name the offending key; the rest of its wording is not fixed.
                EXPECT_NE(std::string(e.what()).find(c["bad_key"].get<std::string>()), std::string::npos);
            }
            continue;
        }
        const ShenSetup s = read_shen_geometry(g);
        EXPECT_EQ(s.m, c["m"].get<double>());
        EXPECT_EQ(s.V, c["V"].get<double>());
        if (c["M"].is_null()) EXPECT_FALSE(s.M.has_value());
        else EXPECT_EQ(s.M, c["M"].get<double>());
    }
}

// ---- whole runs ----------------------------------------------------------------------------

bool fragile(const Json& diagnostics, const std::string& label) {
    // A label with no entry, or an entry without the flag, counts as not fragile, so values are
    // compared in full unless the reference says otherwise.
    for (const auto& d : diagnostics)
        if (d["label"] == label) return d.value("fragile", false);
    return false;
}

// The equation texts carry five digits; they are compared where the near-best starts of the
// reference agree well beyond that.
bool digits_settled(const Json& diagnostics, const std::string& label) {
    // With no near_best record the text is compared. At a spread of 1e-6, a value printed as
    // 2.0000e-03 moves by about 2e-9, far less than the 1e-7 its last digit stands for.
    for (const auto& d : diagnostics)
        if (d["label"] == label && d.contains("near_best"))
            return number(d["near_best"]["max_rel_param_spread"]) < 1e-6;
    return true;
}

// Compares what must hold for each sample first (model, labels, error, R², counts), then the
// values that depend on which minimum the fit reached. A failed ASSERT returns from this helper
// only, so the caller goes on to its next sample.
void expect_sample_like(const SampleResult& s, const Json& want, bool is_fragile, bool settled) {
    SCOPED_TRACE(s.label);
    EXPECT_EQ(s.model, want["model"].is_null() ? "" : want["model"].get<std::string>());
    EXPECT_EQ(s.plabels, texts(want["plabels"]));
    EXPECT_EQ(s.error, want["error"].is_null() ? "" : want["error"].get<std::string>());
    EXPECT_EQ(s.averaged, want["averaged"].get<bool>());
    if (want["r2"].is_null()) {
        EXPECT_FALSE(s.r2.has_value());
    } else {
        ASSERT_TRUE(s.r2.has_value());
        EXPECT_NEAR(*s.r2, number(want["r2"]), 1e-7);
    }
    ASSERT_EQ(s.popt.size(), want["popt"].size());
    EXPECT_EQ(s.derived.size(), want["derived"].size());
    // A fragile sample still has to match in R² and in the number of parameters and derived
    // entries, but not in their values.
    if (is_fragile) return;
    testing::expect_close(s.popt, numbers(want["popt"]), 1e-4, 0.0, "popt");
    for (const auto& [key, v] : want["derived"].items()) {
        const DerivedValue* got = s.derived.find(key);
        ASSERT_NE(got, nullptr) << key;
        if (v.is_string()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(*got)) << key;
            // Skipped only after the checks above, so even an unsettled equation must be present
            // and be text.
            if (key == "eq" && !settled) continue;
            EXPECT_EQ(std::get<std::string>(*got), v.get<std::string>()) << key;
        } else {
            ASSERT_TRUE(std::holds_alternative<double>(*got)) << key;
            testing::expect_close({std::get<double>(*got)}, {number(v)}, 1e-4, 0.0, key);
        }
    }
}

// exp has to be declared before batch, which is constructed from it: members are built in
// declaration order and destroyed in reverse.
struct Batch {
    ExperimentalEngine exp;
    BatchEngine batch{exp};
};

void load_samples(Batch& run, const Json& c) {
    // A case gives either file names or inline curves; when files are present the inline samples
    // are not loaded, as they serve only as expected results.
    if (c.contains("files")) {
        for (const auto& f : c["files"]) run.batch.add_from_file(data_file(f.get<std::string>()));
        return;
    }
    for (const auto& s : c["samples"]) run.batch.add_sample(s["label"], numbers(s["x"]), numbers(s["y"]));
}

void fit_as_reference(Batch& run, const Json& a) {
    std::optional<double> radius;
    if (a.contains("beam_radius_m")) radius = a["beam_radius_m"].get<double>();
    std::optional<ShenGeometry> geometry;
    if (a.contains("shen_geometry")) {
        // Creates the map even if the loop adds nothing, because a geometry given without entries
        // is not the same argument as no geometry.
        geometry.emplace();
        for (const auto& [k, v] : a["shen_geometry"].items()) (*geometry)[k] = geometry_value(v);
    }
    run.batch.fit_all(a["fit_type"].get<std::string>(), radius, false, std::nullopt, geometry);
}

std::vector<std::string> categories_for(const Batch& run, const Json& series) {
    // The five-sample batch is recognised by its size and first label and calibrated against these
    // fixed categories; other batches use the labels of the series. The size is tested first, so
    // samples[0] is not read on an empty batch.
    if (run.batch.n() == 5 && run.batch.samples[0].label == "amostra_1") return {"1:0", "1:2", "1:1", "2:1", "0:1"};
    return texts(series["labels"]);
}

void expect_reports_like(const Batch& run, const Json& c, bool any_fragile) {
    for (const auto& t : c["tables"]) {
        const ParamTable got = table_with_args(run.batch, t["args"]);
        EXPECT_EQ(got.headers, texts(t["headers"]));
        ASSERT_EQ(got.rows.size(), t["rows"].size());
        // A single fragile sample switches off the cell comparison for the whole table, while the
        // headers and the number of rows have still been checked.
        if (any_fragile) continue;
        for (std::size_t r = 0; r < got.rows.size(); ++r) EXPECT_EQ(got.rows[r], texts(t["rows"][r])) << "row " << r;
    }
    for (const auto& s : c["series"]) {
        const std::string key = s["key"].get<std::string>();
        SCOPED_TRACE("series " + key);
        if (s["error"].get<bool>()) {
            EXPECT_THROW(run.batch.parameter_series(key, s["scale"].get<double>()), Error);
            continue;
        }
        const auto [values, labels] = run.batch.parameter_series(key, s["scale"].get<double>());
        EXPECT_EQ(labels, texts(s["labels"]));
        // The series itself is valid here, but no calibration can be made from it, so the labels
        // are checked and the calibration must throw.
        if (!s["calibration_error"].is_null()) {
            EXPECT_THROW(run.batch.calibration(values, categories_for(run, s)), Error);
            continue;
        }
        const Calibration cal = run.batch.calibration(values, categories_for(run, s));
        EXPECT_EQ(cal.categories, texts(s["calibration"]["categories"]));
        if (any_fragile) continue;
        testing::expect_close(values, numbers(s["values"]), 1e-4, 0.0, "values");
        EXPECT_EQ(cal.equation, s["calibration"]["equation"].get<std::string>());
    }
    for (const auto& st : c["stacks"]) {
        const auto traces = run.batch.stack_spectra(st["offset_frac"].get<double>(), st["normalize"].get<bool>());
        ASSERT_EQ(traces.size(), st["offsets"].size());
        for (std::size_t i = 0; i < traces.size(); ++i) {
            // Stacks are checked even in fragile runs and to a much tighter bound than the fitted
            // values above. The reference stores only the first and last shifted point of each
            // trace.
            EXPECT_NEAR(traces[i].offset, number(st["offsets"][i]), 1e-12);
            const Array ends{traces[i].y_shifted.front(), traces[i].y_shifted.back()};
            testing::expect_close(ends, numbers(st["y_shifted_first_last"][i]), 1e-12, 1e-12, "ends");
        }
    }
}

TEST(BatchFitAll, MatchesReferenceRuns) {
    const Json& cases = reference()["fit_all"];
    // A case whose label begins with "run 2" fits the batch of the case just before it again,
    // without reloading, to show what a second run does to fitted samples. The order of cases in
    // the reference therefore matters, and the first one cannot be a "run 2". The pointer stays
    // valid as runs grows, because each Batch sits behind a unique_ptr and does not move.
    Batch* previous = nullptr;
    std::vector<std::unique_ptr<Batch>> runs;
    for (const auto& c : cases) {
        const std::string label = c["label"].get<std::string>();
        SCOPED_TRACE(label);
        const bool again = label.rfind("run 2", 0) == 0;
        if (!again) {
            runs.push_back(std::make_unique<Batch>());
            load_samples(*runs.back(), c);
        }
        Batch& run = again ? *previous : *runs.back();
        previous = &run;
        if (c["fails"].get<bool>()) {
            // A made-up earlier fit must survive the refused call.
            for (std::size_t i = 0; i < run.batch.n(); ++i) {
                // The expected samples double as the earlier fit, so if the refused call alters
                // one of the copied fields, the comparison below shows it.
                const SampleResult old = batch_test::sample_from(c["samples"][i]);
                SampleResult& s = run.batch.samples[i];
                s.model = old.model;
                s.popt = old.popt;
                s.plabels = old.plabels;
                s.r2 = old.r2;
            }
            EXPECT_THROW(fit_as_reference(run, c["fit_args"]), Error);
        } else {
            fit_as_reference(run, c["fit_args"]);
            // A sample counts as fitted exactly when it holds a callable model, so neither may be
            // set or cleared without the other.
            for (const auto& s : run.batch.samples) EXPECT_EQ(s.fitted(), static_cast<bool>(s.func)) << s.label;
        }
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(run.batch.n(), c["samples"].size());
        bool any_fragile = false;
        for (std::size_t i = 0; i < run.batch.n(); ++i) {
            const bool f = fragile(c["diagnostics"], run.batch.samples[i].label);
            any_fragile = any_fragile || f;
            expect_sample_like(run.batch.samples[i], c["samples"][i], f,
                               digits_settled(c["diagnostics"], run.batch.samples[i].label));
        }
        expect_reports_like(run, c, any_fragile);
    }
}

// ---- what a run leaves in a sample ---------------------------------------------------------

// A chopped thermal-lens recording: `cycles` periods of 0.02 s, each a decay while the
// excitation is on and a recovery while it is off.
std::pair<Array, Array> chopped_signal(int cycles) {
    const double period = 0.02, half = period / 2;
    // The level at the end of the decay, where the recovery starts, so the curve has no jump at
    // half a period. With the model I·[1 − θ/(1 + 2·tc/t)]² this is (1 − 0.2/1.4)² ≈ 0.735.
    const double low = m_thermal_lens({half}, 1.0, 0.2, 0.002)[0];
    Array t, y;
    for (int k = 0; k < cycles * 200; ++k) {
        const double time = 1e-4 + k * period / 200;
        const double phase = std::fmod(time, period);
        t.push_back(time);
        // The floor of 1e-5 keeps the model away from t = 0, where 2·tc/t divides by zero;
        // rounding in fmod can put a sample right on a period boundary. The recovery lasts 0.01 s
        // at a time constant of 0.0005 s, or 20 time constants, so the signal is back at 1 before
        // the next decay starts.
        y.push_back(phase < half ? m_thermal_lens({std::max(phase, 1e-5)}, 1.0, 0.2, 0.002)[0]
                                 : 1.0 - (1.0 - low) * std::exp(-(phase - half) / 0.0005));
    }
    return {t, y};
}

TEST(BatchFitAll, AveragingRunsFromTheLoadedCurveEachTime) {
    Batch run;
    const auto [t, y] = chopped_signal(8);
    run.batch.add_sample("ciclos", t, y);
    run.batch.fit_all("Lente Térmica (Shen)", std::nullopt, true);
    // Bound once and read after each later run, so the test relies on fit_all updating samples in
    // place.
    const SampleResult& s = run.batch.samples[0];
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_TRUE(s.averaged);
    EXPECT_TRUE(s.fitted());
    // The averaged decay gets its own axis starting at 0 and is scaled to begin at 1, whereas the
    // recording starts at 1e-4.
    EXPECT_EQ(s.x.front(), 0.0);
    EXPECT_DOUBLE_EQ(s.y.front(), 1.0);
    const Array decay_x = s.x;
    // Averaging again starts from the recording, not from the decay, and gives the same decay.
    run.batch.fit_all("Lente Térmica (Shen)", std::nullopt, true);
    EXPECT_EQ(s.x, decay_x);
    // A run without averaging goes back to the recording.
    run.batch.fit_all("Linear");
    EXPECT_FALSE(s.averaged);
    EXPECT_EQ(s.x, t);
}

TEST(BatchFitAll, FailedDecayAveragingKeepsTheCurveAndClearsTheFit) {
    Batch run;
    Array x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(i + 1.0);
        y.push_back(2.0 * i + 1.0);  // a ramp: no period to find
    }
    run.batch.add_sample("rampa", x, y);
    // A successful fit comes first, so that the failing run has a model, an R² and standard errors
    // to clear. The line has two parameters, hence two errors.
    run.batch.fit_all("Linear");
    ASSERT_TRUE(run.batch.samples[0].fitted());
    ASSERT_EQ(run.batch.samples[0].uncertainty.se.size(), 2u);
    run.batch.fit_all("Linear", std::nullopt, true);
    const SampleResult& s = run.batch.samples[0];
    // The batch puts its own prefix before the averaging step's message and stores both in the
    // sample; fit_all itself does not throw.
    EXPECT_EQ(s.error, "média das quedas falhou: Não foi possível detectar períodos no sinal.\n"
                       "Verifique se o sinal possui ciclos repetitivos.");
    EXPECT_FALSE(s.averaged);
    EXPECT_FALSE(s.fitted());
    EXPECT_FALSE(s.r2.has_value());
    EXPECT_TRUE(s.uncertainty.empty());
    EXPECT_TRUE(s.model.empty());
    EXPECT_EQ(s.x, x);
    EXPECT_EQ(s.y, y);
    const ParamTable t = run.batch.build_param_table();
    // With no fitted sample left, the table falls back to these two placeholder headers.
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Amostra", "Parâmetros"}));
}

TEST(BatchFitAll, ReportsProgressAndStopsBetweenSamples) {
    Batch run;
    for (int k = 0; k < 4; ++k) run.batch.add_sample("s" + std::to_string(k), {1, 2, 3, 4}, {1.0 + k, 3, 5, 7});
    std::vector<std::pair<int, int>> calls;
    BatchProgress progress;
    progress.on_progress = [&](int done, int total) { calls.emplace_back(done, total); };
    // The report made before any sample is the first call, so the third one follows the second
    // finished sample. The request is therefore seen before sample 2 starts.
    progress.stop_requested = [&] { return calls.size() == 3; };  // after two samples
    // With more threads, later samples could already be under way when the stop is asked for, and
    // the exact list of calls below would not hold.
    progress.threads = 1;
    run.batch.fit_all("Linear", std::nullopt, false, std::nullopt, std::nullopt, progress);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}}));
    EXPECT_TRUE(run.batch.samples[0].fitted());
    EXPECT_TRUE(run.batch.samples[1].fitted());
    EXPECT_FALSE(run.batch.samples[2].fitted());
    EXPECT_FALSE(run.batch.samples[3].fitted());
    EXPECT_EQ(run.batch.n(), 4u);
}

TEST(BatchFitAll, BeamRadiusGivesDiffusivityOnlyWhenPresentAndNotZero) {
    Batch run;
    const Array t = [] {
        Array v;
        for (int i = 0; i < 200; ++i) v.push_back(1e-4 + i * 5e-4);
        return v;
    }();
    run.batch.add_sample("lt", t, m_thermal_lens(t, 1.0, 0.1, 0.004));
    // An absent radius and a radius of zero must behave alike: the fit runs, but no D entry is
    // written.
    for (const std::optional<double> radius : {std::optional<double>(), std::optional<double>(0.0)}) {
        run.batch.fit_all("Lente Térmica + Offset", radius);
        EXPECT_EQ(run.batch.samples[0].derived.find("D"), nullptr);
    }
    run.batch.fit_all("Lente Térmica + Offset", 5e-5);
    const auto D = run.batch.samples[0].derived.number("D");
    ASSERT_TRUE(D.has_value());
    // popt[2] is tc, so D = w²/(4·tc); with w = 5e-5 and tc near 0.004 that is 2.5e-9/0.016 ≈
    // 1.56e-7. The tiny tolerance demands that D come from the very tc stored in the sample.
    EXPECT_NEAR(*D, 5e-5 * 5e-5 / (4.0 * run.batch.samples[0].popt[2]), 1e-20);
    EXPECT_NEAR(run.batch.samples[0].popt[2], 0.004, 1e-6);
}

// Every kind of fit run leaves in the sample the standard errors of the engine's own fit.
TEST(BatchFitAll, SamplesCarryTheErrorsOfTheirFits) {
    Array t;
    for (int i = 0; i < 200; ++i) t.push_back(1e-4 + i * 5e-4);
    Array y = m_thermal_lens(t, 1.0, 0.1, 0.004);
    // A repeatable ripple in place of random noise. Without it the thermal-lens fits would leave
    // almost no residual, and standard errors derived from it could vanish, failing the v > 0
    // check below.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] += 2e-3 * std::sin(3.7 * static_cast<double>(i));
    ExperimentalEngine engine;
    const std::vector<std::pair<std::string, Array>> runs = {
        {"Exp. Decaimento", engine.apply_fit(t, y, "Exp. Decaimento").uncertainty.se},
        {"Lente Térmica (Shen)", engine.fit_thermal_lens_robust(t, y, "Lente Térmica (Shen)").uncertainty.se},
        {BatchEngine::FULL_SHEN, engine.fit_shen_full(t, y).uncertainty.se}};
    for (const auto& [fit_type, se] : runs) {
        Batch run;
        run.batch.add_sample("lt", t, y);
        run.batch.fit_all(fit_type);
        const SampleResult& s = run.batch.samples[0];
        ASSERT_TRUE(s.fitted()) << fit_type << ": " << s.error;
        ASSERT_EQ(se.size(), s.popt.size()) << fit_type;
        // Compared without tolerance: the batch has to run the same fit with the same defaults as
        // the direct engine call.
        EXPECT_EQ(s.uncertainty.se, se) << fit_type;
        for (double v : se) EXPECT_TRUE(std::isfinite(v) && v > 0.0) << fit_type;
    }
}

TEST(BatchFitAll, SamplesSideBySideFitAsOneAfterAnother) {
    Batch one, many;
    for (Batch* b : {&one, &many})
        for (int i = 1; i <= 5; ++i) b->batch.add_from_file(data_file("lote/amostra_" + std::to_string(i) + ".txt"));
    const auto [t, y] = chopped_signal(6);
    for (Batch* b : {&one, &many}) {
        b->batch.add_sample("ciclos", t, y);
        // Two points are too few to contain a cycle, so averaging fails for this sample. It adds
        // an error path to the comparison, next to the recording before it, which averages
        // successfully.
        b->batch.add_sample("curta", {1, 2}, {1, 2});
    }
    BatchProgress sequential, parallel;
    sequential.threads = 1;
    parallel.threads = 4;
    one.batch.fit_all("Lente Térmica + Offset", 5e-5, true, std::nullopt, std::nullopt, sequential);
    many.batch.fit_all("Lente Térmica + Offset", 5e-5, true, std::nullopt, std::nullopt, parallel);
    ASSERT_EQ(one.batch.n(), many.batch.n());
    for (std::size_t i = 0; i < one.batch.n(); ++i) {
        const SampleResult &a = one.batch.samples[i], &b = many.batch.samples[i];
        SCOPED_TRACE(a.label);
        // Exact equality is intended: the thread count may change when a sample is fitted, but not
        // one bit of its parameters.
        EXPECT_EQ(a.popt, b.popt);
        EXPECT_EQ(a.r2, b.r2);
        EXPECT_EQ(a.error, b.error);
        EXPECT_EQ(a.averaged, b.averaged);
        EXPECT_EQ(a.x, b.x);
    }
    // Two equal batches could also be equally wrong, so these lines confirm that both paths were
    // taken. The five files fill indices 0 to 4, which puts the averaged recording at 5 and the
    // failing short sample at 6.
    EXPECT_TRUE(one.batch.samples[5].averaged);
    EXPECT_EQ(one.batch.samples[6].error.rfind("média das quedas falhou: ", 0), 0u);
}

}  // namespace
}  // namespace kovra
