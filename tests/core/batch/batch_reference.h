/*
 * Turns entries of batch.json into the batch code's own types, so that tests can set up samples
 * and compare results with the stored ones. Lists of text and numbers are converted first, samples
 * are assembled from them, and a stored table request can be replayed on a live batch. The parsed
 * document is a single object shared by all callers, hence const.
 */
#pragma once
// Reading the batch references: samples as the references write them.
#include <string>
#include <vector>

#include "core/batch/batch_engine.h"
#include "core/batch/sample_result.h"
#include "core/test_fit_support.h"

namespace kovra::batch_test {

using fit_test::Json;
using fit_test::number;
using fit_test::numbers;

inline const Json& reference() {
    static const Json ref = fit_test::load_reference("batch.json");
    return ref;
}

inline std::vector<std::string> texts(const Json& j) {
    std::vector<std::string> out;
    // Anything that is not an array, null included, gives an empty list.
    if (j.is_array())
        for (const auto& e : j) out.push_back(e.get<std::string>());
    return out;
}

// A sample with the fit fields the reference gives (null r2 and model: absent).
inline SampleResult sample_from(const Json& j) {
    SampleResult s;
    s.label = j["label"].get<std::string>();
    if (j.contains("color") && j["color"].is_string()) s.color = j["color"].get<std::string>();
    if (j.contains("model") && j["model"].is_string()) s.model = j["model"].get<std::string>();
    if (j.contains("popt")) s.popt = numbers(j["popt"]);
    if (j.contains("plabels")) s.plabels = texts(j["plabels"]);
    if (j.contains("r2") && !j["r2"].is_null()) s.r2 = number(j["r2"]);
    if (j.contains("derived"))
        for (const auto& [key, v] : j["derived"].items()) {
            // Text and numbers keep their own kinds, because readers of a derived value check
            // which one it holds.
            if (v.is_string()) s.derived.set(key, v.get<std::string>());
            else s.derived.set(key, number(v));
        }
    // The working curve and the loaded one start out equal, as for a sample that has not been
    // averaged.
    if (j.contains("x")) s.x = s.x_loaded = numbers(j["x"]);
    if (j.contains("y")) s.y = s.y_loaded = numbers(j["y"]);
    return s;
}

inline std::vector<SampleResult> samples_from(const Json& j) {
    std::vector<SampleResult> out;
    for (const auto& s : j) out.push_back(sample_from(s));
    return out;
}

// The table built with the reference's arguments (absent ones at their defaults).
inline ParamTable table_with_args(const BatchEngine& batch, const Json& a) {
    // Left unset when the reference names no keys, which is a different request from an empty list
    // of keys.
    std::optional<std::vector<std::string>> keys;
    if (a.contains("param_keys")) keys = texts(a["param_keys"]);
    std::map<std::string, double> scale;
    if (a.contains("scale"))
        for (const auto& [k, v] : a["scale"].items()) scale[k] = v.get<double>();
    const std::vector<std::string> derived = a.contains("derived_keys") ? texts(a["derived_keys"]) : std::vector<std::string>{};
    return batch.build_param_table(keys, a.value("include_r2", true), derived, scale, a.value("decimals", 4));
}

}  // namespace kovra::batch_test
