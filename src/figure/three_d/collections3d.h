#pragma once
// The artists of a 3D axes and the scene they make when drawn: every artist turns itself into
// flat primitives (polygons, segments, markers, texts) with a depth, and the scene puts all of
// them in one back-to-front order.
//
// Order: planes z = c holding flat layers (floor maps, floor planes) split the scene, as in a BSP
// tree: what lies beyond a plane, seen from the eye, is drawn before it, the layers on it in the
// order of their drawing-order hints, then what lies before it. Inside each part, the cells of a
// surface over a grid follow its exact painter's order (grid_back_to_front) and every other
// primitive is placed by the grid cell under it and its side of the surface there; primitives on
// the surface (a cut through it) lean toward the viewer. Without a surface the depth decides.
// Drawing-order hints (zorder) only break ties.
#include <QColor>
#include <QPolygonF>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scales/colormaps.h"
#include "figure/fields/contour.h"
#include "figure/image.h"
#include "figure/lines.h"
#include "figure/three_d/projection3d.h"
#include "figure/text.h"

namespace kovra::fig {

struct Bounds3D {
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300, zmin = 1e300, zmax = -1e300;
    void add(double x, double y, double z);
    void add(const Bounds3D& o);
    bool empty() const { return !(xmin <= xmax); }
};

class Scene3D;

// What the scene needs of a 3D artist.
class Artist3D {
public:
    virtual ~Artist3D() = default;
    virtual void collect(Scene3D& scene) const = 0;
    virtual Bounds3D bounds3d() const = 0;
};

// z over a grid: z[i * x.size() + j] at (x[j], y[i]).
struct SurfaceData {
    std::vector<double> x, y, z;
};

struct SurfaceOptions {
    std::string cmap = "viridis";                // used when `color` is empty
    std::string color;                           // a plain single-colour surface
    std::optional<double> vmin, vmax;            // the colour scale; default: the surface's range
    std::optional<double> alpha;
    int rstride = 1, cstride = 1;                // every n-th row / column
    std::optional<int> max_samples;              // or at most this many samples per direction, evenly thinned
    bool antialiased = false;
    std::string edgecolor;                       // empty: no edge lines
    double linewidth = 0.0;
    double zorder = 1.0;
    std::string label;
};

// Indices 0 ... n-1 kept by a stride, or by a cap of samples spread evenly; the last is always kept.
std::vector<std::size_t> thin_indices(std::size_t n, int stride, std::optional<int> max_samples);

class Surface3D : public Artist, public ScalarMappable, public Artist3D {
public:
    // FigureError when the sizes disagree or a grid has fewer than 2 x 2 points.
    Surface3D(SurfaceData data, const SurfaceOptions& options = {});
    ArtistKind kind() const override { return ArtistKind::Collection; }
    void draw(const RenderContext&) override {}
    const Colormap& cmap() const override { return cmap_; }
    Normalize norm() const override { return Normalize(vmin_, vmax_); }
    void collect(Scene3D& scene) const override;
    Bounds3D bounds3d() const override;

    // The grid as drawn (after thinning).
    const std::vector<double>& x() const { return x_; }
    const std::vector<double>& y() const { return y_; }
    const std::vector<double>& z() const { return z_; }
    // Whether every value is the same (a flat layer).
    std::optional<double> flat_level() const { return flat_; }
    bool plain() const { return color_.has_value(); }

private:
    std::vector<double> x_, y_, z_;
    Colormap cmap_;
    std::optional<QColor> color_;
    std::optional<QColor> edge_;
    double vmin_ = 0.0, vmax_ = 1.0, linewidth_ = 0.0;
    bool antialiased_;
    std::optional<double> flat_;
    std::vector<QRgb> cell_rgb_;  // colour-map colour of each cell (by its mean z), before opacity
};

// A polyline (and/or markers) in 3D; a Line2D so legends show it like any line.
class Line3D : public Line2D, public Artist3D {
public:
    Line3D(std::vector<double> x, std::vector<double> y, std::vector<double> z, const LineOptions& options);
    void draw(const RenderContext&) override {}
    std::optional<DataBounds> data_bounds() const override { return std::nullopt; }
    const std::vector<double>& zdata() const { return z_; }
    void collect(Scene3D& scene) const override;
    Bounds3D bounds3d() const override;

private:
    std::vector<double> z_;
};

// A text anchored at a 3D point, drawn flat on the screen.
class Text3D : public Text, public Artist3D {
public:
    Text3D(double x, double y, double z, std::string text, const TextOptions& options);
    void draw(const RenderContext&) override {}
    double z() const { return z_; }
    void collect(Scene3D& scene) const override;
    Bounds3D bounds3d() const override;
    void paint_at(const RenderContext& ctx, QPointF anchor);

private:
    double z_;
};

struct PlaneContourOptions {
    double offset = 0.0;                          // the plane z = offset
    int levels = 7;                               // a request for about this many levels
    std::optional<std::vector<double>> level_values;
    std::string cmap = "viridis";
    std::optional<double> vmin, vmax;             // the shared colour scale; default: the levels' range
    std::optional<double> alpha;
    double zorder = 1.0;                          // orders layers on the same plane
    std::string label;
};

// Filled contours of z(x, y) laid flat on the plane z = offset.
class PlaneContourf3D : public Artist, public ScalarMappable, public Artist3D {
public:
    PlaneContourf3D(SurfaceData data, const PlaneContourOptions& options);
    ArtistKind kind() const override { return ArtistKind::Collection; }
    void draw(const RenderContext&) override {}
    const Colormap& cmap() const override { return cmap_; }
    Normalize norm() const override { return Normalize(vmin_, vmax_); }
    std::vector<double> boundaries() const override { return levels_; }
    const std::vector<double>& levels() const { return levels_; }
    const std::vector<ContourRegion>& bands() const { return bands_; }
    double offset() const { return offset_; }
    void collect(Scene3D& scene) const override;
    Bounds3D bounds3d() const override;

private:
    SurfaceData data_;
    std::vector<double> levels_;
    std::vector<ContourRegion> bands_;
    Colormap cmap_;
    double vmin_ = 0.0, vmax_ = 1.0, offset_;
};

// One flat piece of the scene, already projected.
struct Primitive3D {
    enum class Kind { Polygon, Path, Segment, Marker, Text };
    Kind kind = Kind::Polygon;
    QPolygonF pixels;            // polygon corners, segment ends, marker centre
    // Kind::Path (polygons with holes, odd-even): the rings' corners, ring k ending before ring_ends[k].
    std::vector<QPointF> ring_points;
    std::vector<int> ring_ends;
    QColor fill, stroke;
    double width_px = 0.0;
    LineStyle style = LineStyle::Solid;
    Marker marker = Marker::None;
    double marker_px = 0.0;
    bool antialias = true;
    // Surface cells: bit k set when the edge from corner k to corner k + 1 is shared with a
    // neighbouring cell on its other side (drawn without smoothing there, so no seam shows).
    std::uint8_t shared_edges = 0;
    Text3D* text = nullptr;      // Kind::Text
    Vec3 anchor;                 // data point that places it in the order
    double depth = 0.0;
    double hint = 0.0;
    int seq = 0;
    // On a plane z = c (flat layers).
    std::optional<double> plane;
    // Surface cell (row, column) for the quads of the surface that leads the order.
    int cell_i = -1, cell_j = -1;
    const void* owner = nullptr;
    // Placement key (filled by the ordering).
    double key = 0.0;
    int side = 0;
};

class Scene3D {
public:
    // `storage`, when given, lends its room for the items (handed back empty when the scene
    // ends): a scene drawn again and again does not allocate its list anew.
    Scene3D(const Projection3D& projection, const QRectF& area, const RenderContext& ctx,
            std::vector<Primitive3D>* storage = nullptr)
        : proj_(projection), map_(projection.pixel_map(area)), area_(area), ctx_(ctx), storage_(storage) {
        if (storage_) items_.swap(*storage_), items_.clear();
    }
    ~Scene3D() {
        if (!storage_) return;
        items_.clear();
        items_.swap(*storage_);
    }
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;
    const Projection3D& projection() const { return proj_; }
    const RenderContext& context() const { return ctx_; }
    QPointF pixel(const Vec3& p) const { return map_.pixel(p); }
    const Projection3D::PixelMap& pixel_map() const { return map_; }
    double depth(const Vec3& p) const { return map_.depth(p); }

    // The surface whose grid leads the order (set by the axes before collecting).
    void set_reference_grid(const Surface3D* s) { grid_ = s; }
    const Surface3D* reference_grid() const { return grid_; }

    void add(Primitive3D p) {
        p.seq = static_cast<int>(items_.size());
        items_.push_back(std::move(p));
    }
    std::vector<Primitive3D>& items() { return items_; }
    const std::vector<Primitive3D>& items() const { return items_; }

    // Back-to-front order of the items (indices).
    std::vector<std::size_t> order() const;
    // Draws every item in that order. On a plain image (see raster_target()) the unstroked cells
    // and the floor bands are filled straight into its pixels (PolygonRaster), smoothed cells of a
    // surface meeting their neighbours without seams; other devices get the painter's shapes.
    void paint(QPainter& painter);

private:
    const Projection3D& proj_;
    Projection3D::PixelMap map_;
    QRectF area_;
    const RenderContext& ctx_;
    const Surface3D* grid_ = nullptr;
    std::vector<Primitive3D>* storage_ = nullptr;
    std::vector<Primitive3D> items_;
};

}  // namespace kovra::fig
