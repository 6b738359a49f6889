#pragma once
// Images: a grid of values coloured through a colour map, stretched over an extent in data units.
#include <QImage>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scales/colormaps.h"

namespace kovra::fig {

// Row-major values: row i, column j at data[i * cols + j].
struct ImageGrid {
    std::size_t rows = 0, cols = 0;
    std::vector<double> data;
};

// What a colour bar needs from the artist it explains (images here; filled contours and surfaces
// implement it too).
class ScalarMappable {
public:
    virtual ~ScalarMappable() = default;
    virtual const Colormap& cmap() const = 0;
    virtual Normalize norm() const = 0;
    // Level boundaries of a discrete colouring (filled contours); empty: continuous.
    virtual std::vector<double> boundaries() const { return {}; }
};

struct ImageOptions {
    std::string cmap = "viridis";
    std::optional<double> vmin, vmax;                 // default: the data's finite range
    std::optional<std::array<double, 4>> extent;      // left, right, bottom, top; default -0.5..cols-0.5, -0.5..rows-0.5
    bool origin_lower = true;                         // row 0 at the bottom
    bool aspect_equal = false;                        // false: stretched to the axes
    std::optional<double> alpha;
    double zorder = 0.0;
    std::string label;
    bool smooth = false;                              // bilinear instead of nearest
    // Colours by log10 of the values (default limits: the smallest positive and the largest value);
    // values <= 0 get no colour.
    bool log_norm = false;
};

class AxesImage : public Artist, public ScalarMappable {
public:
    AxesImage(ImageGrid grid, const ImageOptions& options);
    ArtistKind kind() const override { return ArtistKind::Image; }

    const ImageGrid& grid() const { return grid_; }
    void set_data(ImageGrid grid);
    const std::array<double, 4>& extent() const { return extent_; }
    void set_extent(const std::array<double, 4>& e) { extent_ = e; }
    bool origin_lower() const { return origin_lower_; }
    bool aspect_equal() const { return aspect_equal_; }
    void set_cmap(const Colormap& m) { cmap_ = m; dirty_ = true; }
    void set_clim(double vmin, double vmax) { vmin_ = vmin; vmax_ = vmax; dirty_ = true; }
    double vmin() const { return vmin_; }
    double vmax() const { return vmax_; }

    const Colormap& cmap() const override { return cmap_; }
    Normalize norm() const override { return log_norm_ ? Normalize::log(vmin_, vmax_) : Normalize(vmin_, vmax_); }
    bool log_norm() const { return log_norm_; }

    void draw(const RenderContext& ctx) override;
    std::optional<DataBounds> data_bounds() const override;

    // The coloured pixels, one per grid cell, first row at the top of the QImage as drawn.
    const QImage& rgba_image();

private:
    // The picture resampled to `target` (device pixels) through non-linear axes.
    QImage warped_image(const QImage& img, const Axes& ax, const QRect& target, const QTransform& to_device) const;

    ImageGrid grid_;
    Colormap cmap_;
    double vmin_, vmax_;
    std::array<double, 4> extent_;
    bool origin_lower_, aspect_equal_, smooth_, log_norm_;
    QImage cache_;
    bool dirty_ = true;
};

}  // namespace kovra::fig
