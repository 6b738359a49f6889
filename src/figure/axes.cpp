/*
 * Holds the artists of one plot area and turns their data into pixels, ticks and paint. Adding or
 * removing an artist only marks the axes' SharedAxis objects as stale; the next read of the limits
 * runs autoscale_view, which fits the data of every axes in the figure that shares them. The
 * coordinate maps combine those limits with bbox(), whose value is cached per layout version of
 * the figure. draw() settles limits first, then ticks, and then paints from the face up to the
 * legend, since grid and decorations reuse the ticks just computed. Hit tests rely on what the
 * last drawing left behind.
 */
#include "figure/axes.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "figure/scales/colors.h"
#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/raster/stroke_raster.h"
#include "figure/scales/log_ticker.h"

namespace kovra::fig {

namespace {

// Autoscaled interval of one axis from the data bounds: margins (in log10 on a log axis, from the
// smallest positive value `minpos`), held to sticky edges.
Range autoscale_one(double lo, double hi, double minpos, const std::vector<double>& sticky, double margin,
                    Scale scale) {
    const bool log = scale == Scale::Log;
    // On a log axis the data start at the smallest positive value, since zero and negative values
    // have no place there.
    if (log) lo = minpos;
    const ViewLimits v = log ? log_autoscale_limits(minpos, hi, margin) : autoscale_limits(lo, hi, margin);
    Range r{v.lo, v.hi};
    // Without data the bounds are still infinite, and a log axis may have no positive value.
    // Sticky edges mean nothing then, so the limits from the helper stand as they are.
    if (!std::isfinite(lo) || !std::isfinite(hi) || (log && !(hi >= lo))) return r;
    for (double s : sticky) {
        // A sticky edge acts only when it lies in the margin between the data and the view. If
        // margins widened data from 0 to 10 into -0.5 to 10.5, sticky edges at 0 and 10 bring the
        // view back to exactly 0 to 10; one at 3 changes nothing.
        if (s >= r.lo && s <= lo) r.lo = std::max(r.lo, s);
        if (s <= r.hi && s >= hi) r.hi = std::min(r.hi, s);
    }
    // Sticky edges can close the interval completely, as when all data and the edge sit at 5. The
    // maps need two distinct ends, so the interval is opened again.
    if (!(r.hi > r.lo)) {
        const ViewLimits n = log ? log_nonsingular(lo, hi, minpos) : nonsingular(lo, hi);
        r = {n.lo, n.hi};
    }
    return r;
}

}  // namespace

Axes::Axes(Figure* figure, std::optional<SubplotSlot> slot)
    : figure_(figure),
      slot_(slot),
      x_(std::make_shared<SharedAxis>()),
      y_(std::make_shared<SharedAxis>()) {
    xside_.side = Side::Bottom;
    yside_.side = Side::Left;
}

Axes::~Axes() { detach_all(); }

void Axes::detach_all() {
    // Callers may hold shared pointers that outlive this axes, so the back pointers are cleared
    // before the lists let go. Otherwise axes() on such an artist would point to a destroyed
    // object.
    for (auto& a : artists_) a->axes_ = nullptr;
    if (legend_) legend_->axes_ = nullptr;
    artists_.clear();
    legend_.reset();
}

// ---- layout and transforms ----------------------------------------------------------------------

void Axes::set_position(const std::array<double, 4>& rect) {
    position_ = rect;
    // An explicit rectangle replaces the place in the subplot layout.
    slot_.reset();
    // Version 0 stands for "no cached box"; the next bbox() computes it afresh.
    bbox_version_ = 0;
    // Colour bars and twins of other axes may depend on this box.
    if (figure_) figure_->invalidate_layout();
}

void Axes::set_box_aspect(std::optional<double> ratio) {
    box_aspect_ = ratio;
    bbox_version_ = 0;
}

QRectF Axes::bbox() const {
    // The cached box holds only while the figure's layout version is the one it was computed for.
    // Anything that moves axes must therefore raise that version, or reset bbox_version_ when only
    // this box changes.
    if (figure_ && bbox_version_ != 0 && bbox_version_ == figure_->layout_version()) return bbox_cache_;
    if (!figure_) {
        // Outside a figure there is no canvas to measure, so a nominal one of 1000 by 700 pixels
        // keeps the coordinate maps usable.
        const auto& r = position_.value_or(std::array<double, 4>{0.125, 0.11, 0.775, 0.77});
        return fraction_to_pixels(r[0], r[1], r[2], r[3], 1000.0, 700.0);
    }
    const auto r = figure_->axes_rect(*this);
    QRectF box = fraction_to_pixels(r[0], r[1], r[2], r[3], figure_->width_px(), figure_->height_px());
    if (box_aspect_ && *box_aspect_ > 0.0) {
        // Shrink the box to the wanted height/width ratio, centred in its slot.
        const double want_h = box.width() * *box_aspect_;
        // The box only ever shrinks. In a slot 400 wide and 300 high, a ratio of 0.5 gives 400 by
        // 200; a ratio of 1 would need a height of 400, so the width is reduced instead, to 300 by
        // 300.
        if (want_h <= box.height()) {
            box = QRectF(box.left(), box.center().y() - want_h / 2, box.width(), want_h);
        } else {
            const double want_w = box.height() / *box_aspect_;
            box = QRectF(box.center().x() - want_w / 2, box.top(), want_w, box.height());
        }
    }
    // A layout version of 0 is indistinguishable from an empty cache, so nothing is stored for it.
    if (figure_->layout_version() != 0) {
        bbox_cache_ = box;
        bbox_version_ = figure_->layout_version();
    }
    return box;
}

AxisMap Axes::xmap() const {
    const QRectF b = bbox();
    const Range l = get_xlim();
    return {l.lo, l.hi, b.left(), b.right(), x_->scale};
}

AxisMap Axes::ymap() const {
    const QRectF b = bbox();
    const Range l = get_ylim();
    // The lower limit maps to the bottom edge. Pixel y grows downwards, so passing bottom before
    // top is what makes data y grow upwards.
    return {l.lo, l.hi, b.bottom(), b.top(), y_->scale};
}

QPointF Axes::data_to_pixel(double x, double y) const { return {xmap().to_pixel(x), ymap().to_pixel(y)}; }

std::optional<QPointF> Axes::pixel_to_data(QPointF p) const {
    const QRectF b = bbox();
    // A box without area cannot be inverted: every data value would share one pixel.
    if (b.width() <= 0.0 || b.height() <= 0.0) return std::nullopt;
    return QPointF(xmap().to_data(p.x()), ymap().to_data(p.y()));
}

QPointF Axes::axes_to_pixel(double fx, double fy) const {
    const QRectF b = bbox();
    // fy counts from the bottom edge upwards, against the direction of pixel y, hence the
    // subtraction.
    return {b.left() + fx * b.width(), b.bottom() - fy * b.height()};
}

QPointF Axes::pixel_to_axes(QPointF p) const {
    const QRectF b = bbox();
    return {b.width() > 0 ? (p.x() - b.left()) / b.width() : 0.0,
            b.height() > 0 ? (b.bottom() - p.y()) / b.height() : 0.0};
}

QPointF Axes::to_pixel(Coords coords, double x, double y) const {
    switch (coords) {
        case Coords::Data: return data_to_pixel(x, y);
        case Coords::AxesFraction: return axes_to_pixel(x, y);
        case Coords::FigureFraction:
            if (figure_) return {x * figure_->width_px(), (1.0 - y) * figure_->height_px()};
            // Without a figure there is no size to scale by, and the point is returned unchanged.
            return {x, y};
        case Coords::Pixels: return {x, y};
    }
    return {x, y};
}

bool Axes::contains_pixel(QPointF pixel) const { return bbox().contains(pixel); }

// ---- limits ---------------------------------------------------------------------------------------

Range Axes::get_xlim() const {
    // Autoscaling is lazy: many artists can be added at the cost of one fit, made when the limits
    // are first read. Code that uses x_->limits directly must have called this before, or it may
    // see limits from before the last change. The fit changes the shared axis, hence the cast in a
    // const method.
    if (x_->autoscale && x_->stale) const_cast<Axes*>(this)->autoscale_view();
    return x_->limits;
}

Range Axes::get_ylim() const {
    if (y_->autoscale && y_->stale) const_cast<Axes*>(this)->autoscale_view();
    return y_->limits;
}

void Axes::set_xlim(double lo, double hi) { set_xlim(std::optional<double>(lo), std::optional<double>(hi)); }
void Axes::set_ylim(double lo, double hi) { set_ylim(std::optional<double>(lo), std::optional<double>(hi)); }

void Axes::set_xlim(std::optional<double> lo, std::optional<double> hi) {
    // Read through the getter so that a pending autoscale runs first; an end left out then keeps
    // the value that belongs to the current data.
    const Range cur = get_xlim();
    Range r{lo.value_or(cur.lo), hi.value_or(cur.hi)};
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) throw FigureError("Limites do eixo x inválidos");
    // Equal ends are opened here for a linear axis only; on a log axis usable_limits does the same
    // in log terms.
    if (r.lo == r.hi && x_->scale == Scale::Linear) { const ViewLimits n = nonsingular(r.lo, r.hi); r = {n.lo, n.hi}; }
    // The limits are replaced only after the checks, so a rejected call leaves the axis as it was.
    // Manual limits also end autoscaling, or the next artist added would overwrite them. Both
    // fields live in the shared axis and so apply to all axes linked to it.
    x_->limits = usable_limits(r, cur, true);
    x_->autoscale = false;
}

void Axes::set_ylim(std::optional<double> lo, std::optional<double> hi) {
    const Range cur = get_ylim();
    Range r{lo.value_or(cur.lo), hi.value_or(cur.hi)};
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) throw FigureError("Limites do eixo y inválidos");
    if (r.lo == r.hi && y_->scale == Scale::Linear) { const ViewLimits n = nonsingular(r.lo, r.hi); r = {n.lo, n.hi}; }
    y_->limits = usable_limits(r, cur, false);
    y_->autoscale = false;
}

Range Axes::usable_limits(Range r, Range current, bool is_x) const {
    if ((is_x ? x_ : y_)->scale != Scale::Log) return r;
    // Positive, distinct ends can be shown on a log axis as they are, in either order.
    if (r.lo > 0.0 && r.hi > 0.0 && r.lo != r.hi) return r;
    // The repair below works on ascending ends; the direction is remembered here and put back at
    // the end.
    const bool inverted = r.lo > r.hi;
    double lo = std::min(r.lo, r.hi);
    const double hi = std::max(r.lo, r.hi);
    // An end with no place on the axis keeps its current value when that still fits.
    const double current_lo = std::min(current.lo, current.hi);
    // For example, asking for -1 to 100 while the view starts at 0.1 gives 0.1 to 100. If the view
    // started at 200 instead, that would not fit below 100, and the lower end is left to
    // log_nonsingular.
    if (!(lo > 0.0) && current_lo > 0.0 && current_lo < hi) lo = current_lo;
    const DataBounds b = data_bounds();
    const ViewLimits v = log_nonsingular(lo, hi, is_x ? b.xminpos : b.yminpos);
    return inverted ? Range{v.hi, v.lo} : Range{v.lo, v.hi};
}

void Axes::set_scale(Scale scale, bool is_x) {
    if (scale == Scale::Log && (kind() == AxesKind::Polar || kind() == AxesKind::ThreeD))
        throw FigureError("Escala logarítmica só em eixos cartesianos");
    SharedAxis& axis = is_x ? *x_ : *y_;
    axis.scale = scale;
    axis.stale = true;
    // Fixed limits will not be refitted, so limits of zero or less must be repaired at once when
    // the axis turns logarithmic. Autoscaled ones are left to the stale mark set above.
    if (!axis.autoscale) axis.limits = usable_limits(axis.limits, axis.limits, is_x);
}

void Axes::set_xscale(Scale scale) { set_scale(scale, true); }
void Axes::set_yscale(Scale scale) { set_scale(scale, false); }

void Axes::set_autoscale(bool x, bool y) {
    x_->autoscale = x;
    y_->autoscale = y;
    // Turning autoscale on forces a new fit at the next read. Turning it off keeps an earlier
    // stale mark, which the getters ignore as long as autoscale is off.
    x_->stale = x_->stale || x;
    y_->stale = y_->stale || y;
}

DataBounds Axes::data_bounds() const {
    DataBounds total;
    for (const auto& a : artists_) {
        const auto b = a->data_bounds();
        if (!b) continue;
        // The smallest positive value is passed on besides the two ends. For an artist reaching
        // from -5 to 10 with 0.1 as its smallest positive value, the ends alone would say nothing
        // about 0.1, which usable_limits needs for a log axis.
        if (b->has_x()) { total.add_x(b->xmin); total.add_x(b->xmax); total.add_x(b->xminpos); }
        if (b->has_y()) { total.add_y(b->ymin); total.add_y(b->ymax); total.add_y(b->yminpos); }
    }
    return total;
}

void Axes::autoscale_view() {
    // Bounds of every axes sharing each axis (twins share x; linked grids share either).
    std::vector<const Axes*> group_x{this}, group_y{this};
    if (figure_)
        for (const auto& other : figure_->axes()) {
            // Already in both groups; a second entry would only repeat its artists.
            if (other.get() == this) continue;
            if (other->x_ == x_) group_x.push_back(other.get());
            if (other->y_ == y_) group_y.push_back(other.get());
        }
    auto fit = [this](const std::vector<const Axes*>& group, bool is_x) {
        // Starting from inverted infinities, the first artist sets both ends. If no artist has
        // bounds, they stay infinite and autoscale_one recognises the empty case.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo, minpos = lo;
        std::vector<double> sticky;
        for (const Axes* ax : group)
            for (const auto& a : ax->artists_) {
                const auto b = a->data_bounds();
                if (!b) continue;
                const bool has = is_x ? b->has_x() : b->has_y();
                if (!has) continue;
                const double l = is_x ? b->xmin : b->ymin, h = is_x ? b->xmax : b->ymax;
                lo = std::min(lo, l);
                hi = std::max(hi, h);
                minpos = std::min(minpos, is_x ? b->xminpos : b->yminpos);
                // Both ends of such an artist become edges the margin may not cross, as seen from
                // the data of the whole group.
                if (is_x ? b->sticky_x : b->sticky_y) {
                    sticky.push_back(l);
                    sticky.push_back(h);
                    sticky.push_back(is_x ? b->xminpos : b->yminpos);  // the low edge a log axis shows
                }
            }
        return autoscale_one(lo, hi, minpos, sticky, margin_, is_x ? x_->scale : y_->scale);
    };
    if (x_->autoscale) {
        Range r = fit(group_x, true);
        // The fit returns ascending limits; a reversed axis gets its direction back here, so it
        // survives each refit.
        if (x_->inverted) std::swap(r.lo, r.hi);
        x_->limits = r;
    }
    if (y_->autoscale) {
        Range r = fit(group_y, false);
        if (y_->inverted) std::swap(r.lo, r.hi);
        y_->limits = r;
    }
    // Both marks are cleared together, since one call handles both axes. An axis with autoscale
    // off keeps its limits, and set_autoscale marks it stale again when it is turned back on.
    x_->stale = false;
    y_->stale = false;
}

void Axes::share_x_with(Axes& other) {
    // From here on both axes use one SharedAxis object, so limits, scale and autoscale state are
    // common. This axes' former limits are dropped, and the stale mark makes the next fit include
    // the artists of both.
    x_ = other.x_;
    x_->stale = true;
}

void Axes::share_y_with(Axes& other) {
    y_ = other.y_;
    y_->stale = true;
}

// ---- decorations ------------------------------------------------------------------------------------

void Axes::set_xlabel(std::string text) { set_xlabel(std::move(text), LabelStyle{}); }
void Axes::set_ylabel(std::string text) { set_ylabel(std::move(text), LabelStyle{}); }

void Axes::set_xlabel(std::string text, const LabelStyle& style) {
    // Checked before anything is assigned, so if the colour is refused with an exception the old
    // label and style stay in place.
    require_color(style.color);
    xside_.label = std::move(text);
    xside_.label_style = style;
}

void Axes::set_ylabel(std::string text, const LabelStyle& style) {
    require_color(style.color);
    yside_.label = std::move(text);
    yside_.label_style = style;
}

void Axes::set_title(std::string text) { set_title(std::move(text), TitleStyle{}); }

void Axes::set_title(std::string text, const TitleStyle& style) {
    require_color(style.color);
    title_ = std::move(text);
    title_style_ = style;
}

void Axes::tick_params(std::string_view axis, const TickParams& params) {
    if (axis != "x" && axis != "y" && axis != "both")
        throw FigureError("Eixo desconhecido: '" + std::string(axis) + "'");
    // Both colours are resolved before either side is touched. Without a labelcolor the tick
    // labels follow color: setting only color to red turns marks and labels red, while setting
    // only labelcolor leaves the marks alone.
    const std::optional<QColor> color = params.color ? std::optional(require_color(*params.color)) : std::nullopt;
    const std::optional<QColor> label_color =
        params.labelcolor ? std::optional(require_color(*params.labelcolor)) : color;
    for (AxisSide* side : {&xside_, &yside_}) {
        if (axis == "x" && side != &xside_) continue;
        if (axis == "y" && side != &yside_) continue;
        if (color) side->tick_color = *color;
        if (label_color) side->tick_label_color = *label_color;
        // Options left unset keep the side's present value, so repeated calls add up.
        if (params.labelsize) side->tick_label_size = *params.labelsize;
        if (params.length) side->tick_length = *params.length;
        if (params.width) side->tick_width = *params.width;
    }
}

void Axes::set_xticks(std::vector<double> positions, std::optional<std::vector<std::string>> labels) {
    // Labels are paired with positions by index, so the counts must agree. Without labels the
    // positions are kept and their text is formatted from the values.
    if (labels && labels->size() != positions.size())
        throw FigureError("Número de rótulos diferente do número de marcas");
    xside_.fixed_ticks = std::move(positions);
    xside_.fixed_labels = std::move(labels);
}

void Axes::set_yticks(std::vector<double> positions, std::optional<std::vector<std::string>> labels) {
    if (labels && labels->size() != positions.size())
        throw FigureError("Número de rótulos diferente do número de marcas");
    yside_.fixed_ticks = std::move(positions);
    yside_.fixed_labels = std::move(labels);
}

void Axes::grid(bool on) { grid_on_ = on; }

void Axes::grid(bool on, const GridStyle& style) {
    // Style and colour are parsed here only as a check, before the style is stored; draw_grid
    // parses them again when it needs them.
    parse_linestyle(style.linestyle);
    require_color(style.color);
    grid_on_ = on;
    grid_style_ = style;
}

void Axes::set_facecolor(std::string_view color_text) { face_ = require_color(color_text); }

// ---- plotting ---------------------------------------------------------------------------------------

std::string Axes::next_color() { return to_hex(cycle_color(color_index_++)); }

void Axes::attach(const std::shared_ptr<Artist>& artist) {
    if (!artist) throw FigureError("Elemento nulo");
    // An artist belongs to one axes at a time. Taking it out of the other one clears its axes_, so
    // the next test tells a moved artist from one that is already here, and an artist cannot enter
    // the list twice.
    if (artist->axes_ && artist->axes_ != this) artist->axes_->remove(*artist);
    if (artist->axes_ == this) return;
    artist->axes_ = this;
    artists_.push_back(artist);
    // The limits are not computed here; both axes are marked and the next read of them does the
    // fit.
    x_->stale = true;
    y_->stale = true;
}

std::shared_ptr<Line2D> Axes::plot(std::vector<double> x, std::vector<double> y, LineOptions options) {
    // Only a line without a colour takes one from the cycle. An explicit colour does not advance
    // it, so the next automatic line gets the colour this one would have had.
    if (options.color.empty()) options.color = next_color();
    auto line = std::make_shared<Line2D>(std::move(x), std::move(y), options);
    attach(line);
    return line;
}

std::shared_ptr<Line2D> Axes::axhline(double y, LineOptions options) {
    if (options.color.empty()) options.color = next_color();
    auto line = std::make_shared<Line2D>(std::vector<double>{0.0, 1.0}, std::vector<double>{y, y}, options);
    // x runs from 0 to 1 as a fraction of the box, so the line crosses the full width whatever the
    // x limits are or become.
    line->set_x_in_axes_fraction(true);
    attach(line);
    return line;
}

std::shared_ptr<Line2D> Axes::axvline(double x, LineOptions options) {
    if (options.color.empty()) options.color = next_color();
    auto line = std::make_shared<Line2D>(std::vector<double>{x, x}, std::vector<double>{0.0, 1.0}, options);
    line->set_y_in_axes_fraction(true);
    attach(line);
    return line;
}

std::shared_ptr<FillBetween> Axes::fill_between(std::vector<double> x, std::vector<double> y1, std::vector<double> y2,
                                                PatchOptions options) {
    // "C0" counts as unset here and is also replaced by the next colour of the cycle.
    if (options.facecolor.empty() || options.facecolor == "C0") options.facecolor = next_color();
    auto band = std::make_shared<FillBetween>(std::move(x), std::move(y1), std::move(y2), options);
    attach(band);
    return band;
}

std::shared_ptr<ErrorBar> Axes::errorbar(std::vector<double> x, std::vector<double> y, std::vector<double> yerr,
                                         ErrorBarOptions options) {
    if (options.color.empty()) options.color = next_color();
    auto eb = std::make_shared<ErrorBar>(std::move(x), std::move(y), std::move(yerr), options);
    attach(eb);
    return eb;
}

std::shared_ptr<Text> Axes::text(double x, double y, std::string text, const TextOptions& options) {
    auto t = std::make_shared<Text>(x, y, std::move(text), options);
    attach(t);
    return t;
}

std::shared_ptr<FancyArrowPatch> Axes::annotate_arrow(QPointF tail, QPointF head, const ArrowOptions& options) {
    auto a = std::make_shared<FancyArrowPatch>(tail, head, options);
    attach(a);
    return a;
}

std::shared_ptr<AxesImage> Axes::imshow(ImageGrid grid, const ImageOptions& options) {
    auto img = std::make_shared<AxesImage>(std::move(grid), options);
    if (options.aspect_equal) {
        // Square data units: the box takes the extent's height/width ratio.
        const auto& e = img->extent();
        // An extent of 0 to 200 in x and 0 to 100 in y gives a ratio of 0.5, so the box becomes
        // half as high as it is wide. An extent without width would divide by zero and leaves the
        // box alone; a ratio of 0 is ignored by bbox().
        if (e[1] != e[0]) set_box_aspect(std::abs((e[3] - e[2]) / (e[1] - e[0])));
    }
    attach(img);
    return img;
}

std::shared_ptr<Table> Axes::table(std::vector<std::vector<std::string>> cells, const TableOptions& options) {
    auto t = std::make_shared<Table>(std::move(cells), options);
    attach(t);
    return t;
}

std::shared_ptr<Polygon> Axes::add_patch(std::shared_ptr<Polygon> patch) {
    attach(patch);
    return patch;
}

// ---- artists -----------------------------------------------------------------------------------------

std::vector<std::shared_ptr<Line2D>> Axes::lines() const {
    std::vector<std::shared_ptr<Line2D>> out;
    for (const auto& a : artists_)
        if (auto l = std::dynamic_pointer_cast<Line2D>(a)) out.push_back(l);
    return out;
}

std::vector<std::shared_ptr<Text>> Axes::texts() const {
    std::vector<std::shared_ptr<Text>> out;
    for (const auto& a : artists_)
        if (auto t = std::dynamic_pointer_cast<Text>(a)) out.push_back(t);
    return out;
}

bool Axes::remove(const Artist& artist) {
    // The legend is held apart from artists_ and takes no part in autoscaling, so removing it does
    // not mark the limits stale.
    if (legend_ && legend_.get() == &artist) {
        remove_legend();
        return true;
    }
    const auto it = std::find_if(artists_.begin(), artists_.end(), [&](const auto& a) { return a.get() == &artist; });
    if (it == artists_.end()) return false;
    (*it)->axes_ = nullptr;
    // Erasing may destroy the artist if this was its last owner, so its back pointer is cleared
    // beforehand and the reference passed in is not used afterwards.
    artists_.erase(it);
    x_->stale = true;
    y_->stale = true;
    return true;
}

void Axes::cla() {
    // Artists and legend go first. The colour cycle then restarts and autoscale is switched on,
    // also for axes sharing these axis objects. Scale, axis labels, fixed ticks and grid settings
    // stay.
    detach_all();
    color_index_ = 0;
    x_->autoscale = y_->autoscale = true;
    x_->stale = y_->stale = true;
    title_.clear();
}

// ---- legend --------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<Artist>> Axes::legend_handles() const {
    std::vector<std::shared_ptr<Artist>> out;
    for (const auto& a : artists_)
        if (a->has_legend_label() && a->kind() != ArtistKind::Text && a->kind() != ArtistKind::Legend) out.push_back(a);
    return out;
}

std::shared_ptr<Legend> Axes::legend(const LegendOptions& options) {
    const auto handles = legend_handles();
    // With nothing to show, a legend from an earlier call is removed as well, and the caller gets
    // a null pointer.
    if (handles.empty()) {
        remove_legend();
        return nullptr;
    }
    std::vector<std::string> texts;
    for (const auto& h : handles) texts.push_back(h->label());
    return legend(handles, texts, options);
}

std::shared_ptr<Legend> Axes::legend(std::vector<std::shared_ptr<Artist>> handles, std::vector<std::string> texts,
                                     const LegendOptions& options) {
    std::vector<LegendEntry> entries;
    // Texts are paired with handles by index. When there are fewer texts, the remaining entries
    // use the artist's own label: three handles with one text show that text and then two labels.
    for (std::size_t i = 0; i < handles.size(); ++i)
        entries.push_back({handles[i], i < texts.size() ? texts[i] : handles[i]->label()});
    // The new legend is built before the old one is dropped, so an exception while building leaves
    // the old one in place.
    auto leg = std::make_shared<Legend>(std::move(entries), options);
    remove_legend();
    legend_ = leg;
    legend_->axes_ = this;
    return leg;
}

void Axes::remove_legend() {
    if (legend_) legend_->axes_ = nullptr;
    legend_.reset();
}

// ---- drawing ------------------------------------------------------------------------------------------

void Axes::update_ticks(const RenderContext& ctx, AxisSide& side, Range lim, double length_px, bool horizontal) const {
    // The locators get ascending limits, so an inverted axis has the same ticks as a normal one;
    // the direction comes in only when ticks are mapped to pixels.
    const double lo = std::min(lim.lo, lim.hi), hi = std::max(lim.lo, lim.hi);
    const AxisOrientation orientation = horizontal ? AxisOrientation::Horizontal : AxisOrientation::Vertical;
    // Cleared on each pass because only the log branch fills them. An axis changed from log to
    // linear would otherwise keep its old minor ticks.
    side.drawn_minor_ticks.clear();
    side.drawn_minor_labels.clear();
    // The axis is recognised by the address of side, so callers must pass xside_ or yside_ itself,
    // not a copy.
    const Scale scale = (&side == &xside_ ? x_ : y_)->scale;
    // Fixed ticks take precedence over the log locator, which also means no minor ticks on such an
    // axis.
    if (scale == Scale::Log && !side.fixed_ticks) {
        const LogLocator locator(log_numticks(length_px, side.tick_label_size, ctx.dpi, orientation));
        const LogFormatter formatter;
        side.drawn_ticks = locator.major(lo, hi);
        side.drawn_labels = {formatter.format(side.drawn_ticks, lo, hi, true), {}};
        side.drawn_minor_ticks = locator.minor(lo, hi);
        side.drawn_minor_labels = formatter.format(side.drawn_minor_ticks, lo, hi, false);
        return;
    }
    std::vector<double> ticks;
    if (side.fixed_ticks) {
        ticks = FixedLocator(*side.fixed_ticks).ticks(lo, hi);
    } else {
        // The number of intervals depends on the axis length and the label size, so a small plot
        // gets fewer ticks rather than overlapping labels.
        const int n = max_tick_intervals(length_px, side.tick_label_size, ctx.dpi, orientation);
        ticks = NiceLocator(n).ticks(lo, hi);
    }
    side.drawn_ticks = ticks;
    if (side.fixed_ticks && side.fixed_labels)
        side.drawn_labels = FixedFormatter(*side.fixed_ticks, *side.fixed_labels).format(ticks, lo, hi);
    else
        side.drawn_labels = ScalarFormatter().format(ticks, lo, hi);
}

void Axes::draw(const RenderContext& outer) {
    QRectF local;
    RenderContext ctx = outer;
    // What is drawn adds to a local box first. It is kept as the extent of this axes and then
    // passed on to the caller's box, which may cover several axes.
    ctx.extent = &local;
    const QRectF box = bbox();
    // Nothing can be mapped into a box without area; the old extent is cleared so that it does not
    // outlive the drawing.
    if (box.width() <= 0.0 || box.height() <= 0.0) { drawn_extent_ = {}; return; }
    // Called for their effect: they run a pending autoscale, because the lines below read the
    // limits directly.
    get_xlim();
    get_ylim();
    // Ticks come before any painting, as the grid and the axis decorations both read the drawn
    // ticks.
    update_ticks(ctx, xside_, x_->limits, box.width(), true);
    update_ticks(ctx, yside_, y_->limits, box.height(), false);
    draw_face(ctx, box);
    draw_grid(ctx, box);
    draw_artists(ctx, box);
    if (axis_on_) {
        draw_frame(ctx, box);
        draw_axis_decorations(ctx, box);
    }
    draw_title(ctx, box);
    // The legend is painted last, so it covers artists of any zorder.
    if (legend_) {
        legend_->draw(ctx);
    }
    ctx.add_extent(box);
    drawn_extent_ = local;
    outer.add_extent(local);
}

void Axes::draw_face(const RenderContext& ctx, const QRectF& box) {
    if (face_.alpha() == 0) return;
    QPainter& p = *ctx.painter;
    p.setPen(Qt::NoPen);
    p.setBrush(face_);
    p.drawRect(box);
}

void Axes::draw_grid(const RenderContext& ctx, const QRectF& box) {
    if (!grid_on_) return;
    QPainter& p = *ctx.painter;
    QColor c = require_color(grid_style_.color);
    // The grid's alpha multiplies that of the colour: 0.5 on a colour that is already half
    // transparent gives 0.25.
    c.setAlphaF(static_cast<float>(std::clamp(grid_style_.alpha, 0.0, 1.0) * c.alphaF()));
    const double lw = ctx.pt(grid_style_.linewidth);
    const LineStyle style = parse_linestyle(grid_style_.linestyle);
    if (style == LineStyle::None) return;
    const AxisMap mx = xmap(), my = ymap();
    std::vector<QLineF> lines;
    for (double t : xside_.drawn_ticks) {
        const double x = mx.to_pixel(t);
        lines.emplace_back(QPointF(x, box.bottom()), QPointF(x, box.top()));
    }
    // Vertical lines come first in the list; this count marks where the horizontal ones begin.
    const std::size_t vertical_lines = lines.size();
    for (double t : yside_.drawn_ticks) {
        const double y = my.to_pixel(t);
        lines.emplace_back(QPointF(box.left(), y), QPointF(box.right(), y));
    }
    // Dashes cut here into plain segments: the same look, without the cost of Qt's dash stroker.
    const auto pattern = dash_pattern(style, grid_style_.linewidth);
    std::vector<QLineF> pieces;
    std::size_t vertical_pieces = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == vertical_lines) vertical_pieces = pieces.size();
        const QLineF& l = lines[i];
        if (pattern.empty()) { pieces.push_back(l); continue; }
        const double len = l.length();
        const QPointF u = (l.p2() - l.p1()) / (len > 0 ? len : 1.0);
        double pos = 0.0;
        // The pattern alternates dash and gap, starting with a dash, in multiples of the line
        // width. With {4, 2} and a width of 1 px, a line of 9 px gives pieces from 0 to 4 and from
        // 6 to 9, the last one cut at the end of the line.
        for (std::size_t k = 0; pos < len; k = (k + 1) % pattern.size()) {
            const double step = pattern[k] * lw;
            // A step of zero, as with a line width of 0, would not advance pos and the loop would
            // not end.
            if (!(step > 0.0)) break;
            if (k % 2 == 0) pieces.emplace_back(l.p1() + u * pos, l.p1() + u * std::min(len, pos + step));
            pos += step;
        }
    }
    // Without horizontal lines the loop above does not reach the index that sets the boundary, so
    // all pieces are counted as vertical here.
    if (vertical_lines == lines.size()) vertical_pieces = pieces.size();
    // Straight into the image when the painter allows it: the vertical lines, then the horizontal
    // ones, so that crossings take the colour twice, as when every piece is stroked on its own.
    StrokeRaster raster(p);
    if (raster.handles_width(lw)) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // A new stroke begins at the first horizontal piece. When there are no vertical pieces
            // the boundary is 0, and the stroke is begun just once.
            if (i == 0 || i == vertical_pieces) raster.begin(c);
            raster.add_segment(pieces[i].p1(), pieces[i].p2(), lw, false);
        }
        raster.end();
        return;
    }
    QPen pen(c, lw);
    // Flat caps keep each dash at its computed length; square ones would add half a line width at
    // both ends and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLines(pieces.data(), static_cast<int>(pieces.size()));
}

void Axes::draw_artists(const RenderContext& ctx, const QRectF& box) {
    std::vector<Artist*> order;
    order.reserve(artists_.size());
    for (const auto& a : artists_) order.push_back(a.get());
    // Pointers are sorted, not artists_ itself, which keeps its insertion order for legends and
    // lookups. The stable sort leaves artists of equal zorder in the order they were added.
    std::stable_sort(order.begin(), order.end(), [](const Artist* a, const Artist* b) { return a->zorder() < b->zorder(); });
    QPainter& p = *ctx.painter;
    // A whole-pixel clip keeps the rasteriser on its fast rectangular path (a fractional one
    // makes it clip every span against a path). In device pixels, so exports at any scale stay exact.
    const QTransform to_device = p.transform();
    const QRectF device_box = to_device.mapRect(box);
    // The box is rounded outwards in device pixels, for example 10.4 to 99.6 becomes 10 to 100,
    // and mapped back because the clip is set in painter units.
    const QRectF clip = to_device.inverted().mapRect(QRectF(device_box.toAlignedRect()));
    for (Artist* a : order) {
        // The extent from an earlier drawing is emptied, so that a hidden artist does not keep its
        // old place.
        if (!a->visible()) { a->set_drawn({}); continue; }
        // Saving and restoring confines the clip and any pen or brush changes to this one artist.
        p.save();
        if (a->clip_on()) p.setClipRect(clip);
        a->draw(ctx);
        p.restore();
        // Clipped artists add only what shows inside the box; the box itself is added anyway.
        if (!a->clip_on()) ctx.add_extent(a->window_extent());
    }
}

void Axes::draw_frame(const RenderContext& ctx, const QRectF& box) {
    QPainter& p = *ctx.painter;
    // The order left, right, bottom, top must match the indices of spines_.
    const QLineF edges[4] = {{box.bottomLeft(), box.topLeft()}, {box.bottomRight(), box.topRight()},
                             {box.bottomLeft(), box.bottomRight()}, {box.topLeft(), box.topRight()}};
    for (int i = 0; i < 4; ++i) {
        const Spine& s = spines_[i];
        if (!s.visible) continue;
        QPen pen(s.color, ctx.pt(s.linewidth));
        // Square caps reach half a line width past each end and so fill the corners where two
        // spines meet.
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(edges[i]);
    }
}

void Axes::draw_axis_decorations(const RenderContext& ctx, const QRectF& box) {
    QPainter& p = *ctx.painter;
    const AxisMap mx = xmap(), my = ymap();
    auto draw_side = [&](const AxisSide& side, bool horizontal) {
        const double len = ctx.pt(side.tick_length), pad = ctx.pt(3.5);
        const bool far = side.side == Side::Top || side.side == Side::Right;
        QPen pen(side.tick_color, ctx.pt(side.tick_width));
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // draw_tick raises this as labels are painted, so the offset text and axis label, which
        // are placed beyond the tick labels, must come after all ticks.
        double extent_out = 0.0;  // room taken by tick labels away from the spine
        const Range lim = horizontal ? x_->limits : y_->limits;
        const double lo = std::min(lim.lo, lim.hi), hi = std::max(lim.lo, lim.hi);
        // Ticks are computed values and may miss a limit by rounding. With limits 0 and 1 the
        // slack is 1e-9, so a tick at 1 + 1e-12 is still drawn.
        const double eps = (hi - lo) * 1e-9;
        // One tick: its mark of length `mark` and its label.
        auto draw_tick = [&](double t, const std::string* label, double mark, const QPen& mark_pen) {
            if (t < lo - eps || t > hi + eps) return;
            if (horizontal) {
                const double x = mx.to_pixel(t);
                const double y0 = far ? box.top() : box.bottom();
                if (mark > 0) { p.setPen(mark_pen); p.drawLine(QPointF(x, y0), QPointF(x, far ? y0 - mark : y0 + mark)); }
                if (side.show_tick_labels && label && !label->empty()) {
                    // The distance uses the major length len, not mark, so labels of minor ticks
                    // line up with those of the major ones.
                    const auto poly = Text::draw_plain(ctx, *label, QPointF(x, far ? y0 - len - pad : y0 + len + pad),
                                                       side.tick_label_size, side.tick_label_color, HAlign::Center,
                                                       far ? VAlign::Bottom : VAlign::Top);
                    extent_out = std::max(extent_out, poly.boundingRect().height());
                }
            } else {
                const double y = my.to_pixel(t);
                const double x0 = far ? box.right() : box.left();
                if (mark > 0) { p.setPen(mark_pen); p.drawLine(QPointF(x0, y), QPointF(far ? x0 + mark : x0 - mark, y)); }
                if (side.show_tick_labels && label && !label->empty()) {
                    const auto poly = Text::draw_plain(ctx, *label, QPointF(far ? x0 + len + pad : x0 - len - pad, y),
                                                       side.tick_label_size, side.tick_label_color,
                                                       far ? HAlign::Left : HAlign::Right, VAlign::Center);
                    extent_out = std::max(extent_out, poly.boundingRect().width());
                }
            }
        };
        for (std::size_t i = 0; i < side.drawn_ticks.size(); ++i)
            draw_tick(side.drawn_ticks[i], i < side.drawn_labels.labels.size() ? &side.drawn_labels.labels[i] : nullptr,
                      len, pen);
        if (!side.drawn_minor_ticks.empty()) {
            QPen minor_pen(side.tick_color, ctx.pt(side.minor_tick_width));
            minor_pen.setCapStyle(Qt::FlatCap);
            // Setting the major tick length to 0 hides the minor marks too; their labels are still
            // drawn.
            const double minor_len = side.tick_length > 0 ? ctx.pt(side.minor_tick_length) : 0.0;
            for (std::size_t i = 0; i < side.drawn_minor_ticks.size(); ++i)
                draw_tick(side.drawn_minor_ticks[i],
                          i < side.drawn_minor_labels.size() ? &side.drawn_minor_labels[i] : nullptr, minor_len,
                          minor_pen);
        }
        // Offset / scale text at the end of the axis.
        if (side.show_tick_labels && !side.drawn_labels.offset_text.empty()) {
            if (horizontal)
                Text::draw_plain(ctx, side.drawn_labels.offset_text,
                                 QPointF(box.right(), far ? box.top() - len - pad - extent_out - pad
                                                          : box.bottom() + len + pad + extent_out + pad * 0.5),
                                 side.tick_label_size, side.tick_label_color, HAlign::Right,
                                 far ? VAlign::Bottom : VAlign::Top);
            else
                Text::draw_plain(ctx, side.drawn_labels.offset_text, QPointF(far ? box.right() : box.left(), box.top() - pad),
                                 side.tick_label_size, side.tick_label_color, far ? HAlign::Right : HAlign::Left,
                                 VAlign::Bottom);
        }
        if (side.label.empty()) return;
        const LabelStyle& ls = side.label_style;
        const QColor lc = require_color(ls.color);
        // With marks of 5 px, a pad of 5, tick labels 14 px high and a labelpad of 6, the axis
        // label starts 30 px from the box. For the y axis the width of the widest tick label
        // counts instead of the height.
        const double gap = len + (side.show_tick_labels ? pad + extent_out : 0.0) + ctx.pt(ls.labelpad);
        if (horizontal)
            Text::draw_plain(ctx, side.label, QPointF(box.center().x(), far ? box.top() - gap : box.bottom() + gap),
                             ls.fontsize, lc, HAlign::Center, far ? VAlign::Bottom : VAlign::Top, 0.0, ls.weight);
        else
            Text::draw_plain(ctx, side.label, QPointF(far ? box.right() + gap : box.left() - gap, box.center().y()),
                             ls.fontsize, lc, HAlign::Center, far ? VAlign::Top : VAlign::Bottom, 90.0, ls.weight);
    };
    if (draw_xaxis_) draw_side(xside_, true);
    if (draw_yaxis_) draw_side(yside_, false);
}

void Axes::draw_title(const RenderContext& ctx, const QRectF& box) {
    if (title_.empty()) return;
    double top = box.top();
    // Tick labels along the top would collide with the title, so it is raised by an estimate of
    // their room: a tick length of 3.5 and a label size of 10 give 3.5 + 3.5 + 12 = 19 points.
    if (xside_.side == Side::Top && xside_.show_tick_labels) top -= ctx.pt(xside_.tick_length + 3.5 + xside_.tick_label_size * 1.2);
    Text::draw_plain(ctx, title_, QPointF(box.center().x(), top - ctx.pt(title_style_.pad)), title_style_.fontsize,
                     require_color(title_style_.color), HAlign::Center, VAlign::Bottom, 0.0, title_style_.weight);
}

std::vector<std::shared_ptr<Artist>> Axes::hit_artists(QPointF pixel, double tolerance_px) const {
    std::vector<std::shared_ptr<Artist>> hits;
    // Results run from the topmost element down, so a caller that wants a single hit can take the
    // first. The legend leads because it is painted over everything else.
    if (legend_ && legend_->contains(pixel, tolerance_px)) hits.push_back(legend_);
    std::vector<std::shared_ptr<Artist>> order(artists_.begin(), artists_.end());
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a->zorder() < b->zorder(); });
    // Walking the drawing order backwards also puts the later of two artists with equal zorder
    // first, the one painted on top.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->contains(pixel, tolerance_px)) hits.push_back(*it);
    return hits;
}

std::vector<QPointF> Axes::drawn_data_points() const {
    std::vector<QPointF> out;
    for (const auto& a : artists_)
        if (auto l = std::dynamic_pointer_cast<Line2D>(a))
            for (const auto& r : l->drawn_runs()) out.insert(out.end(), r.begin(), r.end());
    return out;
}

}  // namespace kovra::fig
