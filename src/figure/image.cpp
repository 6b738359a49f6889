/*
 * Turns a grid of numbers into a coloured picture and paints it over a rectangle given in data
 * units. The colouring is cached: new data, colours or limits only mark it stale, and the next
 * drawing or request for pixels redoes it. On linear axes one affine transform places the whole
 * picture; otherwise each device pixel is traced back through the axis maps to the cell beneath
 * it. Both paths record the area covered, cut to the axes box.
 */
#include "figure/image.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>
#include <limits>

#include "figure/axes.h"
#include "figure/figure_error.h"

namespace kovra::fig {

namespace {

// NaN and infinities are skipped. With no finite value `lo` is still above `hi`, and the range
// falls back to 0..1.
std::pair<double, double> finite_range(const std::vector<double>& v) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double x : v)
        if (std::isfinite(x)) { lo = std::min(lo, x); hi = std::max(hi, x); }
    if (lo > hi) return {0.0, 1.0};
    return {lo, hi};
}

// Smallest positive finite value (infinity when none).
double smallest_positive(const std::vector<double>& v) {
    // Starting at infinity also keeps infinite values out, since they fail `x < lo`; NaN fails
    // both tests.
    double lo = std::numeric_limits<double>::infinity();
    for (double x : v)
        if (x > 0.0 && x < lo) lo = x;
    return lo;
}

}  // namespace

AxesImage::AxesImage(ImageGrid grid, const ImageOptions& o)
    : Artist(o.zorder),
      cmap_(Colormap::named(o.cmap)),
      origin_lower_(o.origin_lower),
      aspect_equal_(o.aspect_equal),
      smooth_(o.smooth),
      log_norm_(o.log_norm) {
    // Comes first because the limits and the extent below read `grid_`; the parameter has been
    // moved from by then.
    set_data(std::move(grid));
    const auto [lo, hi] = finite_range(grid_.data);
    const double positive = smallest_positive(grid_.data);
    // An explicit limit wins. A log norm over data with no positive value falls back to the plain
    // minimum.
    vmin_ = o.vmin.value_or(log_norm_ && std::isfinite(positive) ? positive : lo);
    vmax_ = o.vmax.value_or(hi);
    // Puts cell centres on whole numbers: 3 columns and 2 rows span -0.5..2.5 by -0.5..1.5.
    extent_ = o.extent.value_or(std::array<double, 4>{-0.5, grid_.cols - 0.5, -0.5, grid_.rows - 0.5});
    set_alpha(o.alpha);
    set_label(o.label);
}

// Throws before changing anything. The colour limits and the extent keep their values, so a grid
// of another shape is stretched over the same rectangle.
void AxesImage::set_data(ImageGrid grid) {
    if (grid.rows * grid.cols != grid.data.size() || grid.rows == 0 || grid.cols == 0)
        throw FigureError("Imagem: a grade precisa ter linhas × colunas valores");
    grid_ = std::move(grid);
    dirty_ = true;
}

const QImage& AxesImage::rgba_image() {
    if (!dirty_ && !cache_.isNull()) return cache_;
    const int w = static_cast<int>(grid_.cols), h = static_cast<int>(grid_.rows);
    cache_ = QImage(w, h, QImage::Format_ARGB32);
    const Normalize nrm = norm();
    for (int i = 0; i < h; ++i) {
        // Row 0 of the grid is the bottom row of the picture when origin_lower.
        const int row = origin_lower_ ? h - 1 - i : i;
        auto* out = reinterpret_cast<QRgb*>(cache_.scanLine(i));
        const double* in = grid_.data.data() + static_cast<std::size_t>(row) * grid_.cols;
        for (int j = 0; j < w; ++j) out[j] = cmap_.rgba(nrm(in[j]));
    }
    dirty_ = false;
    return cache_;
}

void AxesImage::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    const QImage& img = rgba_image();
    QPainter& p = *ctx.painter;
    if (ax->xscale() != Scale::Linear || ax->yscale() != Scale::Linear) {
        // Cells stretch unevenly on a log axis: the picture is resampled pixel by pixel.
        const AxisMap mx = ax->xmap(), my = ax->ymap();
        const QRectF target = QRectF(QPointF(mx.to_pixel(extent_[0]), my.to_pixel(extent_[3])),
                                     QPointF(mx.to_pixel(extent_[1]), my.to_pixel(extent_[2])))
                                  .normalized()
                                  .intersected(ax->bbox());
        // The painter may carry a scale, so the target is converted to device pixels and rounded
        // outwards to whole ones.
        const QRect device = p.transform().mapRect(target).toAlignedRect();
        if (target.isEmpty() || device.isEmpty()) { set_drawn({}); return; }
        const QImage warped = warped_image(img, *ax, device, p.transform());
        p.save();
        if (alpha()) p.setOpacity(*alpha());
        // `warped` already has one sample per device pixel; the painter's own transform would
        // scale it a second time.
        p.resetTransform();
        p.drawImage(device.topLeft(), warped);
        p.restore();
        set_drawn(target);
        return;
    }
    const QPointF a = ax->data_to_pixel(extent_[0], extent_[3]);  // left, top
    const QPointF b = ax->data_to_pixel(extent_[1], extent_[2]);  // right, bottom
    QRectF target = QRectF(a, b);
    p.save();
    if (alpha()) p.setOpacity(*alpha());
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
    // A mirrored target (inverted axis) flips the picture through the transform.
    QTransform t;
    t.translate(target.left(), target.top());
    // With left 300, width -200 and 100 columns the factor is -2, so columns run from 300 down to
    // 100.
    t.scale(target.width() / img.width(), target.height() / img.height());
    if (p.device() && p.device()->devType() != QInternal::Image) {
        // Vector output: rasterise at the figure's own dpi so viewers do not blur the cells.
        const QSize px(std::max(1, static_cast<int>(std::lround(std::abs(target.width())))),
                       std::max(1, static_cast<int>(std::lround(std::abs(target.height())))));
        const QImage scaled = img.scaled(px, Qt::IgnoreAspectRatio,
                                         smooth_ ? Qt::SmoothTransformation : Qt::FastTransformation);
        t = QTransform();
        t.translate(target.left(), target.top());
        t.scale(target.width() / scaled.width(), target.height() / scaled.height());
        p.setTransform(t, true);
        p.drawImage(QPointF(0, 0), scaled);
    } else {
        p.setTransform(t, true);
        p.drawImage(QPointF(0, 0), img);
    }
    p.restore();
    set_drawn(target.normalized().intersected(ax->bbox()));
}

// Columns and rows are looked up separately, which needs a device transform without rotation or
// shear. Each pixel copies one cell, without blending.
QImage AxesImage::warped_image(const QImage& img, const Axes& ax, const QRect& target,
                               const QTransform& to_device) const {
    const AxisMap mx = ax.xmap(), my = ax.ymap();
    const QTransform to_painter = to_device.inverted();
    // Picture column of each target column and picture row of each target row (-1: outside).
    auto cells = [](int n, int first, int count, auto painter_of, const AxisMap& map, double from, double to) {
        std::vector<int> out(static_cast<std::size_t>(count), -1);
        for (int k = 0; k < count; ++k) {
            // Samples pixel centres: value 7 in 0..10 over 5 cells gives 3.5, cell 3. The range
            // test precedes the cast, which would turn -0.3 into cell 0.
            const double f = (map.to_data(painter_of(first + k + 0.5)) - from) / (to - from) * n;
            if (f >= 0.0 && f < n) out[static_cast<std::size_t>(k)] = static_cast<int>(f);
        }
        return out;
    };
    const auto cols = cells(img.width(), target.left(), target.width(),
                            [&](double d) { return to_painter.map(QPointF(d, 0.0)).x(); }, mx, extent_[0], extent_[1]);
    // Runs from top to bottom, matching the picture's rows: for 10 down to 0 over 5 rows, value 8
    // falls in row 1.
    const auto rows = cells(img.height(), target.top(), target.height(),
                            [&](double d) { return to_painter.map(QPointF(0.0, d)).y(); }, my, extent_[3], extent_[2]);
    QImage out(target.size(), QImage::Format_ARGB32);
    for (int r = 0; r < target.height(); ++r) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(r));
        const int row = rows[static_cast<std::size_t>(r)];
        const auto* src = row >= 0 ? reinterpret_cast<const QRgb*>(img.constScanLine(row)) : nullptr;
        for (int c = 0; c < target.width(); ++c) {
            const int col = cols[static_cast<std::size_t>(c)];
            line[c] = src && col >= 0 ? src[col] : 0u;
        }
    }
    return out;
}

// Depends on the extent alone, not on the grid's size or values.
std::optional<DataBounds> AxesImage::data_bounds() const {
    DataBounds b;
    b.add_x(extent_[0]);
    b.add_x(extent_[1]);
    b.add_y(extent_[2]);
    b.add_y(extent_[3]);
    b.sticky_x = b.sticky_y = true;
    return b;
}

}  // namespace kovra::fig
