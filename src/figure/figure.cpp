/*
 * Turns grid slots, explicit positions and colour bars into axes boxes, and paints the result on a
 * painter or into an image. No box is stored here: each request works it out again from the
 * subplot parameters, the grid ratios and the axes list, and a change to these takes a new layout
 * version so that cached pixel boxes are seen to be stale. The order of the axes list matters
 * throughout: later axes are painted over earlier ones, are hit first, and a later colour bar
 * takes its room from what earlier bars left. Axes and texts are shared with outside handles, so
 * their back pointers are cleared when the figure lets them go.
 */
#include "figure/figure.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <numeric>

#include "figure/scales/colors.h"
#include "figure/figure_error.h"

namespace kovra::fig {

Figure::Figure(double width_in, double height_in, double dpi) : width_in_(width_in), height_in_(height_in), dpi_(dpi) {
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(width_in > 0) || !(height_in > 0) || !(dpi > 0)) throw FigureError("Tamanho de figura inválido");
    invalidate_layout();
}

// Handles held elsewhere can outlive the figure, so clear() must null their back pointers before
// the memory goes.
Figure::~Figure() { clear(); }

void Figure::set_size_inches(double w, double h) {
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) throw FigureError("Tamanho de figura inválido");
    // An unchanged size keeps the layout version, so boxes cached by the axes stay valid.
    if (w == width_in_ && h == height_in_) return;
    width_in_ = w;
    height_in_ = h;
    invalidate_layout();
}

// Numbering starts at 1, so the member's initial 0 is never issued as a version.
void Figure::invalidate_layout() {
    // Unique across figures, so an axes moved to another figure never keeps a stale box.
    static std::atomic<std::uint64_t> next{1};
    layout_version_ = next.fetch_add(1, std::memory_order_relaxed);
}

// The size in inches stays fixed, so the pixel size follows the dpi: 10 in wide is 1000 px at 100
// dpi and 2000 px at 200.
void Figure::set_dpi(double dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi)) throw FigureError("Resolução de figura inválida");
    dpi_ = dpi;
    invalidate_layout();
}

void Figure::set_facecolor(std::string_view color_text) { face_ = require_color(color_text); }

void Figure::subplots_adjust(std::optional<double> left, std::optional<double> bottom, std::optional<double> right,
                             std::optional<double> top, std::optional<double> wspace, std::optional<double> hspace) {
    // Changes go to a copy, so a refused combination leaves the current parameters untouched. The
    // check runs on the merged values: a new left is compared with the existing right when no
    // right is given.
    SubplotParams p = params_;
    if (left) p.left = *left;
    if (bottom) p.bottom = *bottom;
    if (right) p.right = *right;
    if (top) p.top = *top;
    if (wspace) p.wspace = *wspace;
    if (hspace) p.hspace = *hspace;
    if (!(p.left < p.right) || !(p.bottom < p.top) || p.wspace < 0 || p.hspace < 0)
        throw FigureError("Parâmetros de subgráfico inválidos");
    params_ = p;
    invalidate_layout();
}

SubplotSlot Figure::slot_for(int rows, int cols, int index) const {
    if (rows < 1 || cols < 1 || index < 1 || index > rows * cols)
        throw FigureError("Posição de subgráfico inválida");
    // Row and column ranges are half open. In a 2 x 3 grid, index 5 gives i = 4, hence rows 1 to 2
    // and columns 1 to 2: second row, middle column.
    const int i = index - 1;
    return SubplotSlot{rows, cols, i / cols, i / cols + 1, i % cols, i % cols + 1};
}

namespace {

// Edges of `n` cells along [lo, hi] with gaps of `space` times the mean cell size, sized by ratios.
std::vector<std::pair<double, double>> cells(double lo, double hi, int n, double space, const std::vector<double>& ratios) {
    const double total = hi - lo;
    // Solves total = n * mean + (n - 1) * space * mean. For [0, 1] with n = 2 and space = 0.5, the
    // mean is 1 / 2.5 = 0.4 and the gap 0.2, giving cells 0 to 0.4 and 0.6 to 1.
    const double mean = total / (n + space * (n - 1));
    const double gap = space * mean;
    // Ratios whose count differs from n, the empty list included, fall back to equal cells.
    std::vector<double> r(ratios.size() == static_cast<std::size_t>(n) ? ratios : std::vector<double>(n, 1.0));
    const double sum = std::accumulate(r.begin(), r.end(), 0.0);
    std::vector<std::pair<double, double>> out;
    double pos = lo;
    for (int i = 0; i < n; ++i) {
        // The sizes add up to mean * n whatever the ratios, so the last cell still ends at hi.
        // With mean 0.4 and ratios 1 and 3, the two sizes are 0.2 and 0.6.
        const double size = mean * n * r[i] / sum;
        out.emplace_back(pos, pos + size);
        pos += size + gap;
    }
    return out;
}

}  // namespace

// Ratios are looked up by grid shape alone, so a single subplot added later with the same rows and
// columns lines up with a grid made by subplots().
std::array<double, 4> Figure::slot_rect(const SubplotSlot& s) const {
    std::vector<double> hr, wr;
    for (const auto& g : ratios_)
        if (g.rows == s.rows && g.cols == s.cols) { hr = g.heights; wr = g.widths; }
    const auto xs = cells(params_.left, params_.right, s.cols, params_.wspace, wr);
    // Rows count from the top.
    const auto ys = cells(params_.bottom, params_.top, s.rows, params_.hspace, std::vector<double>(hr.rbegin(), hr.rend()));
    const double left = xs[s.col0].first, right = xs[s.col1 - 1].second;
    // ys runs from the bottom up while slots count from the top, so row r is found at rows - 1 -
    // r. row1 is exclusive: the last row covered is row1 - 1, which lands at rows - row1. In a
    // 3-row grid the top row (0 to 1) uses ys[2] for both edges.
    const double top = ys[s.rows - 1 - s.row0].second, bottom = ys[s.rows - s.row1].first;
    return {left, bottom, right - left, top - bottom};
}

std::array<double, 4> Figure::axes_rect(const Axes& ax) const {
    // A grid slot wins over an explicit position; an axes with neither fills the whole subplot
    // box.
    auto base = [this](const Axes& a) {
        if (a.slot_) return slot_rect(*a.slot_);
        if (a.position_) return *a.position_;
        return std::array<double, 4>{params_.left, params_.bottom, params_.right - params_.left, params_.top - params_.bottom};
    };
    // A bar also takes room from other axes in its parent's slot, so a twin shrinks together with
    // its host and the two stay aligned. Bars themselves are left out of this, and a bar whose
    // parent is gone takes no room.
    auto belongs = [](const Colorbar& cb, const Axes& a) {
        const auto parent = cb.parent();
        if (!parent) return false;
        if (parent.get() == &a) return true;
        return a.kind() != AxesKind::Colorbar && parent->slot_ && a.slot_ && *parent->slot_ == *a.slot_;
    };
    // Applies the bars in creation order, each splitting the box left by those before it. Stopping
    // at a given bar yields the box as that bar found it.
    auto with_bars = [&](const Axes& a, const Axes* stop) {
        auto r = base(a);
        for (const auto& other : axes_) {
            if (other.get() == stop) break;
            if (other->kind() != AxesKind::Colorbar) continue;
            const auto* cb = static_cast<const Colorbar*>(other.get());
            if (belongs(*cb, a)) r = Colorbar::split(r, cb->options(), width_px(), height_px()).first;
        }
        return r;
    };
    if (ax.kind() == AxesKind::Colorbar) {
        const auto* cb = dynamic_cast<const Colorbar*>(&ax);
        const auto parent = cb ? cb->parent() : nullptr;
        if (!parent) return base(ax);
        // The first part of the split stays with the parent, the second is the bar's own box. For
        // a parent's second bar, the box split here has already lost the first bar's room.
        return Colorbar::split(with_bars(*parent, &ax), cb->options(), width_px(), height_px()).second;
    }
    return with_bars(ax, nullptr);
}

void Figure::register_axes(const std::shared_ptr<Axes>& ax) {
    if (!ax) throw FigureError("Eixo nulo");
    ax->figure_ = this;
    axes_.push_back(ax);
    invalidate_layout();
}

std::shared_ptr<Axes> Figure::add_subplot(int rows, int cols, int index) {
    auto ax = std::make_shared<Axes>(this, slot_for(rows, cols, index));
    register_axes(ax);
    return ax;
}

std::shared_ptr<Axes> Figure::add_axes(const std::array<double, 4>& rect) {
    auto ax = std::make_shared<Axes>(this, std::nullopt);
    ax->position_ = rect;
    register_axes(ax);
    invalidate_layout();
    return ax;
}

std::vector<std::shared_ptr<Axes>> Figure::subplots(int rows, int cols, const GridOptions& o) {
    if (rows < 1 || cols < 1) throw FigureError("Grade de subgráficos inválida");
    // Checked before anything changes, so a refused call leaves existing ratios and axes alone.
    if ((!o.height_ratios.empty() && o.height_ratios.size() != static_cast<std::size_t>(rows)) ||
        (!o.width_ratios.empty() && o.width_ratios.size() != static_cast<std::size_t>(cols)))
        throw FigureError("Proporções da grade não correspondem ao número de linhas/colunas");
    // Dropping the old entry first keeps one entry per grid shape, and lets a later call without
    // ratios return that shape to equal cells.
    std::erase_if(ratios_, [&](const GridRatios& g) { return g.rows == rows && g.cols == cols; });
    if (!o.height_ratios.empty() || !o.width_ratios.empty())
        ratios_.push_back({rows, cols, o.height_ratios, o.width_ratios});
    invalidate_layout();
    std::vector<std::shared_ptr<Axes>> out;
    for (int i = 1; i <= rows * cols; ++i) {
        auto ax = add_subplot(rows, cols, i);
        if (!out.empty()) {
            // Every later panel is linked to the first one, which puts the whole grid in a single
            // group.
            if (o.sharex) ax->share_x_with(*out.front());
            if (o.sharey) ax->share_y_with(*out.front());
        }
        out.push_back(ax);
    }
    // Linked axes show their tick numbers only on the outer panels.
    for (int i = 0; i < rows * cols; ++i) {
        // In a 2 x 3 grid, panels 0 to 2 lose their x labels and panels 3 to 5 keep them; for y,
        // panels 0 and 3 keep theirs.
        if (o.sharex && i / cols < rows - 1) out[i]->set_xticklabels_visible(false);
        if (o.sharey && i % cols > 0) out[i]->set_yticklabels_visible(false);
    }
    return out;
}

std::shared_ptr<Axes> Figure::twinx(const std::shared_ptr<Axes>& host) {
    if (!host || host->figure_ != this) throw FigureError("Eixo não pertence a esta figura");
    auto ax = std::make_shared<Axes>(this, host->slot_);
    // Slot and position are both copied, so the twin resolves to the same base box as its host.
    ax->position_ = host->position_;
    ax->share_x_with(*host);
    ax->set_yaxis_right(true);
    ax->set_xaxis_visible(false);
    // The twin is painted after its host, and an opaque face would cover the host's content.
    ax->face_ = QColor(0, 0, 0, 0);
    register_axes(ax);
    return ax;
}

// Appending the bar is what shrinks the parent: its box is worked out from the bars found in the
// list.
std::shared_ptr<Colorbar> Figure::colorbar(std::shared_ptr<ScalarMappable> mappable, const std::shared_ptr<Axes>& ax,
                                           const ColorbarOptions& options) {
    if (!mappable) throw FigureError("Barra de cores sem dados");
    if (!ax || ax->figure_ != this) throw FigureError("Eixo não pertence a esta figura");
    auto cb = std::make_shared<Colorbar>(this, ax, std::move(mappable), options);
    register_axes(cb);
    return cb;
}

std::vector<std::shared_ptr<Axes>> Figure::axes_in_same_slot(const Axes& ax) const {
    std::vector<std::shared_ptr<Axes>> out;
    for (const auto& other : axes_) {
        if (other.get() == &ax || other->kind() == AxesKind::Colorbar || ax.kind() == AxesKind::Colorbar) continue;
        // Axes match by slot, or by position when neither has a slot. Exact comparison of the
        // fractions is enough for twins, whose position is a copy.
        const bool same = (ax.slot_ && other->slot_ && *ax.slot_ == *other->slot_) ||
                          (!ax.slot_ && !other->slot_ && ax.position_ && other->position_ && *ax.position_ == *other->position_);
        if (same) out.push_back(other);
    }
    return out;
}

std::shared_ptr<Axes> Figure::axes_at(QPointF pixel) const {
    // Searched backwards because later axes are painted on top.
    for (auto it = axes_.rbegin(); it != axes_.rend(); ++it)
        if ((*it)->contains_pixel(pixel)) return *it;
    return nullptr;
}

bool Figure::remove_axes(const Axes& ax) {
    const auto it = std::find_if(axes_.begin(), axes_.end(), [&](const auto& a) { return a.get() == &ax; });
    if (it == axes_.end()) return false;
    (*it)->detach_all();
    (*it)->figure_ = nullptr;
    // This drops the figure's share of ownership; if it was the last one, the caller's reference
    // is dangling from here on.
    axes_.erase(it);
    invalidate_layout();
    return true;
}

// Size, dpi, face and subplot parameters survive; axes, texts and grid ratios go.
void Figure::clear() {
    for (auto& ax : axes_) {
        ax->detach_all();
        ax->figure_ = nullptr;
    }
    axes_.clear();
    for (auto& t : texts_) t->owner_figure_ = nullptr;
    texts_.clear();
    ratios_.clear();
    invalidate_layout();
}

std::shared_ptr<Text> Figure::text(double fx, double fy, std::string text, TextOptions options) {
    // Overrides any coordinate system set in the caller's options.
    options.coords = Coords::FigureFraction;
    auto t = std::make_shared<Text>(fx, fy, std::move(text), options);
    t->owner_figure_ = this;
    texts_.push_back(t);
    return t;
}

void Figure::draw(QPainter& painter, QRectF* extent) { draw_figure(painter, extent, true); }

void Figure::draw_figure(QPainter& painter, QRectF* extent, bool paint_face) {
    RenderContext ctx;
    ctx.painter = &painter;
    ctx.dpi = dpi_;
    const int device_dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Makes up for the device's own resolution when fonts are sized: a 100 dpi figure on a 96 dpi
    // device gets 100 / 96, about 1.04. Without a usable device dpi, 96 is assumed.
    ctx.font_scale = dpi_ / (device_dpi > 0 ? device_dpi : 96);
    QRectF drawn;
    ctx.extent = &drawn;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (paint_face && face_.alpha() > 0) painter.fillRect(QRectF(0, 0, width_px(), height_px()), face_);
    // Iterates over a copy, which keeps every axes alive and the loop valid even if the list
    // changes while drawing.
    for (const auto& ax : std::vector<std::shared_ptr<Axes>>(axes_)) {
        painter.save();
        try {
            ax->draw(ctx);
        } catch (...) {
            painter.restore();
            throw;
        }
        painter.restore();
    }
    for (const auto& t : texts_) t->draw(ctx);
    // Reached only when everything was drawn: after an exception the previous extent stays and
    // on_drawn is not called.
    drawn_extent_ = drawn;
    if (extent) *extent = drawn;
    if (on_drawn) on_drawn();
}

QImage Figure::render(double scale, QRectF* extent) {
    // At least one pixel each way, so a tiny scale still gives a valid image.
    const int w = std::max(1, static_cast<int>(std::lround(width_px() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(height_px() * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // The face over a transparent image is the face itself: one pass over the pixels instead of a
    // clear and a fill (which the painter would also hand to its thread pool).
    image.fill(face_.alpha() > 0 ? face_ : QColor(Qt::transparent));
    QPainter painter(&image);
    // Drawing code keeps working in figure pixels; the painter maps them to the image's size.
    painter.scale(scale, scale);
    try {
        draw_figure(painter, extent, false);
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
    return image;
}

}  // namespace kovra::fig
