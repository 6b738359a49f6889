#pragma once
// Curves: a polyline through data points with a line style and markers; also horizontal lines
// spanning the axes (axhline).
#include <QColor>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figure/artist.h"

namespace kovra::fig {

enum class LineStyle { Solid, Dashed, Dotted, DashDot, None };
enum class Marker { None, Circle, Square, TriangleUp, TriangleDown, Diamond, Plus, Cross, Star, Point, TriangleRight };

// '-', '--', ':', '-.', and '' / 'None' / ' ' for no line; also the names solid, dashed, dotted, dashdot.
// Throws FigureError for anything else.
LineStyle parse_linestyle(std::string_view code);
// 'o' 's' '^' 'v' 'D' '+' 'x' '*' '.' '>' and '' / 'None'. Throws FigureError for anything else.
Marker parse_marker(std::string_view code);
// The dash pattern of a style in multiples of the line width (empty for solid / none).
std::vector<double> dash_pattern(LineStyle style, double linewidth_pt);

// Drops points that lie within `tolerance` (pixels) of the line through their neighbours; the
// ends and every turn beyond the tolerance are kept.
std::vector<QPointF> simplify_polyline(const std::vector<QPointF>& points, double tolerance);

// Draws one marker centred at `center` (pixels); size in pixels (the marker's full width).
void draw_marker(QPainter& p, Marker m, QPointF center, double size_px, const QColor& face, const QColor& edge,
                 double edge_width_px);

// Options for Axes::plot and friends. Colours are colour texts (see colors.h); an empty colour
// takes the next colour of the axes' cycle.
struct LineOptions {
    std::string color;
    double linewidth = 1.5;
    std::string linestyle = "-";
    std::string marker;
    double markersize = 6.0;
    std::string markerfacecolor;  // empty: the line colour
    std::string markeredgecolor;  // empty: the line colour
    int markevery = 1;            // every n-th point gets a marker
    std::string label;
    double zorder = 2.0;
    std::optional<double> alpha;
    std::optional<double> picker;  // pick tolerance in points
};

class Line2D : public Artist {
public:
    Line2D(std::vector<double> x, std::vector<double> y, const LineOptions& options);
    ArtistKind kind() const override { return ArtistKind::Line; }

    const std::vector<double>& xdata() const { return x_; }
    const std::vector<double>& ydata() const { return y_; }
    // Throws FigureError when the lengths differ.
    void set_data(std::vector<double> x, std::vector<double> y);
    void set_xdata(std::vector<double> x);
    void set_ydata(std::vector<double> y);

    QColor color() const { return color_; }
    void set_color(const QColor& c) { color_ = c; }
    void set_color(std::string_view color_text);  // throws FigureError for an undrawable colour
    void set_color(const char* color_text) { set_color(std::string_view(color_text)); }
    double linewidth() const { return linewidth_; }
    void set_linewidth(double w) { linewidth_ = w; }
    LineStyle linestyle() const { return linestyle_; }
    void set_linestyle(LineStyle s) { linestyle_ = s; }
    void set_linestyle(std::string_view code) { linestyle_ = parse_linestyle(code); }
    Marker marker() const { return marker_; }
    void set_marker(Marker m) { marker_ = m; }
    void set_marker(std::string_view code) { marker_ = parse_marker(code); }
    double markersize() const { return markersize_; }
    void set_markersize(double s) { markersize_ = s; }
    int markevery() const { return markevery_; }
    void set_markevery(int n) { markevery_ = n < 1 ? 1 : n; }
    std::optional<QColor> markerfacecolor() const { return marker_face_; }
    void set_markerfacecolor(std::optional<QColor> c) { marker_face_ = c; }
    std::optional<QColor> markeredgecolor() const { return marker_edge_; }
    void set_markeredgecolor(std::optional<QColor> c) { marker_edge_ = c; }

    // x values in axes fraction instead of data (horizontal lines spanning the axes).
    bool x_in_axes_fraction() const { return x_axes_fraction_; }
    void set_x_in_axes_fraction(bool on) { x_axes_fraction_ = on; }
    // y values in axes fraction (vertical lines spanning the axes).
    bool y_in_axes_fraction() const { return y_axes_fraction_; }
    void set_y_in_axes_fraction(bool on) { y_axes_fraction_ = on; }

    void draw(const RenderContext& ctx) override;
    std::optional<DataBounds> data_bounds() const override;
    bool contains(QPointF pixel, double tolerance_px = 0.0) const override;
    std::vector<std::size_t> hit_indices(QPointF pixel, double tolerance_px) const override;

    // Draws a short sample of this line's style (legend handles) inside `box`.
    void draw_sample(const RenderContext& ctx, const QRectF& box) const;
    // The pixel points as last drawn (NaN gaps kept as breaks between runs).
    const std::vector<std::vector<QPointF>>& drawn_runs() const { return runs_; }

protected:
    std::vector<double> x_, y_;
    QColor color_;
    double linewidth_;
    LineStyle linestyle_;
    Marker marker_;
    double markersize_;
    int markevery_;
    std::optional<QColor> marker_face_, marker_edge_;
    bool x_axes_fraction_ = false;
    bool y_axes_fraction_ = false;
    std::vector<std::vector<QPointF>> runs_;       // drawn pixel runs
    std::vector<std::size_t> run_start_index_;     // data index of each run's first point
};

}  // namespace kovra::fig
