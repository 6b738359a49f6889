/*
 * Draws a vector field as filled arrows, each a single seven-point polygon centred on its data
 * point. The constructor does the work that depends on the whole set: it checks the lengths, finds
 * the colour range and fits one data-length scale from the longest vector and the tightest grid
 * spacing. Drawing then applies that scale in data units and maps both arrow ends to pixels, so
 * direction follows the axes while shaft and head are sized in pixels.
 */
#include "figure/fields/quiver.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "figure/axes.h"
#include "figure/data_to_pixel.h"
#include "figure/figure_error.h"

namespace kovra::fig {

namespace {

// Smallest positive gap between the distinct values of v.
double smallest_gap(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double gap = std::numeric_limits<double>::infinity();
    for (std::size_t k = 1; k < v.size(); ++k) {
        const double d = v[k] - v[k - 1];
        // Coordinates repeat across a grid, so equal values, and ones that differ only by
        // rounding, must not count as a gap. With fewer than two distinct values the result stays
        // infinite.
        if (d > 1e-12 * (std::abs(v[k]) + std::abs(v[k - 1]) + 1e-300)) gap = std::min(gap, d);
    }
    return gap;
}

}  // namespace

Quiver::Quiver(std::vector<double> x, std::vector<double> y, std::vector<double> u, std::vector<double> v,
               std::vector<double> c, const QuiverOptions& options)
    : Artist(options.zorder), x_(std::move(x)), y_(std::move(y)), u_(std::move(u)), v_(std::move(v)),
      c_(std::move(c)), cmap_(Colormap::named(options.cmap)) {
    // The arguments have been moved from by now, so the sizes are read from the members.
    const std::size_t n = x_.size();
    if (y_.size() != n || u_.size() != n || v_.size() != n || (!c_.empty() && c_.size() != n))
        throw FigureError("As posições, os componentes e as cores das setas devem ter o mesmo tamanho.");
    set_label(options.label);
    set_alpha(options.alpha);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, longest = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!c_.empty() && std::isfinite(c_[k])) lo = std::min(lo, c_[k]), hi = std::max(hi, c_[k]);
        const double len = std::hypot(u_[k], v_[k]);
        if (std::isfinite(len)) longest = std::max(longest, len);
    }
    vmin_ = options.vmin.value_or(std::isfinite(lo) ? lo : 0.0);
    vmax_ = options.vmax.value_or(std::isfinite(hi) ? hi : 1.0);
    if (options.length_per_unit) {
        scale_ = *options.length_per_unit;
    } else {
        double spacing = std::min(smallest_gap(x_), smallest_gap(y_));
        if (!std::isfinite(spacing)) spacing = 1.0;
        // With gaps of 1 in x and 0.5 in y and a longest vector of 3, the scale is 0.9 * 0.5 / 3 =
        // 0.15.
        scale_ = longest > 0.0 ? 0.9 * spacing / longest : 1.0;
    }
}

std::optional<DataBounds> Quiver::data_bounds() const {
    DataBounds b;
    for (const double v : x_) b.add_x(v);
    for (const double v : y_) b.add_y(v);
    return b;
}

void Quiver::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    const DataToPixel map(*ax);
    p.setPen(Qt::NoPen);
    QRectF extent;
    const Normalize nrm = norm();
    const double shaft_px = std::max(1.0, ctx.pt(1.2));
    for (std::size_t k = 0; k < x_.size(); ++k) {
        const double hx = 0.5 * u_[k] * scale_, hy = 0.5 * v_[k] * scale_;
        if (!std::isfinite(hx) || !std::isfinite(hy) || !std::isfinite(x_[k]) || !std::isfinite(y_[k])) continue;
        // Pivot in the middle: the arrow runs from the point minus half the vector to plus half.
        const QPointF tail = map(x_[k] - hx, y_[k] - hy);
        const QPointF head = map(x_[k] + hx, y_[k] + hy);
        const QPointF d = head - tail;
        const double len = std::hypot(d.x(), d.y());
        // A zero vector has no direction, and dividing by its length would give NaN points.
        if (len < 1e-9) continue;
        const QPointF t = d / len, n(-t.y(), t.x());
        // Proportions shrink with short arrows. With a 2 px shaft, a 100 px arrow gets a 9 px
        // head, while a 5 px arrow gets a 1.75 px head and a 1.5 px shaft.
        const double head_len = std::min(0.35 * len, 4.5 * shaft_px);
        const double head_half = 0.6 * head_len;
        const double w = 0.5 * std::min(shaft_px, 0.3 * len);
        const QPointF base = head - t * head_len;
        const QPointF poly[7] = {tail + n * w, base + n * w, base + n * head_half, head,
                                 base - n * head_half, base - n * w, tail - n * w};
        p.setBrush(with_alpha(cmap_.color(c_.empty() ? 0.5 : nrm(c_[k]))));
        p.drawPolygon(poly, 7);
        const QRectF b = QRectF(tail, head).normalized().adjusted(-head_half, -head_half, head_half, head_half);
        extent = extent.isNull() ? b : extent.united(b);
    }
    set_drawn(extent);
}

}  // namespace kovra::fig
