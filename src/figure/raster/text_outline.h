#pragma once
// Closed outlines (the glyphs of short texts such as contour labels, arrowheads) filled with
// antialiasing straight into an image, at any angle: the font engine would render every glyph anew
// for each rotation, and the painter's general path filling costs several times more.
//
// The fill works out each pixel's exact coverage by the outline (non-zero rule; glyph contours do
// not overlap): per row, every edge adds the area it leaves to its right into a difference buffer,
// and a running sum along the row gives the coverage (the signed-area accumulation of scanline
// font rasterisers).
#include <QFont>
#include <QPointF>
#include <QRgb>
#include <QString>
#include <QTransform>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

#include "figure/raster/raster_target.h"

namespace kovra::fig {

// Closed contours of polygons: contour k is points[ends[k - 1] .. ends[k]) (from 0 for k = 0).
struct Outline {
    std::vector<QPointF> points;
    std::vector<std::uint32_t> ends;
};

// The glyph outlines of texts in one font (made for the device they will be drawn on), kept per
// thread for texts that come back (same font, text, origin and tolerance).
class TextOutlines {
public:
    explicit TextOutlines(const QFont& font);
    // `text` with its baseline's left end at `origin`, curves flattened to within `tolerance`.
    std::shared_ptr<const Outline> get(const QString& text, QPointF origin, double tolerance) const;

private:
    QFont font_;
    QString font_key_;
};

// The pixels that `outline`, mapped by the affine `to_image`, touches (empty when none or when it
// lies far outside any image).
QRect outline_pixels(const Outline& outline, const QTransform& to_image);

// Fills `outline`, mapped by the affine `to_image` into image pixels, in `color` (premultiplied) over the
// pixels of `target` inside its clip, blending source over. It writes only inside
// outline_pixels(outline, to_image): outlines whose pixels do not meet may be filled on several
// threads at once.
void fill_outline(const RasterTarget& target, const Outline& outline, const QTransform& to_image, QRgb color);

}  // namespace kovra::fig
