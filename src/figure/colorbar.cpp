/*
 * Lays out and paints a colour bar as an axes of its own, a vertical scale of values beside its
 * parent. The static split divides a slot into the parent's box and the bar's, and autoscale_view
 * takes the value range from the mappable. draw first lets follow_parent correct the horizontal
 * shift, then paints the colours and hands over to Axes::draw. The shift lives in the bar's own
 * copy of the options, so a draw can change it and ask the figure for a new layout.
 */
#include "figure/colorbar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "figure/three_d/axes3d.h"
#include "figure/figure.h"

namespace kovra::fig {

// The parent is held weakly, so the bar does not keep it alive; the mappable is shared and must
// not be null, as its norm is read here.
Colorbar::Colorbar(Figure* figure, std::shared_ptr<Axes> parent, std::shared_ptr<ScalarMappable> mappable,
                   const ColorbarOptions& options)
    : Axes(figure, std::nullopt), parent_(parent), mappable_(std::move(mappable)), options_(options) {
    set_yaxis_right(true);
    xside_.show_tick_labels = false;
    xside_.tick_length = 0.0;
    x_->autoscale = false;
    x_->limits = {0.0, 1.0};
    face_ = QColor(0, 0, 0, 0);
    // A log colour scale reads on a log axis.
    if (mappable_->norm().is_log()) y_->scale = Scale::Log;
    if (!options.label.empty()) set_ylabel(options.label);
}

// With fraction 0.15, pad 0.05, aspect 20, no shrink or shift and a square figure, a slot {0.1,
// 0.1, 0.8, 0.8} gives the parent width 0.64 and the bar left 0.78, width 0.8 / 20 = 0.04.
std::pair<std::array<double, 4>, std::array<double, 4>> Colorbar::split(const std::array<double, 4>& r,
                                                                        const ColorbarOptions& o, double fw, double fh) {
    const double fraction = std::clamp(o.fraction, 0.0, 0.9), pad = std::clamp(o.pad, 0.0, 0.5);
    std::array<double, 4> parent{r[0], r[1], r[2] * (1.0 - fraction - pad), r[3]};
    const double h = r[3] * std::clamp(o.shrink, 0.05, 1.0);
    const double bar_area_w = r[2] * fraction;
    // The bar is `aspect` times taller than wide (in pixels), anchored at the left of its area.
    double w = o.aspect > 0.0 && fw > 0.0 ? h * fh / o.aspect / fw : bar_area_w;
    w = std::min(w, bar_area_w);
    const double left = std::max(r[0] + r[2] * (1.0 - fraction) - std::max(o.shift, 0.0), r[0]);
    std::array<double, 4> bar{left, r[1] + (r[3] - h) / 2, w, h};
    return {parent, bar};
}

void Colorbar::autoscale_view() {
    const Normalize n = mappable_->norm();
    double lo = n.vmin(), hi = n.vmax();
    const auto b = mappable_->boundaries();
    if (!b.empty()) { lo = b.front(); hi = b.back(); }
    // Written as a negation so that a NaN end is caught as well as equal or reversed ends.
    if (!(hi > lo)) { const ViewLimits v = nonsingular(lo, hi); lo = v.lo; hi = v.hi; }
    if (y_->autoscale) y_->limits = {lo, hi};
    x_->stale = y_->stale = false;
}

void Colorbar::follow_parent() {
    const auto parent = parent_.lock();
    if (!parent || !figure_ || figure_->width_px() <= 0.0) return;
    QRectF content;
    if (const auto* a3 = dynamic_cast<const Axes3D*>(parent.get())) content = a3->drawn_content_extent();
    else if (parent->kind() == AxesKind::Polar) content = parent->drawn_extent();
    double shift = 0.0;
    if (!content.isNull()) {
        // The bar's place with no shift, and the same gap after the drawing as a plain axes gets.
        const double W = figure_->width_px();
        const double home = (figure_->axes_rect(*this)[0] + options_.shift) * W;
        const double gap = std::clamp(options_.pad, 0.0, 0.5) * figure_->axes_rect(*parent)[2] * W;
        shift = std::max(0.0, home - (content.right() + gap)) / W;
    }
    // A change of up to a quarter pixel is ignored, otherwise rounding could ask for a new layout
    // at every draw.
    if (std::abs(shift - options_.shift) * figure_->width_px() > 0.25) {
        options_.shift = shift;
        figure_->invalidate_layout();
    }
}

void Colorbar::draw(const RenderContext& ctx) {
    follow_parent();
    const QRectF box = bbox();
    if (box.width() > 0 && box.height() > 0) {
        QPainter& p = *ctx.painter;
        const Colormap& cmap = mappable_->cmap();
        const Normalize norm = mappable_->norm();
        const AxisMap my = ymap();
        const auto bounds = mappable_->boundaries();
        p.save();
        p.setClipRect(box);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (bounds.size() >= 2) {
            // One band per level interval, coloured at its middle value.
            for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
                const double y0 = my.to_pixel(bounds[i]), y1 = my.to_pixel(bounds[i + 1]);
                p.fillRect(QRectF(QPointF(box.left(), std::min(y0, y1)), QPointF(box.right(), std::max(y0, y1))),
                           cmap.color(norm(0.5 * (bounds[i] + bounds[i + 1]))));
            }
        } else {
            QImage strip(1, Colormap::SIZE, QImage::Format_ARGB32);
            for (int i = 0; i < Colormap::SIZE; ++i) {
                // Row 0 is the top of the strip, so fractions run down from 1; going through the
                // axis map places each colour by the axis scale, log included.
                const double v = my.at_fraction(1.0 - (i + 0.5) / Colormap::SIZE);
                strip.setPixel(0, i, cmap.rgba(norm(v)));
            }
            p.drawImage(box, strip);
        }
        p.restore();
    }
    Axes::draw(ctx);
}

}  // namespace kovra::fig
