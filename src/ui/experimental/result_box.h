#pragma once
// The boxes of fit results and parameters, at the top-left corner of the axes in a monospace font:
// white with black text, or on the dark face a dark box with light text.
#include <memory>
#include <string>

namespace kovra::fig {
class Axes;
class Text;
}  // namespace kovra::fig

namespace kovra {

// `style` is the frame's 'round,pad=P' text.
std::shared_ptr<fig::Text> result_box(fig::Axes& ax, const std::string& text, double fontsize, double alpha,
                                      const char* edge, bool dark, const char* style = "round,pad=0.5");

}  // namespace kovra
