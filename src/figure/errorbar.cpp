/*
 * Draws a data series as markers with optional vertical error bars, caps and a connecting line.
 * The constructor resolves colours and styles and rejects mismatched lengths, so the loops can
 * index all arrays by one counter. Drawing maps each finite point to pixels and keeps the results,
 * which hit testing then reads; a hit therefore reflects the last draw. Data bounds come straight
 * from the data and need no draw first.
 */
#include "figure/errorbar.h"

#include <QPainter>
#include <cmath>

#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/figure_error.h"

namespace kovra::fig {

// The bar colour falls back to color_, which works because the header declares color_ before
// ecolor_ and members initialise in that order.
ErrorBar::ErrorBar(std::vector<double> x, std::vector<double> y, std::vector<double> yerr, const ErrorBarOptions& o)
    : Artist(o.zorder),
      x_(std::move(x)),
      y_(std::move(y)),
      yerr_(std::move(yerr)),
      color_(require_color(o.color.empty() ? "C0" : o.color)),
      ecolor_(o.ecolor.empty() ? color_ : require_color(o.ecolor)),
      marker_(parse_marker(o.fmt)),
      linestyle_(parse_linestyle(o.linestyle)),
      markersize_(o.markersize),
      capsize_(o.capsize),
      elinewidth_(o.elinewidth),
      linewidth_(o.linewidth) {
    // Tests the members, since the parameters have already been moved from.
    if (x_.size() != y_.size() || (!yerr_.empty() && yerr_.size() != y_.size()))
        throw FigureError("errorbar: x, y e os erros precisam ter o mesmo tamanho");
    set_label(o.label);
    set_alpha(o.alpha);
    set_picker(o.picker);
}

void ErrorBar::draw(const RenderContext& ctx) {
    // Cleared before the early return, so a hidden artist keeps no stale points.
    drawn_points_.clear();
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    QRectF box;
    const auto grow = [&box](const QRectF& r) { box = box.isNull() ? r : box.united(r); };
    QPen bar(with_alpha(ecolor_), ctx.pt(elinewidth_));
    // Flat caps end the bar exactly at the error limits; a square cap would add half a pen width.
    bar.setCapStyle(Qt::FlatCap);
    const double cap = ctx.pt(capsize_);
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) continue;
        const QPointF c = ax->data_to_pixel(x_[i], y_[i]);
        drawn_points_.push_back(c);
        // The point is already stored, so one with a non-finite error keeps its marker and loses
        // only its bar.
        if (yerr_.empty() || !std::isfinite(yerr_[i])) continue;
        const QPointF lo = ax->data_to_pixel(x_[i], y_[i] - std::abs(yerr_[i]));
        const QPointF hi = ax->data_to_pixel(x_[i], y_[i] + std::abs(yerr_[i]));
        p.setPen(bar);
        p.drawLine(lo, hi);
        if (cap > 0.0) {
            p.drawLine(lo - QPointF(cap, 0), lo + QPointF(cap, 0));
            p.drawLine(hi - QPointF(cap, 0), hi + QPointF(cap, 0));
        }
        // Normalised because lo and hi can come in either vertical order in pixels.
        grow(QRectF(lo, hi).normalized().adjusted(-cap, 0, cap, 0));
    }
    // Skipped points leave no gap: the line joins their finite neighbours directly.
    if (linestyle_ != LineStyle::None && drawn_points_.size() >= 2) {
        QPen pen(with_alpha(color_), ctx.pt(linewidth_));
        p.setPen(pen);
        p.drawPolyline(drawn_points_.data(), static_cast<int>(drawn_points_.size()));
    }
    const double ms = ctx.pt(markersize_);
    for (const auto& c : drawn_points_) {
        draw_marker(p, marker_, c, ms, with_alpha(color_), with_alpha(color_), ctx.pt(1.0));
        grow(QRectF(c.x() - ms / 2, c.y() - ms / 2, ms, ms));
    }
    if (clip_on()) box = box.intersected(ax->bbox());
    set_drawn(box);
}

std::optional<DataBounds> ErrorBar::data_bounds() const {
    DataBounds b;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) continue;
        b.add_x(x_[i]);
        // The sign of an error is ignored: y = 5 with error -2 gives bounds 3 and 7. A non-finite
        // error counts as 0.
        const double e = yerr_.empty() || !std::isfinite(yerr_[i]) ? 0.0 : std::abs(yerr_[i]);
        b.add_y(y_[i] - e);
        b.add_y(y_[i] + e);
    }
    if (!b.has_x()) return std::nullopt;
    return b;
}

bool ErrorBar::contains(QPointF pixel, double tol) const {
    if (!visible()) return false;
    tol = std::max(tol, markersize_ * 0.5);
    for (const auto& c : drawn_points_)
        if (std::hypot(c.x() - pixel.x(), c.y() - pixel.y()) <= tol) return true;
    return false;
}

void ErrorBar::draw_sample(const RenderContext& ctx, const QRectF& box) const {
    QPainter& p = *ctx.painter;
    const QPointF c = box.center();
    // A box 20 high gives h = 9, so the bar spans 18 and leaves 1 free at each end.
    const double h = box.height() * 0.45, cap = ctx.pt(capsize_);
    p.setPen(QPen(with_alpha(ecolor_), ctx.pt(elinewidth_)));
    p.drawLine(c - QPointF(0, h), c + QPointF(0, h));
    if (cap > 0.0) {
        p.drawLine(c + QPointF(-cap, -h), c + QPointF(cap, -h));
        p.drawLine(c + QPointF(-cap, h), c + QPointF(cap, h));
    }
    if (linestyle_ != LineStyle::None) {
        p.setPen(QPen(with_alpha(color_), ctx.pt(linewidth_)));
        p.drawLine(QPointF(box.left(), c.y()), QPointF(box.right(), c.y()));
    }
    draw_marker(p, marker_, c, ctx.pt(markersize_), with_alpha(color_), with_alpha(color_), ctx.pt(1.0));
}

}  // namespace kovra::fig
