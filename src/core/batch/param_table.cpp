// Derived quantities of the plain fits, the number format of the tables and the parameter table.
#include <algorithm>
#include <cmath>

#include "core/batch/batch_engine.h"
#include "core/numerics/text_format.h"

namespace kovra {

namespace {

constexpr const char* MISSING = "—";

// A parameter whose label is the key, else the derived entry of that name; nullopt when none.
std::optional<DerivedValue> lookup(const SampleResult& s, const std::string& key) {
    const std::size_t n = std::min(s.popt.size(), s.plabels.size());
    for (std::size_t k = 0; k < n; ++k)
        if (s.plabels[k] == key) return DerivedValue(s.popt[k]);
    if (const DerivedValue* v = s.derived.find(key)) return *v;
    return std::nullopt;
}

// A found value scaled and formatted; texts are shown as they are, unscaled.
std::string cell(const std::optional<DerivedValue>& v, double factor, int decimals) {
    if (!v) return MISSING;
    if (const double* d = std::get_if<double>(&*v)) return BatchEngine::_fmt(*d * factor, decimals);
    return std::get<std::string>(*v);
}

}  // namespace

DerivedMap BatchEngine::_derive(const std::string& name, const Array& popt) {
    DerivedMap d;
    // In this order, so too few parameters keep what came before them.
    if (name == "Gaussiano" || name == "Lorentziano") {
        if (popt.size() < 3) return d;
        d.set("FWHM", name == "Gaussiano" ? 2.3548 * std::abs(popt[2]) : 2.0 * std::abs(popt[2]));
        d.set("x0", popt[1]);
    } else if (name == "Pseudo-Voigt") {
        if (popt.size() < 2) return d;
        d.set("x0", popt[1]);
    }
    if (name.find("Exp") != std::string::npos && popt.size() >= 2) d.set("tau", popt[1]);
    return d;
}

std::string BatchEngine::_fmt(double v, int decimals) {
    if (!std::isfinite(v)) return format_number(v, 'f', 0);  // nan, inf, -inf
    const double a = std::abs(v);
    if (v != 0.0 && (a < 0.001 || a >= 10000.0)) return fmt_e(v, std::max(2, decimals - 1));
    return fmt_f(v, decimals);
}

std::string BatchEngine::_fmt(const DerivedValue& v, int decimals) {
    if (const double* d = std::get_if<double>(&v)) return _fmt(*d, decimals);
    return std::get<std::string>(v);
}

ParamTable BatchEngine::build_param_table(const std::optional<std::vector<std::string>>& param_keys,
                                          bool include_r2, const std::vector<std::string>& derived_keys,
                                          const std::map<std::string, double>& scale, int decimals) const {
    ParamTable table;
    const auto reference = std::find_if(samples.begin(), samples.end(), [](const auto& s) { return s.fitted(); });
    if (reference == samples.end()) {
        // Nothing fitted: one column of dashes under a header of its own.
        table.headers = {"Amostra", "Parâmetros"};
        for (const auto& s : samples) table.rows.push_back({s.label, MISSING});
        return table;
    }

    const std::vector<std::string> keys = param_keys ? *param_keys : reference->plabels;
    table.headers.push_back("Amostra");
    table.headers.insert(table.headers.end(), keys.begin(), keys.end());
    table.headers.insert(table.headers.end(), derived_keys.begin(), derived_keys.end());
    if (include_r2) table.headers.push_back("R²");

    const auto factor = [&](const std::string& key) {
        const auto it = scale.find(key);
        return it == scale.end() ? 1.0 : it->second;
    };
    table.rows.reserve(samples.size());
    for (const auto& s : samples) {
        std::vector<std::string> row;
        row.reserve(table.headers.size());
        row.push_back(s.label);
        if (!s.fitted()) {
            row.resize(table.headers.size(), MISSING);
            table.rows.push_back(std::move(row));
            continue;
        }
        for (const auto& key : keys) row.push_back(cell(lookup(s, key), factor(key), decimals));
        for (const auto& key : derived_keys) {
            const DerivedValue* v = s.derived.find(key);
            row.push_back(cell(v ? std::optional<DerivedValue>(*v) : std::nullopt, factor(key), decimals));
        }
        if (include_r2) row.push_back(s.r2 ? fmt_f(*s.r2, 4) : MISSING);
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace kovra
