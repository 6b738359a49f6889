/*
 * Decides whether a painter's pixels can be written directly and, if so, hands back the image, the
 * transform and the drawable rectangle. The checks run from device and engine to pixel format,
 * blending and transform, and the first that fails returns nullopt. A clip is tested last: its
 * path must be a rectangle, which is then mapped to pixels and cut to the image.
 */
#include "figure/raster/raster_target.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kovra::fig {

namespace {

// The rectangle of a clip path that is an axis-aligned rectangle; nullopt for any other shape.
std::optional<QRectF> rectangle_of(const QPainterPath& path) {
    const int n = path.elementCount();
    if (n < 4 || n > 5) return std::nullopt;
    const QRectF b = path.boundingRect();
    // Scales with the largest coordinate, as rounding error does: bounds reaching 2000 allow 2e-6.
    const double tol = 1e-9 * std::max({1.0, std::abs(b.left()), std::abs(b.right()), std::abs(b.top()), std::abs(b.bottom())});
    auto near = [tol](double u, double v) { return std::abs(u - v) <= tol; };
    unsigned corners = 0;
    QPointF prev;
    for (int i = 0; i < n; ++i) {
        const auto e = path.elementAt(i);
        if ((i == 0) != e.isMoveTo() || e.isCurveTo()) return std::nullopt;
        const bool left = near(e.x, b.left()), right = near(e.x, b.right());
        const bool top = near(e.y, b.top()), bottom = near(e.y, b.bottom());
        if (!(left || right) || !(top || bottom)) return std::nullopt;
        if (i > 0 && !near(e.x, prev.x()) && !near(e.y, prev.y())) return std::nullopt;  // a diagonal edge
        // One bit per corner, right adding 1 and bottom 2, so bottom right sets bit 3. A rectangle
        // of no width counts as left throughout and never reaches 0xF.
        corners |= 1u << ((left ? 0 : 1) + (top ? 0 : 2));
        prev = QPointF(e.x, e.y);
    }
    if (corners != 0xF) return std::nullopt;
    return b;
}

}  // namespace


std::optional<RasterTarget> raster_target(QPainter& p) {
    if (!p.isActive() || !p.device() || p.device()->devType() != QInternal::Image) return std::nullopt;
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster) return std::nullopt;
    auto* image = static_cast<QImage*>(p.device());
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return std::nullopt;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
    const QTransform t = p.deviceTransform();
    // Written as negated comparisons so that NaN is refused along with mirrored and zero scales.
    if (t.type() > QTransform::TxScale || !(t.m11() > 0.0) || !(t.m22() > 0.0)) return std::nullopt;
    RasterTarget target;
    target.image = image;
    target.to_device = t;
    target.clip = image->rect();
    if (p.hasClipping()) {
        // Only a rectangular clip; its edges on whole pixels (a fraction of a pixel is rounded,
        // which is what the rasteriser does with a rectangle too).
        const auto r = rectangle_of(p.clipPath());
        if (!r) return std::nullopt;
        const QRectF d = t.mapRect(*r);
        // Keeps the rounded edges within int; NaN fails too.
        if (!(std::abs(d.left()) < 1e9 && std::abs(d.right()) < 1e9 && std::abs(d.top()) < 1e9 && std::abs(d.bottom()) < 1e9))
            return std::nullopt;
        const int left = static_cast<int>(std::lround(d.left())), right = static_cast<int>(std::lround(d.right()));
        const int top = static_cast<int>(std::lround(d.top())), bottom = static_cast<int>(std::lround(d.bottom()));
        // QRect corners are inclusive: edges 10.4 and 20.6 round to 10 and 21, giving pixels 10 to
        // 20.
        target.clip &= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    // An empty clip still yields a target, with a null rectangle of zero width and height.
    if (target.clip.isEmpty()) target.clip = QRect();
    return target;
}

}  // namespace kovra::fig
