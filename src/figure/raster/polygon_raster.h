#pragma once
// Flat polygon fills written straight into a 32-bit raster image: the many small cells of a 3D
// surface and the rings of its floor bands, which the painter would take one call (and one trip
// through its rasteriser) each.
//
// fill() covers the pixels whose centre lies inside, as the painter fills without antialiasing:
// a pixel centre on an edge belongs to the polygon on its left (on a horizontal edge: above), so
// polygons that share an edge cover each pixel along it exactly once.
//
// fill_quad() draws a quadrilateral with antialiased edges, taking 4 x 4 samples in the pixels an
// edge crosses. Edges flagged as shared with a neighbouring cell that lies on the other side of
// them are sampled at pixel centres instead, by a rule that gives each centre to exactly one of the
// two cells: the cells of a surface then meet without the seams of two half-covered pixels
// blended one over the other, and only the surface's outline (and its folds) are smoothed.
//
// Works on the target raster_target() finds; every other device keeps drawing through QPainter.
#include <QPointF>
#include <QRgb>
#include <cstdint>
#include <span>
#include <vector>

#include "figure/raster/raster_target.h"

namespace kovra::fig {

class PolygonRaster {
public:
    enum class Rule { OddEven, Winding };

    // `target` from raster_target(); the painter behind it must draw at full opacity.
    explicit PolygonRaster(const RasterTarget& target);

    // The rings of one polygon (painter coordinates), ring k ending before ring_ends[k] (the last
    // end is points.size()); each ring closes by itself. `color` premultiplied.
    void fill(std::span<const QPointF> points, std::span<const int> ring_ends, QRgb color, Rule rule = Rule::OddEven);
    void fill(std::span<const QPointF> points, QRgb color, Rule rule = Rule::OddEven);
    // A quadrilateral q[0] q[1] q[2] q[3] with antialiased edges; bit k of `shared` marks the edge
    // q[k] -> q[k + 1] as one between two cells that tile (see above). Without `smooth` every edge
    // is sampled at pixel centres: the pixels fill() covers (but for rounding of centres within a
    // few millionths of a pixel of an edge), neighbouring cells still covering each pixel once.
    void fill_quad(std::span<const QPointF, 4> q, unsigned shared, QRgb color, bool smooth = true);

private:
    struct Edge {
        double x0, y0, dxdy;  // upper end and slope (device pixels)
        int r0, r1;           // rows whose centre it crosses: r0 <= r < r1
        int dir;              // +1 downwards, -1 upwards
    };
    struct Crossing {
        double x;
        int dir;
    };
    QPointF device(QPointF p) const { return {sx_ * p.x() + tx_, sy_ * p.y() + ty_}; }
    void add_edge(QPointF a, QPointF b);
    void scan(Rule rule);
    // A side of a convex piece: on the line from `from` to `to` (device pixels, in the order the
    // piece runs round), sampled at pixel centres when `shared`.
    struct Side {
        QPointF from, to;
        bool shared;
    };
    void fill_convex(const QPointF* corners, const Side* sides, int count, QRgb color);
    void fill_quad_sampled(const QPointF* d, QRgb color);
    // Pixels c0 .. c1 - 1 of row r, at full cover or at cover / 255.
    void blend_span(int r, int c0, int c1, QRgb color);
    void blend_pixel(int r, int c, QRgb color, int cover);

    std::uint8_t* bits_ = nullptr;
    qsizetype stride_ = 0;
    double sx_ = 1.0, sy_ = 1.0, tx_ = 0.0, ty_ = 0.0;
    int left_ = 0, top_ = 0, right_ = -1, bottom_ = -1;  // drawable pixels, inclusive
    QRgb scan_color_ = 0;
    struct Corner {
        QPointF at;
        int row;
    };
    std::vector<Corner> corners_;
    std::vector<Edge> edges_, sorted_;
    std::vector<int> row_start_;
    std::vector<int> active_;
    std::vector<Crossing> crossings_;
    std::vector<std::uint8_t> cover_;
};

}  // namespace kovra::fig
