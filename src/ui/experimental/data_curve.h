#pragma once
// The look of a measured data curve from the Graph tab's curve-format controls.
#include "figure/lines.h"

namespace kovra {

class SidebarUI;

// Line style, marker (circles without a line when both are empty), marker size, the curve label
// and a colour kept away from red (empty: the automatic colour), pickable, drawn at z = 3.
fig::LineOptions data_curve_options(const SidebarUI* s, double linewidth);

}  // namespace kovra
