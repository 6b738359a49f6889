/*
 * Holds the behaviour shared by drawn elements: font sizing, extent gathering, opacity and hit
 * testing. An artist reaches its figure only through the axes that holds it, so the link is null
 * once it is removed. Hit tests depend on the extent and outline stored by the last drawing.
 */
#include "figure/artist.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

#include "figure/axes.h"
#include "figure/figure.h"

namespace kovra::fig {

QFont RenderContext::font(double size_pt, QFont::Weight weight, const QString& family) const {
    QFont f(family.isEmpty() ? QString::fromLatin1(DEFAULT_FONT_FAMILY) : family);
    // A 10 pt font with a scale of 1.5 is asked for at 15 pt; the floor keeps the size positive,
    // as Qt requires.
    f.setPointSizeF(std::max(0.1, size_pt * font_scale));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void RenderContext::add_extent(const QRectF& box) const {
    if (!extent || box.isNull()) return;
    *extent = extent->isNull() ? box : extent->united(box);
}

double distance_to_segment(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    // A zero-length segment uses t = 0, which gives the distance to a and avoids dividing by zero.
    double t = len2 > 0.0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x() + t * dx - p.x(), ey = a.y() + t * dy - p.y();
    return std::sqrt(ex * ex + ey * ey);
}

Artist::~Artist() = default;

void Artist::set_alpha(std::optional<double> a) {
    if (a) a = std::clamp(*a, 0.0, 1.0);
    alpha_ = a;
}

Figure* Artist::figure() const { return axes_ ? axes_->figure() : nullptr; }

bool Artist::attached() const { return axes_ != nullptr && axes_->attached(); }

bool Artist::remove() { return axes_ ? axes_->remove(*this) : false; }

bool Artist::contains(QPointF pixel, double tolerance_px) const {
    if (!visible_ || extent_.isNull()) return false;
    if (!shape_.isEmpty()) {
        if (shape_.contains(pixel)) return true;
        if (tolerance_px <= 0.0) return false;
        QPainterPathStroker stroker;
        // The stroke is centred on the outline, so a width of twice the tolerance reaches that far
        // on each side.
        stroker.setWidth(2.0 * tolerance_px);
        return stroker.createStroke(shape_).contains(pixel);
    }
    return extent_.adjusted(-tolerance_px, -tolerance_px, tolerance_px, tolerance_px).contains(pixel);
}

QColor Artist::with_alpha(QColor c) const {
    // A fully transparent colour stays transparent, so setting an opacity does not make an
    // unfilled shape appear.
    if (alpha_) c.setAlphaF(static_cast<float>(*alpha_ * (c.alpha() == 0 ? 0.0 : 1.0)));
    return c;
}

}  // namespace kovra::fig
