#pragma once
// The pixels behind a painter, when the library may produce them itself: a painter on an ARGB32
// premultiplied (or RGB32) image, through a plain scale-and-translate transform, blending source
// over, clipped (if at all) to a rectangle. Filled contour bands are far cheaper to colour pixel by
// pixel on such a target than to fill as rings through Qt's rasteriser. Any other device (PDF,
// SVG, a rotated painter) gets the ordinary QPainter drawing.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>
#include <optional>

namespace kovra::fig {

struct RasterTarget {
    QImage* image = nullptr;
    QTransform to_device;  // painter coordinates -> image pixels (scale and translation only)
    QRect clip;            // image pixels that may be drawn: the clip and the image, intersected
};

// The target behind `p`, or nullopt when the painter must do the drawing.
std::optional<RasterTarget> raster_target(QPainter& p);

}  // namespace kovra::fig
