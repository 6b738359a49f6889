#pragma once
// One sample of a batch: a measured curve, its colour, and the fit of the last run with its
// derived quantities.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/analysis/fit_models.h"
#include "core/numerics/parameter_errors.h"
#include "core/types.h"

namespace kovra {

// A derived quantity: a number, or a text for the entries "model" and "eq" of thermal-lens fits.
using DerivedValue = std::variant<double, std::string>;

// Derived quantities by name, in the order they were set.
class DerivedMap {
public:
    using Entry = std::pair<std::string, DerivedValue>;

    // Replaces the value of an existing name in place.
    void set(const std::string& name, DerivedValue value);
    // nullptr when there is no such name.
    const DerivedValue* find(std::string_view name) const;
    // The number of that name; nullopt when absent or a text.
    std::optional<double> number(std::string_view name) const;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

struct SampleResult {
    std::string label;
    // The curve, x ascending: the curve as loaded, or the average decay of the last run that
    // averaged cycles.
    Array x, y;
    // Colour text; empty until a plot gives the sample one.
    std::string color;
    // The last run's fit; `popt` empty means not fitted.
    std::string model;
    Array popt;
    std::vector<std::string> plabels;
    std::optional<double> r2;
    ModelFunction func;
    // Standard errors of popt, in its order.
    numerics::ParameterErrors uncertainty;
    DerivedMap derived;
    // Why the last run failed for this sample; empty when it did not.
    std::string error;
    bool averaged = false;
    // The curve as added; every fit run starts again from it, so an average is never averaged
    // again.
    Array x_loaded, y_loaded;

    bool fitted() const { return !popt.empty(); }
    // Forgets the fit (model, parameters, labels, R², function, errors, derived quantities).
    void clear_fit();
};

}  // namespace kovra
