#pragma once
// The two columns chosen in the Graph tab, read raw from the loaded table (ascending x).
#include <QComboBox>

#include <string>
#include <utility>

#include "core/types.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/plot_ui.h"

namespace kovra::experimental {

inline std::string selected_text(const QComboBox* box) { return box ? box->currentText().toStdString() : std::string(); }

inline std::pair<Array, Array> raw_columns(const PlotUI& ws) {
    const SidebarUI* s = ws.sidebar();
    return ws.exp_engine.get_data_xy(selected_text(s ? s->col_x_selector : nullptr),
                                     selected_text(s ? s->col_y_selector : nullptr));
}

}  // namespace kovra::experimental
