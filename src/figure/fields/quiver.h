#pragma once
// Arrows of a vector field: one per grid point, pivoting at its middle, coloured by a scalar
// through a colour map, all lengths on one scale fitted to the grid spacing.
#include <optional>
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scales/colormaps.h"
#include "figure/image.h"

namespace kovra::fig {

struct QuiverOptions {
    std::string cmap = "plasma";
    std::optional<double> vmin, vmax;        // colour scale; default: range of the colour values
    std::optional<double> length_per_unit;   // data length of a vector of norm 1; default: fitted
    std::optional<double> alpha;
    double zorder = 1.0;
    std::string label;
};

class Quiver : public Artist, public ScalarMappable {
public:
    // Positions (x[k], y[k]), vectors (u[k], v[k]) and colour values c[k] (all the same length;
    // c may be empty for a single colour of the map's middle). FigureError when lengths differ.
    Quiver(std::vector<double> x, std::vector<double> y, std::vector<double> u, std::vector<double> v,
           std::vector<double> c, const QuiverOptions& options = {});
    ArtistKind kind() const override { return ArtistKind::Collection; }
    const Colormap& cmap() const override { return cmap_; }
    Normalize norm() const override { return Normalize(vmin_, vmax_); }
    std::optional<DataBounds> data_bounds() const override;
    void draw(const RenderContext& ctx) override;

    // Data length of a vector of norm 1 (the longest arrow spans 0.9 grid spacings).
    double length_per_unit() const { return scale_; }
    std::size_t size() const { return x_.size(); }

private:
    std::vector<double> x_, y_, u_, v_, c_;
    Colormap cmap_;
    double vmin_ = 0.0, vmax_ = 1.0;
    double scale_ = 1.0;
};

}  // namespace kovra::fig
