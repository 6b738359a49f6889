#pragma once
// How the batch actions read the fields of the Lote sub-tab.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/batch/sample_result.h"

class QComboBox;

namespace kovra::batch_fields {

// Column positions of the sample files; (0, 1) when either text is not a whole number.
std::pair<int, int> columns(const QComboBox* col_x, const QComboBox* col_y);

// The fit a batch uses: "Nenhum" and separator rows become "Ajuste Inteligente (IA)".
std::string fit_choice(const std::string& menu_text);

// A trimmed text as a finite number.
std::optional<double> number(const std::string& text);

// Parameter labels: comma-separated, trimmed, empty pieces dropped; an empty text is "all".
std::optional<std::vector<std::string>> param_keys(const std::string& text);

// "θ:10, tc=1000": pieces with ':' (or '=') cut at the first one; a factor that is not a
// number, or a piece without either sign, is ignored.
std::map<std::string, double> display_factors(const std::string& text);

// One X label per sample: the typed labels for the first samples, the samples' own labels for
// the rest; typed labels beyond the samples are left out.
std::vector<std::string> axis_labels(const std::string& text, const std::vector<SampleResult>& samples);

// The calibration factor; 0, empty or not a number gives 1.
double calibration_factor(const std::string& text);

}  // namespace kovra::batch_fields
