#pragma once
// The base of everything drawn in an axes: drawing order, visibility, legend label, opacity,
// clipping, pick tolerance, and the extent it covered when last drawn (for hit tests, picking and
// tight export).
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "figure/transforms.h"

class QPainter;

namespace kovra::fig {

class Axes;
class Figure;

// What a drawing pass needs besides the painter. Painter units are figure pixels at `dpi`;
// an export at another resolution scales the painter, never the scene.
struct RenderContext {
    QPainter* painter = nullptr;
    double dpi = 100.0;          // figure dpi: pixels per inch in painter units
    double font_scale = 1.0;     // figure dpi / the device's logical dpi (QFont sizes refer to the device)
    QRectF* extent = nullptr;    // when set, every drawn element adds its pixel box to it
    bool antialias = true;

    double pt(double points) const { return points_to_pixels(points, dpi); }
    // A font of `size_pt` points as the figure means it, whatever the device's dpi.
    QFont font(double size_pt, QFont::Weight weight = QFont::Normal, const QString& family = {}) const;
    void add_extent(const QRectF& box) const;
};

// Default font family of every text of the library.
inline const char* const DEFAULT_FONT_FAMILY = "DejaVu Sans";

// Kind of an artist, for legends, hit tests and callers that need to tell them apart.
enum class ArtistKind { Line, Text, Arrow, Patch, FillBetween, ErrorBar, Image, Table, Legend, Collection, Other };

class Artist : public std::enable_shared_from_this<Artist> {
public:
    virtual ~Artist();
    Artist(const Artist&) = delete;
    Artist& operator=(const Artist&) = delete;

    virtual ArtistKind kind() const = 0;

    // Draws the artist. The axes has set the clip to its box when clip_on() and the artist wants it.
    virtual void draw(const RenderContext& ctx) = 0;
    // Data bounds for autoscaling; nullopt: ignored by autoscale.
    virtual std::optional<DataBounds> data_bounds() const { return std::nullopt; }
    // Hit test on the geometry as last drawn, with `tolerance_px` pixels of slack.
    virtual bool contains(QPointF pixel, double tolerance_px = 0.0) const;
    // Indices of the data points near `pixel` (for pick events of lines); empty when none.
    virtual std::vector<std::size_t> hit_indices(QPointF pixel, double tolerance_px) const { return {}; }

    // Pixel box as last drawn (empty before the first drawing or when hidden).
    QRectF window_extent() const { return extent_; }
    // Outline as last drawn (for hit tests of boxes and arrows); empty when none.
    const QPainterPath& drawn_shape() const { return shape_; }

    double zorder() const { return zorder_; }
    void set_zorder(double z) { zorder_ = z; }
    bool visible() const { return visible_; }
    void set_visible(bool v) { visible_ = v; }
    const std::string& label() const { return label_; }
    void set_label(std::string label) { label_ = std::move(label); }
    std::optional<double> alpha() const { return alpha_; }
    void set_alpha(std::optional<double> a);
    bool clip_on() const { return clip_on_; }
    void set_clip_on(bool c) { clip_on_ = c; }
    // Pick tolerance in points; nullopt: not pickable.
    std::optional<double> picker() const { return picker_; }
    void set_picker(std::optional<double> tolerance_pt) { picker_ = tolerance_pt; }

    // The axes holding the artist (nullptr when not in one, after removal or a cleared figure).
    Axes* axes() const { return axes_; }
    Figure* figure() const;
    // True while the artist is in an axes that is in a figure (what Handle checks).
    bool attached() const;
    // Takes the artist out of its axes; false when it was not in one.
    bool remove();

    // Whether the legend would show it: a label that is not empty and does not start with '_'.
    bool has_legend_label() const { return !label_.empty() && label_.front() != '_'; }

protected:
    Artist(double zorder) : zorder_(zorder) {}
    // Colour with the artist's opacity applied (alpha() replaces the colour's own opacity).
    QColor with_alpha(QColor c) const;
    void set_drawn(const QRectF& extent, QPainterPath shape = {}) { extent_ = extent; shape_ = std::move(shape); }

    QRectF extent_;
    QPainterPath shape_;

private:
    friend class Axes;
    Axes* axes_ = nullptr;
    double zorder_;
    bool visible_ = true;
    std::string label_;
    std::optional<double> alpha_;
    bool clip_on_ = true;
    std::optional<double> picker_;
};

}  // namespace kovra::fig
