// The batch of samples: adding and emptying it, and fitting all of it with the panel's settings.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <exception>
#include <map>
#include <string>

#include "core/error.h"
#include "ui/batch/batch_fit_progress.h"
#include "ui/batch/batch_fields.h"
#include "ui/busy.h"
#include "ui/dialogs.h"
#include "ui/experimental/experimental_tables.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra {

using namespace plot_ui_support;

namespace batch_fields {

// Both columns fall back together: '3' with an unreadable second text gives 0 and 1, not 3 and 1.
// The numbers are not checked against any file here.
std::pair<int, int> columns(const QComboBox* col_x, const QComboBox* col_y) {
    if (!col_x || !col_y) return {0, 1};
    const auto x = parse_int(col_x->currentText().toStdString());
    const auto y = parse_int(col_y->currentText().toStdString());
    if (!x || !y) return {0, 1};
    return {*x, *y};
}

// A separator line of the menu is no fit, so choosing one means the intelligent fit. The two
// automatic entries are exempt from the separator test and pass through unchanged.
std::string fit_choice(const std::string& menu_text) {
    const bool automatic = menu_text == "Ajuste Inteligente (IA)" || menu_text == "Automático (Melhor Ajuste)";
    if (is_fit_separator(menu_text) && !automatic) return "Ajuste Inteligente (IA)";
    return menu_text;
}

std::optional<double> number(const std::string& text) { return parse_finite(trim(text)); }

// Blank text gives nullopt, while text holding only commas gives an empty list, so callers can
// tell the two apart. Empty pieces are dropped: 'a, ,b' gives a and b.
std::optional<std::vector<std::string>> param_keys(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& piece : split(t, ','))
        if (std::string k = trim(piece); !k.empty()) keys.push_back(std::move(k));
    return keys;
}

// Accepts either sign between name and factor: 'k=1000, D:2' gives k 1000 and D 2. Pieces without
// a sign or a readable number are skipped, and a repeated name keeps its last factor.
std::map<std::string, double> display_factors(const std::string& text) {
    std::string t = trim(text);
    std::replace(t.begin(), t.end(), '=', ':');
    std::map<std::string, double> factors;
    for (const auto& piece : split(t, ',')) {
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos) continue;
        const auto factor = parse_double(trim(piece.substr(colon + 1)));
        if (!factor) continue;
        factors[trim(piece.substr(0, colon))] = *factor;
    }
    return factors;
}

// Gives exactly one label per sample: typed ones first, then the samples' own. Empty pieces are
// dropped before counting, so 'A,,B' for three samples gives A, B and the third sample's label;
// surplus typed labels are ignored.
std::vector<std::string> axis_labels(const std::string& text, const std::vector<SampleResult>& samples) {
    std::vector<std::string> typed;
    for (const auto& piece : split(trim(text), ','))
        if (std::string label = trim(piece); !label.empty()) typed.push_back(std::move(label));
    std::vector<std::string> labels;
    labels.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) labels.push_back(i < typed.size() ? typed[i] : samples[i].label);
    return labels;
}

// Zero counts as no factor, just like unreadable text, and gives 1.0; a negative number is kept.
double calibration_factor(const std::string& text) {
    const auto v = number(text);
    return v && *v != 0.0 ? *v : 1.0;
}

}  // namespace batch_fields

void PlotUI::_batch_update_label() {
    // The panel or its label may not exist, in which case there is nothing to update.
    SidebarUI* s = sidebar();
    if (!s || !s->batch_files_label) return;
    s->batch_files_label->setText(QString::fromStdString(std::to_string(batch_engine.n()) + " amostra(s) no lote"));
}

void PlotUI::batch_add_sample() {
    const std::vector<std::string> paths = dialogs().open_files("Adicionar amostra(s) ao lote", data_file_types());
    if (paths.empty()) return;
    SidebarUI* s = sidebar();
    // Read once, so the same column pair applies to each file chosen in this call.
    const auto [col_x, col_y] = batch_fields::columns(s ? s->batch_col_x : nullptr, s ? s->batch_col_y : nullptr);
    int added = 0;
    for (const auto& path : paths) {
        // Each file has its own try block, so one that fails is reported by name and the remaining
        // ones are still added.
        try {
            batch_engine.add_from_file(path, "", col_x, col_y);
            ++added;
        } catch (const std::exception& e) {
            const std::string base = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
            dialogs().warning("Aviso", "Falha em " + base + ":\n" + e.what());
        }
    }
    _batch_update_label();
    if (added > 0) dialogs().info("Lote", std::to_string(added) + " amostra(s) adicionada(s).");
}

void PlotUI::batch_clear() {
    batch_engine.clear();
    _batch_update_label();
}

// Reads the panel's settings, falling back where a widget is missing, and runs the fit over the
// whole batch. Returns the fit name actually used, which differs from the menu text when a
// separator was selected.
std::string PlotUI::_batch_fit() {
    using namespace batch_fields;
    SidebarUI* s = sidebar();
    const std::string fit = fit_choice(text(s ? s->fit_type : nullptr, "Ajuste Inteligente (IA)"));
    const std::optional<double> beam = number(text(s ? s->batch_beam_radius : nullptr));
    const bool average = checked(s ? s->batch_avg_cycles : nullptr, false);
    const std::optional<int> n_cycles = parse_int(text(s ? s->batch_n_cycles : nullptr));
    std::optional<ShenGeometry> geometry;
    // The geometry is passed only for this fit and stays empty for the others. Unreadable numbers
    // become 1.0 for m and 1.5 for V, while M is handed on as trimmed text.
    if (fit == BatchEngine::FULL_SHEN) {
        geometry = ShenGeometry{{"m", number(text(s ? s->batch_geo_m : nullptr)).value_or(1.0)},
                                {"M", trim(text(s ? s->batch_geo_M : nullptr))},
                                {"V", number(text(s ? s->batch_geo_V : nullptr)).value_or(1.5)}};
    }

    // Declared before the progress object, so it is destroyed after it: the busy state covers the
    // whole fit and also ends if fit_all throws.
    BusyScope busy;
    BatchFitProgress progress(dialogs(), static_cast<int>(batch_engine.n()), [this] {
        if (app_parent) app_parent->back_to_home();
    });
    batch_engine.fit_all(fit, beam, average, n_cycles, geometry, progress.callbacks());
    return fit;
}

}  // namespace kovra
