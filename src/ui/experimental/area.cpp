// The total area under the loaded signal, from the raw columns.
#include <exception>

#include "core/numerics/text_format.h"
#include "ui/dialogs.h"
#include "ui/experimental/raw_columns.h"
#include "ui/plot_ui.h"

namespace kovra {

void PlotUI::show_integral() {
    if (_exp_file.empty()) return;
    try {
        const auto [x, y] = experimental::raw_columns(*this);
        const double val = exp_engine.calculate_integral(x, y);
        dialogs().info("Integral", "∫ y dx  =  " + fmt_e(val, 6));
    } catch (const std::exception& e) {
        dialogs().error("Erro", e.what());
    }
}

}  // namespace kovra
