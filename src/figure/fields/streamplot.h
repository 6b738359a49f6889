#pragma once
// Stream lines of a 2D vector field sampled on a rectilinear grid, spread evenly over the domain.
//
// The domain is covered by a coarse occupancy grid (30 x 30 cells at density 1). Seeds are tried at
// free cell centres from the border inwards; each is integrated forwards and backwards along the
// normalised field with an adaptive Heun-Euler (RK12) step, marking the cells it passes. A line
// stops on entering a cell already taken (by another line or earlier by itself), at the border,
// where the field vanishes or is not finite, or after a maximum length; too short a line is
// dropped and frees its cells. Idea after B. Jobard, W. Lefer, "Creating evenly-spaced
// streamlines of arbitrary density" (1997), with the occupancy grid as separation test.
#include <QPointF>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scales/colormaps.h"
#include "figure/image.h"

namespace kovra::fig {

// u and v sampled like contour data: u[i * x.size() + j] at (x[j], y[i]). x and y increasing.
struct VectorField {
    std::span<const double> x;
    std::span<const double> y;
    std::span<const double> u;
    std::span<const double> v;
};

struct StreamOptions {
    double density_x = 1.0;    // occupancy cells: 30 * density along x
    double density_y = 1.0;
    double min_length = 0.1;   // shortest kept line, in units of the domain's width (average of both axes)
    double max_length = 4.0;   // longest line each way, same units
};

struct StreamLine {
    std::vector<QPointF> points;  // data coordinates, from the backward end to the forward end
    std::vector<double> speed;    // |(u, v)| at each point
    std::vector<int> cells;       // occupancy cells taken, as row * columns + column
};

struct StreamResult {
    std::vector<StreamLine> lines;
    int mask_columns = 0;
    int mask_rows = 0;
};

// Throws FigureError when the grid's sizes disagree or an axis is not increasing (xmin < xmax and
// ymin < ymax are required).
StreamResult stream_lines(const VectorField& field, const StreamOptions& options = {});

struct StreamplotOptions {
    double density = 1.0;
    std::string cmap = "plasma";
    std::optional<double> vmin, vmax;  // colour scale of the speed; default: its range on the lines
    double linewidth = 1.5;            // points
    double arrowsize = 1.0;            // arrowhead scale
    std::optional<double> alpha;
    double zorder = 2.0;
    std::string label;
};

// Stream lines drawn as segments coloured by the speed, with one arrowhead halfway along each.
class StreamplotSet : public Artist, public ScalarMappable {
public:
    // Integrates at once (FigureError as stream_lines).
    StreamplotSet(std::vector<double> x, std::vector<double> y, std::vector<double> u, std::vector<double> v,
                  const StreamplotOptions& options = {});
    ArtistKind kind() const override { return ArtistKind::Collection; }
    const Colormap& cmap() const override { return cmap_; }
    Normalize norm() const override { return Normalize(vmin_, vmax_); }
    std::optional<DataBounds> data_bounds() const override;
    void draw(const RenderContext& ctx) override;
    const StreamResult& result() const { return result_; }

private:
    std::vector<double> x_, y_;
    StreamResult result_;
    Colormap cmap_;
    double vmin_ = 0.0, vmax_ = 1.0;
    double linewidth_, arrowsize_;
};

}  // namespace kovra::fig
