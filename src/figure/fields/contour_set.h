#pragma once
// Contour artists of a 2D axes: iso-lines coloured through a colour map with inline value labels,
// and filled bands between consecutive levels (usable by a colour bar).
#include <QImage>
#include <QPainterPath>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scales/colormaps.h"
#include "figure/fields/contour.h"
#include "figure/image.h"

namespace kovra::fig {

// z over a rectilinear grid: z[i * x.size() + j] at (x[j], y[i]).
struct ContourData {
    std::vector<double> x, y, z;
};

struct ContourOptions {
    int levels = 7;                               // a request for about this many levels
    std::optional<std::vector<double>> level_values;  // explicit levels instead (ascending)
    std::string cmap = "viridis";
    std::optional<double> vmin, vmax;             // colour scale; default: the levels' range
    double linewidth = 1.5;                       // points (lines)
    std::optional<double> alpha;
    double zorder = 1.0;
    std::string label;
};

struct ContourLabelOptions {
    double fontsize = 10.0;   // points
    bool inline_break = true; // the line is broken under its label
    double inline_spacing = 5.0;  // points of gap on each side of a label
};

// Base of both kinds: levels, colours, data extent.
class ContourSetBase : public Artist, public ScalarMappable {
public:
    ArtistKind kind() const override { return ArtistKind::Collection; }
    const std::vector<double>& levels() const { return levels_; }
    const Colormap& cmap() const override { return cmap_; }
    Normalize norm() const override { return Normalize(vmin_, vmax_); }
    std::optional<DataBounds> data_bounds() const override;
    const ContourData& data() const { return data_; }

protected:
    ContourSetBase(ContourData data, const ContourOptions& options, bool filled);
    ContourData data_;
    std::vector<double> levels_;
    Colormap cmap_;
    double vmin_ = 0.0, vmax_ = 1.0;
};

// Iso-lines, one colour per level.
class ContourSet : public ContourSetBase {
public:
    ContourSet(ContourData data, const ContourOptions& options = {});
    // Paths of level k (data coordinates).
    const std::vector<ContourPath>& paths(std::size_t k) const { return paths_[k]; }
    QColor level_color(std::size_t k) const;
    double linewidth() const { return linewidth_; }

    // Labels every line that is long enough with its level's value.
    void clabel(const ContourLabelOptions& options = {});
    bool labelled() const { return labels_on_; }
    // As last drawn: each label's text, centre (pixels) and angle (degrees, upright).
    struct DrawnLabel {
        std::string text;
        QPointF center;
        double angle = 0.0;
        QRectF box;
    };
    const std::vector<DrawnLabel>& drawn_labels() const { return drawn_labels_; }

    void draw(const RenderContext& ctx) override;
    // How many times the lines were laid out in pixels (mapped, simplified, labels placed); a
    // redraw of an unchanged view reuses the last layout.
    std::size_t layouts_made() const { return layouts_made_; }

private:
    // The lines in pixels, ready to stroke, and the labels' places: everything a redraw would
    // work out the same way again while the view, the device scale and the font stay as they are.
    struct Layout {
        std::vector<double> key;
        QString font_key;
        std::vector<std::vector<QPointF>> points;       // per level: its pieces, one after another
        std::vector<std::vector<std::uint32_t>> ends;   // per level: where each piece ends in points
        std::vector<std::size_t> label_levels;          // level of each of drawn_labels_
        QRectF extent;
        bool valid = false;
    };
    void make_layout(const RenderContext& ctx, const QFont& font, std::vector<double> key, QString font_key, bool linear);
    void draw_labels(const RenderContext& ctx, const QFont& font);

    std::vector<std::vector<ContourPath>> paths_;
    double linewidth_;
    bool labels_on_ = false;
    ContourLabelOptions label_options_;
    std::vector<DrawnLabel> drawn_labels_;
    Layout layout_;
    std::size_t layouts_made_ = 0;
};

// Filled bands between consecutive levels; the colour bar shows them as discrete steps.
class FilledContourSet : public ContourSetBase {
public:
    FilledContourSet(ContourData data, const ContourOptions& options = {});
    std::vector<double> boundaries() const override { return levels_; }
    // Band k lies between levels()[k] and levels()[k + 1] (traced when first asked for: raster
    // output colours the pixels without them).
    const std::vector<ContourRegion>& bands() const;
    QColor band_color(std::size_t k) const;

    void draw(const RenderContext& ctx) override;
    // Whether the last drawing went out as pixels coloured by band (a raster device) rather than
    // as filled rings.
    bool drawn_as_pixels() const { return drawn_as_pixels_; }

private:
    void draw_rings(QPainter& p, const Axes& ax);
    bool draw_pixels(QPainter& p, const Axes& ax);

    mutable std::optional<std::vector<ContourRegion>> bands_;
    bool drawn_as_pixels_ = false;
    // The band picture of the last raster drawing, reused while nothing it depends on changed.
    struct PixelCache {
        QImage image;
        QRect area;
        std::array<double, 4> device;  // scale and offset of the painter's transform
        std::array<double, 8> view;    // limits and box of the axes
        std::vector<QRgb> colors;
        QRectF extent;
        bool operator==(const PixelCache& o) const {
            return area == o.area && device == o.device && view == o.view && colors == o.colors;
        }
    };
    PixelCache pixels_;
};

// The text of a contour level: shortest decimal form, true minus sign.
std::string contour_label_text(double level);

}  // namespace kovra::fig
