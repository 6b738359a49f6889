#pragma once
// A 3D axes: a box of aspect 4:4:3 seen by elevation and azimuth in perspective, with panes, grid,
// ticks and labels on visible edges, and 3D artists (surfaces, lines, markers, texts, filled
// contours on a plane) drawn as one scene in back-to-front order. 2D artists (texts and arrows in
// axes fractions, legends) stay on the flat screen area of the axes.
#include <QLineF>
#include <QPolygonF>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figure/axes.h"
#include "figure/three_d/collections3d.h"
#include "figure/three_d/projection3d.h"

namespace kovra::fig {

class Axes3D : public Axes {
public:
    Axes3D(Figure* figure, std::optional<SubplotSlot> slot);
    AxesKind kind() const override { return AxesKind::ThreeD; }

    // ---- view --------------------------------------------------------------------------------------
    void view_init(double elev_deg, double azim_deg);
    double elev() const { return elev_; }
    double azim() const { return azim_; }
    // The camera for the current limits and box (no redraw needed).
    Projection3D projection() const;
    // A data point -> normalised coordinates -1 ... 1 of the axes area, and depth.
    Projected project(double x, double y, double z) const;
    QPointF pixel_to_ndc(QPointF pixel) const { return Projection3D::from_pixel(pixel, bbox()); }
    // Where the ray of sight under `pixel` meets the plane z = c (nullopt: parallel or behind).
    std::optional<Vec3> pointer_on_plane(QPointF pixel, double c) const;

    // ---- z axis and box -------------------------------------------------------------------------------
    Range get_zlim() const;
    void set_zlim(double lo, double hi);
    void set_zlim(std::optional<double> lo, std::optional<double> hi);
    AxisSide& zaxis() { return zside_; }
    const AxisSide& zaxis() const { return zside_; }
    void set_zlabel(std::string text);
    void set_zlabel(std::string text, const LabelStyle& style);
    const std::string& get_zlabel() const { return zside_.label; }
    void set_zticklabels_visible(bool on) { zside_.show_tick_labels = on; }
    // Panes (the three back faces of the box); hidden together with everything else by
    // set_axis_on(false), the bare presentation.
    void set_panes_visible(bool on) { panes_on_ = on; }
    bool panes_visible() const { return panes_on_; }
    void set_pane_color(const QColor& c) { pane_color_ = c; }
    void set_pane_edge_color(const QColor& c) { pane_edge_color_ = c; }

    // ---- plotting -------------------------------------------------------------------------------------
    std::shared_ptr<Surface3D> plot_surface(SurfaceData data, const SurfaceOptions& options = {});
    std::shared_ptr<Line3D> plot3D(std::vector<double> x, std::vector<double> y, std::vector<double> z,
                                   LineOptions options = {});
    std::shared_ptr<Text3D> text3D(double x, double y, double z, std::string text, const TextOptions& options = {});
    std::shared_ptr<PlaneContourf3D> contourf_on_plane(SurfaceData data, const PlaneContourOptions& options);

    // ---- mouse rotation (the canvas forwards a left-button drag) -------------------------------------------
    void start_rotation(QPointF pixel);
    // Turns the view by the drag since start_rotation; false when no rotation is going on.
    bool rotate_to(QPointF pixel);
    void end_rotation() { rotating_ = false; }
    bool rotating() const { return rotating_; }
    void set_mouse_rotation(bool on) { mouse_rotation_ = on; }
    bool mouse_rotation() const { return mouse_rotation_; }

    // ---- overrides ---------------------------------------------------------------------------------------
    // A point of the floor (z at its lower limit) <-> pixels.
    QPointF data_to_pixel(double x, double y) const override;
    std::optional<QPointF> pixel_to_data(QPointF pixel) const override;
    void autoscale_view() override;

    // As last drawn: the tick label boxes of the three axes (for overlap checks) and the scene size.
    const std::vector<QRectF>& drawn_tick_label_boxes() const { return tick_boxes_; }
    // Boxes of the x, y and z labels as last drawn (rotated along their edges; empty when none).
    const std::array<QPolygonF, 3>& drawn_axis_label_shapes() const { return label_shapes_; }
    // The tick marks of the x, y and z axes as last drawn, each from its outer to its inner end.
    const std::array<std::vector<QLineF>, 3>& drawn_tick_marks() const { return tick_marks_; }
    // What the axes really covered at the last drawing: the projected box, the scene, tick labels
    // and axis labels (the axes area itself is usually wider). The title goes above it and a colour
    // bar beside it.
    QRectF drawn_content_extent() const { return content_; }
    std::size_t drawn_primitives() const { return drawn_primitives_; }

protected:
    void draw_grid(const RenderContext& ctx, const QRectF& box) override;
    void draw_artists(const RenderContext& ctx, const QRectF& box) override;
    void draw_frame(const RenderContext& ctx, const QRectF& box) override {}
    void draw_axis_decorations(const RenderContext& ctx, const QRectF& box) override;
    void draw_title(const RenderContext& ctx, const QRectF& box) override;

private:
    Limits3D limits() const;
    void draw_axis(const RenderContext& ctx, const Projection3D& proj, const QRectF& box, int axis);

    double elev_ = 30.0, azim_ = -60.0;
    SharedAxis z_;
    AxisSide zside_;
    bool panes_on_ = true;
    QColor pane_color_ = QColor(242, 242, 242);
    QColor pane_edge_color_ = QColor(220, 220, 220);
    bool rotating_ = false, mouse_rotation_ = true;
    QPointF press_;
    double press_elev_ = 0.0, press_azim_ = 0.0;
    std::vector<QRectF> tick_boxes_;
    std::array<QPolygonF, 3> label_shapes_;
    std::array<std::vector<QLineF>, 3> tick_marks_;
    QRectF content_;
    std::size_t drawn_primitives_ = 0;
    std::vector<Primitive3D> scene_storage_;  // room for the scene's items, kept between drawings
};

}  // namespace kovra::fig
