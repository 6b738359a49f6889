#pragma once
// A colour bar: an axes beside another one showing the colour scale of an image, filled contours
// or a surface. It takes its room from the axes it belongs to (and from that slot's twins).
#include <memory>
#include <string>

#include "figure/axes.h"
#include "figure/image.h"

namespace kovra::fig {

struct ColorbarOptions {
    double fraction = 0.15;   // share of the parent's width taken
    double pad = 0.05;        // gap between parent and bar, as a share of the parent's width
    double shrink = 1.0;      // bar height relative to the parent's
    double aspect = 20.0;     // height / width of the bar
    std::string label;
    // How far (figure fraction) the bar sits left of its place, toward a parent that draws less
    // wide than its area (3D and polar axes); the bar sets it itself while drawing.
    double shift = 0.0;
};

class Colorbar : public Axes {
public:
    Colorbar(Figure* figure, std::shared_ptr<Axes> parent, std::shared_ptr<ScalarMappable> mappable,
             const ColorbarOptions& options);
    AxesKind kind() const override { return AxesKind::Colorbar; }

    std::shared_ptr<Axes> parent() const { return parent_.lock(); }
    const ColorbarOptions& options() const { return options_; }
    const ScalarMappable& mappable() const { return *mappable_; }
    void set_label(std::string text) { set_ylabel(std::move(text)); }

    void draw(const RenderContext& ctx) override;
    void autoscale_view() override;

    // Parent's box and the bar's box (figure fractions: left, bottom, width, height) for a parent
    // that would have `parent_rect` without the bar.
    static std::pair<std::array<double, 4>, std::array<double, 4>> split(const std::array<double, 4>& parent_rect,
                                                                          const ColorbarOptions& options,
                                                                          double fig_width_px, double fig_height_px);

private:
    // Moves the bar next to what its parent drew in this drawing (the parent draws first).
    void follow_parent();

    std::weak_ptr<Axes> parent_;
    std::shared_ptr<ScalarMappable> mappable_;
    ColorbarOptions options_;
};

}  // namespace kovra::fig
