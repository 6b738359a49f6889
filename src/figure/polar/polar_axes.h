#pragma once
// A polar axes: data are (θ, r) with θ in radians, 0 at the right, counter-clockwise. The radial
// axis runs from its lower limit at the centre to its upper limit at the outer circle; radii below
// the lower limit pass through the centre. Circular grid lines at the radial ticks, radial ones at
// chosen angles labelled in degrees.
#include <QRectF>
#include <optional>
#include <string>
#include <vector>

#include "figure/axes.h"

namespace kovra::fig {

class PolarAxes : public Axes {
public:
    PolarAxes(Figure* figure, std::optional<SubplotSlot> slot);
    AxesKind kind() const override { return AxesKind::Polar; }

    // (θ, r) <-> pixels.
    QPointF data_to_pixel(double theta, double r) const override;
    std::optional<QPointF> pixel_to_data(QPointF pixel) const override;
    bool contains_pixel(QPointF pixel) const override;
    void autoscale_view() override;

    // Radial limits (the x limits stay 0 ... 2π).
    Range get_rlim() const { return get_ylim(); }
    void set_rlim(double lo, double hi) { set_ylim(lo, hi); }
    // Angles of the radial grid lines, in degrees (default every 45°).
    void set_thetagrids(std::vector<double> degrees) { theta_grid_deg_ = std::move(degrees); }
    const std::vector<double>& thetagrids() const { return theta_grid_deg_; }
    // The outer circle (the polar spine).
    Spine& outer_spine() { return outer_; }
    // Centre and radius of the plotting circle in pixels.
    QPointF center_pixel() const;
    double radius_pixels() const;
    // The radial ticks as last drawn.
    const std::vector<double>& drawn_radial_ticks() const { return yside_.drawn_ticks; }
    // Boxes (pixels) of the angle labels and of the title as last drawn (empty when not drawn).
    const std::vector<QRectF>& drawn_angle_label_boxes() const { return angle_boxes_; }
    const std::vector<QRectF>& drawn_radial_label_boxes() const { return radial_boxes_; }
    QRectF drawn_title_box() const { return title_box_; }
    // Where the angle labels go for the current box (used for the title and legend placement).
    struct AngleLabel {
        std::string text;
        QRectF box;
    };
    std::vector<AngleLabel> angle_labels(const RenderContext& ctx) const;
    // Gap between the circle and the angle labels, points.
    static constexpr double ANGLE_LABEL_PAD = 4.0;

protected:
    void draw_face(const RenderContext& ctx, const QRectF& box) override;
    void draw_grid(const RenderContext& ctx, const QRectF& box) override;
    void draw_artists(const RenderContext& ctx, const QRectF& box) override;
    void draw_frame(const RenderContext& ctx, const QRectF& box) override;
    void draw_axis_decorations(const RenderContext& ctx, const QRectF& box) override;
    // Above the angle labels, not just above the box.
    void draw_title(const RenderContext& ctx, const QRectF& box) override;

private:
    std::vector<double> theta_grid_deg_{0, 45, 90, 135, 180, 225, 270, 315};
    Spine outer_;
    std::vector<QRectF> angle_boxes_, radial_boxes_;
    QRectF title_box_;
};

// "45°": whole degrees without decimals, others with up to two.
std::string degree_label(double degrees);

}  // namespace kovra::fig
