/*
 * Builds the text box from a parsed frame style and a light or dark colour pair, and returns the
 * text so that a caller can still change it.
 */
#include "ui/experimental/result_box.h"

#include "figure/axes.h"
#include "figure/text.h"

namespace kovra {

namespace {
constexpr const char* DARK_BOX_FACE = "#1a1a2e";
constexpr const char* DARK_TEXT = "#ecf0f1";
}  // namespace

std::shared_ptr<fig::Text> result_box(fig::Axes& ax, const std::string& text, double fontsize, double alpha,
                                      const char* edge, bool dark, const char* style) {
    fig::TextBox box = fig::TextBox::parse(style);
    box.facecolor = QColor(QLatin1String(dark ? DARK_BOX_FACE : "white"));
    box.edgecolor = QColor(QLatin1String(edge));
    box.alpha = alpha;
    fig::TextOptions options;
    options.coords = fig::Coords::AxesFraction;
    options.fontsize = fontsize;
    options.family = "DejaVu Sans Mono";
    options.ha = "left";
    options.va = "top";
    options.color = dark ? DARK_TEXT : "black";
    options.zorder = 7.0;
    options.bbox = box;
    // Axes fractions keep the box 2 % inside the corner whatever the data limits; with top
    // alignment, longer text grows downwards.
    return ax.text(0.02, 0.98, text, options);
}

}  // namespace kovra
