#pragma once
// Filled shapes: rectangles, polygons, bands between two curves, and annotation arrows.
#include <QColor>
#include <QPolygonF>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figure/artist.h"

namespace kovra::fig {

struct PatchOptions {
    std::string facecolor = "C0";
    std::string edgecolor = "none";
    double linewidth = 1.0;       // points
    std::string linestyle = "-";
    std::string label;
    double zorder = 1.0;
    std::optional<double> alpha;
    Coords coords = Coords::Data;
    std::optional<double> picker;
};

// A closed polygon in data (or other) coordinates.
class Polygon : public Artist {
public:
    Polygon(std::vector<QPointF> points, const PatchOptions& options);
    ArtistKind kind() const override { return ArtistKind::Patch; }
    const std::vector<QPointF>& points() const { return points_; }
    void set_points(std::vector<QPointF> p) { points_ = std::move(p); }
    QColor facecolor() const { return face_; }
    void set_facecolor(const QColor& c) { face_ = c; }
    QColor edgecolor() const { return edge_; }
    void set_edgecolor(const QColor& c) { edge_ = c; }
    double linewidth() const { return linewidth_; }
    void set_linewidth(double w) { linewidth_ = w; }
    Coords coords() const { return coords_; }

    void draw(const RenderContext& ctx) override;
    std::optional<DataBounds> data_bounds() const override;
    bool contains(QPointF pixel, double tolerance_px = 0.0) const override;
    // Legend sample: a small filled rectangle.
    void draw_sample(const RenderContext& ctx, const QRectF& box) const;

protected:
    std::vector<QPointF> points_;
    QColor face_, edge_;
    double linewidth_;
    std::vector<double> dashes_;
    Coords coords_;
};

// An axis-aligned rectangle (x, y is the lower-left corner).
class Rectangle : public Polygon {
public:
    Rectangle(double x, double y, double width, double height, const PatchOptions& options);
    void set_bounds(double x, double y, double width, double height);
};

// The band between two curves over the same x values (fill_between).
class FillBetween : public Polygon {
public:
    FillBetween(std::vector<double> x, std::vector<double> y1, std::vector<double> y2, const PatchOptions& options);
    ArtistKind kind() const override { return ArtistKind::FillBetween; }
    const std::vector<double>& x() const { return x_; }
    const std::vector<double>& y1() const { return y1_; }
    const std::vector<double>& y2() const { return y2_; }
    void set_data(std::vector<double> x, std::vector<double> y1, std::vector<double> y2);
    void draw(const RenderContext& ctx) override;

private:
    std::vector<double> x_, y1_, y2_;
};

// The ten arrow styles of annotations.
enum class ArrowStyle { Simple, Back, Both, Filled, FilledBoth, BracketTail, BracketBoth, Fancy, SimpleShape, Wedge };
// '->' '<-' '<->' '-|>' '<|-|>' ']-' ']-[' 'fancy' 'simple' 'wedge'; FigureError for anything else.
ArrowStyle parse_arrowstyle(std::string_view code);
std::string arrowstyle_code(ArrowStyle style);

struct ArrowOptions {
    std::string arrowstyle = "-|>";
    double mutation_scale = 20.0;   // head size in points
    double linewidth = 1.5;         // points
    std::string color = "black";
    Coords coords = Coords::Data;
    double zorder = 3.0;
    std::optional<double> alpha;
    std::optional<double> picker;
    std::string label;
};

// An arrow from a tail point to a head point (annotations, Axes::annotate_arrow).
class FancyArrowPatch : public Artist {
public:
    FancyArrowPatch(QPointF tail, QPointF head, const ArrowOptions& options);
    ArtistKind kind() const override { return ArtistKind::Arrow; }

    QPointF tail() const { return tail_; }
    QPointF head() const { return head_; }
    void set_positions(QPointF tail, QPointF head) { tail_ = tail; head_ = head; }
    Coords coords() const { return coords_; }
    void set_coords(Coords c) { coords_ = c; }
    ArrowStyle arrowstyle() const { return style_; }
    void set_arrowstyle(ArrowStyle s) { style_ = s; }
    void set_arrowstyle(std::string_view code) { style_ = parse_arrowstyle(code); }
    double mutation_scale() const { return mutation_; }
    void set_mutation_scale(double m) { mutation_ = m; }
    double linewidth() const { return linewidth_; }
    void set_linewidth(double w) { linewidth_ = w; }
    QColor color() const { return color_; }
    void set_color(const QColor& c) { color_ = c; }
    void set_color(std::string_view color_text);
    void set_color(const char* color_text) { set_color(std::string_view(color_text)); }

    void draw(const RenderContext& ctx) override;
    // Hit on the drawn outline, or within tolerance (at least 4 px) of the shaft.
    bool contains(QPointF pixel, double tolerance_px = 0.0) const override;

private:
    QPointF tail_, head_;
    ArrowStyle style_;
    double mutation_;
    double linewidth_;
    QColor color_;
    Coords coords_;
    QPointF drawn_tail_, drawn_head_;
};

}  // namespace kovra::fig
