#pragma once
// Contour tracing on a rectilinear grid: iso-lines (marching squares) and filled bands between two
// levels as rings. Pure geometry: grid in, paths out; the contour artists store and draw them.
//
// Method: W. E. Lorensen, H. E. Cline, "Marching cubes" (SIGGRAPH 1987), in its two-dimensional
// form. A corner is "above" a level when its value is >= the level; a saddle cell (diagonal
// corners on the same side) is resolved by the average of its four corners, the same way for
// every level, so lines of different levels never cross. Cells with a non-finite corner are left
// out: lines end at them and filled regions get holes there.
#include <QPointF>
#include <span>
#include <vector>

namespace kovra::fig {

// z sampled on a rectilinear grid: z[i * x.size() + j] is the value at (x[j], y[i]).
// x and y must be strictly monotonic (either direction) and have at least two values each.
struct ContourGrid {
    std::span<const double> x;
    std::span<const double> y;
    std::span<const double> z;
};

// One traced line; a closed one repeats no point (its last point joins its first).
struct ContourPath {
    std::vector<QPointF> points;
    bool closed = false;
};

// The boundary rings of a filled region. Each ring is closed implicitly and keeps the region on
// its left: outer boundaries run counter-clockwise, holes clockwise (with y pointing up).
struct ContourRegion {
    std::vector<std::vector<QPointF>> rings;
};

// A polygon with holes, for consumers that need that structure (the rings above filled with the
// odd-even rule give the same area).
struct ContourPolygon {
    std::vector<QPointF> outer;
    std::vector<std::vector<QPointF>> holes;
};

// Throws FigureError when the grid's sizes do not agree or an axis is not strictly monotonic.
void validate_contour_grid(const ContourGrid& grid);

// Throws FigureError unless the levels of filled bands are numbers in ascending order.
void validate_band_levels(std::span<const double> levels);

// The iso-lines of one level, joined into polylines (closed where they close).
std::vector<ContourPath> contour_lines(const ContourGrid& grid, double level);

// Iso-lines of several levels at once (result[k] belongs to levels[k]).
std::vector<std::vector<ContourPath>> contour_lines(const ContourGrid& grid,
                                                    std::span<const double> levels);

// The region where z >= level, over the valid cells, as rings.
ContourRegion contour_region(const ContourGrid& grid, double level);

// The band lo <= z < hi as rings (the region of lo less the region of hi).
ContourRegion contour_band(const ContourGrid& grid, double lo, double hi);

// The bands between consecutive levels (ascending): result[k] is levels[k] ... levels[k + 1].
// Each level's region is traced once and shared by the two bands beside it.
std::vector<ContourRegion> contour_bands(const ContourGrid& grid, std::span<const double> levels);

// Signed area of a ring (positive counter-clockwise).
double ring_area(std::span<const QPointF> ring);

// Groups a region's rings into polygons: each clockwise ring becomes a hole of the smallest
// counter-clockwise ring containing it. Rings of (near) zero area are dropped.
std::vector<ContourPolygon> region_polygons(const ContourRegion& region);

}  // namespace kovra::fig
