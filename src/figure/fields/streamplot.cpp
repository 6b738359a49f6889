/*
 * Traces stream lines through a gridded vector field and draws them coloured by speed, with an
 * arrowhead halfway along each. Tracing runs on a separate occupancy grid that keeps lines apart:
 * a cell belongs to at most one line, and cells still free seed new lines from the border inwards.
 * The artist traces once, in its constructor, and keeps the result in data coordinates, so a
 * redraw only maps points to pixels. Drawing either writes opaque strokes into the image in colour
 * batches or strokes runs of equal colour with the painter.
 */
#include "figure/fields/streamplot.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "figure/axes.h"
#include "figure/data_to_pixel.h"

#include "figure/figure_error.h"
#include "figure/raster/raster_target.h"
#include "figure/raster/stroke_raster.h"
#include "figure/raster/text_outline.h"

namespace kovra::fig {

namespace {

constexpr double MAX_STEP = 0.3;     // occupancy cells per step
constexpr double MIN_STEP = 1e-4;
constexpr double TOLERANCE = 0.02;   // local error per step, occupancy cells
// Rejected steps count too, so the loop ends even when the step keeps being cut.
constexpr int MAX_ITERATIONS = 100000;

bool increasing(std::span<const double> v) {
    if (v.size() < 2) return false;
    // The negated comparison also rejects NaN. The first value is tested separately below, because
    // minus infinity would pass the comparisons.
    for (std::size_t k = 1; k < v.size(); ++k)
        if (!(v[k] > v[k - 1]) || !std::isfinite(v[k])) return false;
    return std::isfinite(v[0]);
}

// Grid coordinate of a value along an increasing axis (the cell index plus the fraction across it),
// as a search would find it, with the cell guessed from the average spacing first.
class AxisLocator {
public:
    // Needs at least two strictly increasing values, which stream_lines() checks before an
    // Integrator is built; otherwise this divides by zero.
    explicit AxisLocator(std::span<const double> a) : a_(a), n_(static_cast<int>(a.size())) {
        inv_step_ = (n_ - 1) / (a_[n_ - 1] - a_[0]);
    }
    double operator()(double value) const {
        const double* a = a_.data();
        // Values beyond either end continue the line of the first or last cell, so the result may
        // be below 0 or above n - 1; at() clamps it.
        if (value < a[0]) return (value - a[0]) / (a[1] - a[0]);
        if (!(value < a[n_ - 1])) return (n_ - 2) + (value - a[n_ - 2]) / (a[n_ - 1] - a[n_ - 2]);
        // The last k with a[k] <= value (so a[k] <= value < a[k + 1]).
        int k = std::clamp(static_cast<int>((value - a[0]) * inv_step_), 0, n_ - 2);
        // On uneven axes the guess can miss, and only the side it missed on is searched. For the
        // axis 0, 1, 10 and the value 4, the guess is cell 0; the search moves to cell 1 and the
        // result is 1 + 3/9 = 1.33.
        if (a[k] > value) k = static_cast<int>(std::upper_bound(a, a + k, value) - a) - 1;
        else if (a[k + 1] <= value) k = static_cast<int>(std::upper_bound(a + k + 1, a + n_ - 1, value) - a) - 1;
        return k + (value - a[k]) / (a[k + 1] - a[k]);
    }

private:
    std::span<const double> a_;
    int n_;
    double inv_step_;
};

// Holds the state of one tracing run. Positions, steps and lengths are in occupancy cells, so the
// tolerances mean the same whatever the data units; points turn back into data coordinates only
// when a line is accepted. It refers to the field without copying it, so the field must outlive
// the run.
class Integrator {
public:
    Integrator(const VectorField& f, const StreamOptions& o) : f_(f), locate_x_(f.x), locate_y_(f.y) {
        nmx_ = std::max(1, static_cast<int>(std::lround(30.0 * o.density_x)));
        nmy_ = std::max(1, static_cast<int>(std::lround(30.0 * o.density_y)));
        x0_ = f.x.front(), x1_ = f.x.back(), y0_ = f.y.front(), y1_ = f.y.back();
        owner_.assign(static_cast<std::size_t>(nmx_) * nmy_, -1);
        // The length limits are fractions of the mean grid side. With density 1 the grid is 30 by
        // 30, and a minimum of 0.1 means 3 cells.
        const double scale = 0.5 * (nmx_ + nmy_);
        min_len_ = o.min_length * scale;
        max_len_ = o.max_length * scale;
        for (std::size_t k = 0; k < f.u.size(); ++k) {
            const double s = std::hypot(f.u[k], f.v[k]);
            if (std::isfinite(s)) max_speed_ = std::max(max_speed_, s);
        }
    }

    StreamResult run() {
        StreamResult out;
        out.mask_columns = nmx_;
        out.mask_rows = nmy_;
        // A field that is zero or non-finite everywhere gives no lines, but the mask size is still
        // reported.
        if (!(max_speed_ > 0.0)) return out;
        for (const int cell : spiral()) {
            if (owner_[cell] >= 0) continue;
            // The id is the index the line will have if it is kept. A rejected line frees its
            // cells, so the next attempt can reuse the same id.
            StreamLine line = trace(cell, static_cast<int>(out.lines.size()));
            if (!line.points.empty()) out.lines.push_back(std::move(line));
        }
        return out;
    }

private:
    struct Sample {
        double dx = 0.0, dy = 0.0;  // unit direction in occupancy cells
        double speed = 0.0;         // data units
        bool ok = false;
    };

    // Occupancy cells from the outer ring inwards, each ring counter-clockwise.
    std::vector<int> spiral() const {
        // A grid of 3 by 3 cells is visited as 0, 1, 2, 5, 8, 7, 6, 3, 4.
        std::vector<int> out;
        out.reserve(owner_.size());
        int left = 0, right = nmx_ - 1, bottom = 0, top = nmy_ - 1;
        while (left <= right && bottom <= top) {
            for (int j = left; j <= right; ++j) out.push_back(bottom * nmx_ + j);
            for (int i = bottom + 1; i <= top; ++i) out.push_back(i * nmx_ + right);
            // Without these two tests, a last ring that is one row high or one column wide would
            // have cells listed twice.
            if (top > bottom)
                for (int j = right - 1; j >= left; --j) out.push_back(top * nmx_ + j);
            if (right > left)
                for (int i = top - 1; i > bottom; --i) out.push_back(i * nmx_ + left);
            ++left, --right, ++bottom, --top;
        }
        return out;
    }

    double to_data_x(double mx) const { return x0_ + mx / nmx_ * (x1_ - x0_); }
    double to_data_y(double my) const { return y0_ + my / nmy_ * (y1_ - y0_); }

    // Bilinear field at an occupancy-grid position.
    Sample at(double mx, double my) const {
        Sample s;
        const double gx = locate_x_(to_data_x(mx));
        const double gy = locate_y_(to_data_y(my));
        const int nc = static_cast<int>(f_.x.size()), nr = static_cast<int>(f_.y.size());
        // The cell index stops one short of the last node because the interpolation reads its
        // right and upper neighbours. On the far border the fraction is then 1 and yields the
        // border value itself.
        const int j = std::clamp(static_cast<int>(std::floor(gx)), 0, nc - 2);
        const int i = std::clamp(static_cast<int>(std::floor(gy)), 0, nr - 2);
        const double tx = std::clamp(gx - j, 0.0, 1.0), ty = std::clamp(gy - i, 0.0, 1.0);
        auto lerp = [&](std::span<const double> a) {
            const std::size_t r0 = static_cast<std::size_t>(i) * nc, r1 = r0 + nc;
            const double bottom = a[r0 + j] + tx * (a[r0 + j + 1] - a[r0 + j]);
            const double top = a[r1 + j] + tx * (a[r1 + j + 1] - a[r1 + j]);
            return bottom + ty * (top - bottom);
        };
        const double u = lerp(f_.u), v = lerp(f_.v);
        // A non-finite value at any of the four corners leaves the sample not ok, which ends a
        // line there.
        if (!std::isfinite(u) || !std::isfinite(v)) return s;
        s.speed = std::hypot(u, v);
        // The direction is converted to cells before it is normalised, as the axes may have
        // different ranges. With 30 by 30 cells over a width of 10 and a height of 1, u = v = 1
        // becomes (3, 30), a steep climb on the grid. The speed stays in data units for the
        // colours.
        const double cu = u * nmx_ / (x1_ - x0_), cv = v * nmy_ / (y1_ - y0_);
        const double cs = std::hypot(cu, cv);
        // Speeds negligible beside the field's largest count as stagnation, where a direction
        // would be mostly rounding noise.
        if (!(s.speed > 1e-10 * max_speed_) || !(cs > 0.0)) return s;
        s.dx = cu / cs;
        s.dy = cv / cs;
        s.ok = true;
        return s;
    }

    int cell_of(double mx, double my) const {
        // A position exactly on the right or top border belongs to the last cell.
        const int j = std::clamp(static_cast<int>(std::floor(mx)), 0, nmx_ - 1);
        const int i = std::clamp(static_cast<int>(std::floor(my)), 0, nmy_ - 1);
        return i * nmx_ + j;
    }
    bool inside(double mx, double my) const { return mx >= 0 && mx <= nmx_ && my >= 0 && my <= nmy_; }

    struct Half {
        std::vector<QPointF> pts;  // occupancy coordinates, the seed excluded
        std::vector<double> speed;
        double length = 0.0;
    };

    // One direction from the seed; marks the cells it takes with `id`.
    Half integrate(double mx, double my, double sign, int id, std::vector<int>& cells) {
        // Uses Heun's method with an adaptive step: an Euler step predicts the end, and the move
        // follows the mean of the directions at both ends. `sign` chooses downstream (1) or
        // upstream (-1).
        Half h;
        int current = cell_of(mx, my);
        double step = 0.5 * MAX_STEP;
        Sample k1 = at(mx, my);  // the field where the line stands
        for (int iteration = 0; h.length < max_len_ && iteration < MAX_ITERATIONS; ++iteration) {
            if (!k1.ok) break;
            const double ex = mx + sign * step * k1.dx, ey = my + sign * step * k1.dy;
            // When the predicted end lies outside the grid, the start direction is reused. The
            // error is then zero and the step runs straight to the border, where it is clipped.
            const Sample k2 = inside(ex, ey) ? at(ex, ey) : k1;
            if (!k2.ok) break;
            // The direction turns back within one step: a sink or a zero of the field lies between.
            if (k1.dx * k2.dx + k1.dy * k2.dy < -0.5 && step <= 10 * MIN_STEP) break;
            const double nx = mx + sign * step * 0.5 * (k1.dx + k2.dx);
            const double ny = my + sign * step * 0.5 * (k1.dy + k2.dy);
            // This is the distance between the Euler and Heun end points, used as the error
            // estimate.
            const double err = step * 0.5 * std::hypot(k2.dx - k1.dx, k2.dy - k1.dy);
            if (err > TOLERANCE) {
                // The error grows about with the square of the step, hence the root; 0.85 leaves a
                // margin. If the direction turns by a right angle over a step of 0.15, the error
                // is 0.106 and the next try uses about 0.055. The retry starts from the same
                // position, with k1 still valid.
                step *= std::max(0.2, 0.85 * std::sqrt(TOLERANCE / err));
                if (step < MIN_STEP) break;
                continue;
            }
            if (!inside(nx, ny)) {
                // Ends on the border: clip the last step to it.
                double t = 1.0;
                const double ddx = nx - mx, ddy = ny - my;
                // t becomes the fraction of the step at the first border crossed. From 29.9 with a
                // move of 0.3 and a border at 30, t is 1/3.
                if (nx < 0) t = std::min(t, -mx / ddx);
                if (nx > nmx_) t = std::min(t, (nmx_ - mx) / ddx);
                if (ny < 0) t = std::min(t, -my / ddy);
                if (ny > nmy_) t = std::min(t, (nmy_ - my) / ddy);
                const double bx = mx + t * ddx, by = my + t * ddy;
                const int c = cell_of(bx, by);
                // The border point is kept only if its cell is the current one or free; otherwise
                // the line ends at its previous point.
                if (c == current || owner_[c] < 0) {
                    if (c != current) owner_[c] = id, cells.push_back(c);
                    h.length += std::hypot(bx - mx, by - my);
                    h.pts.emplace_back(bx, by);
                    h.speed.push_back(k1.speed);
                }
                break;
            }
            const int c = cell_of(nx, ny);
            // Ownership is tested only on entering a new cell, since the line already owns the one
            // it stands in. Both halves share the marks, so on a closed orbit the forward half
            // stops where it meets the backward one.
            if (c != current) {
                if (owner_[c] >= 0) break;  // taken, by another line or by this one earlier
                owner_[c] = id;
                cells.push_back(c);
                current = c;
            }
            h.length += std::hypot(nx - mx, ny - my);
            mx = nx, my = ny;
            h.pts.emplace_back(mx, my);
            // This sample gives the new point its colour speed and also serves as k1 of the next
            // step, saving an evaluation.
            k1 = at(mx, my);
            h.speed.push_back(k1.speed);
            // An accepted step at most doubles, and may shrink slightly when its error was close
            // to the tolerance.
            const double grow = err > 0.0 ? std::min(2.0, 0.85 * std::sqrt(TOLERANCE / err)) : 2.0;
            step = std::min(MAX_STEP, step * grow);
        }
        return h;
    }

    StreamLine trace(int seed, int id) {
        // Seeds sit at cell centres: with 30 columns, cell 32 starts at (2.5, 1.5).
        const double mx = seed % nmx_ + 0.5, my = seed / nmx_ + 0.5;
        const Sample s0 = at(mx, my);
        if (!s0.ok) return {};
        std::vector<int> cells{seed};
        // The seed is claimed before integrating, because integrate() treats its starting cell as
        // already owned.
        owner_[seed] = id;
        Half back = integrate(mx, my, -1.0, id, cells);
        Half fwd = integrate(mx, my, 1.0, id, cells);
        // The length is known only after both halves have marked their cells. A line that is too
        // short gives them all back, so that later seeds can use them.
        if (back.length + fwd.length < min_len_) {
            for (const int c : cells) owner_[c] = -1;
            return {};
        }
        StreamLine line;
        line.cells = std::move(cells);
        const std::size_t n = back.pts.size() + 1 + fwd.pts.size();
        line.points.reserve(n);
        line.speed.reserve(n);
        auto push = [&](QPointF p, double speed) {
            line.points.emplace_back(to_data_x(p.x()), to_data_y(p.y()));
            line.speed.push_back(speed);
        };
        // The backward half was collected going away from the seed. Reversing it makes the points
        // run along the field from end to end, which the arrowheads rely on.
        for (std::size_t k = back.pts.size(); k-- > 0;) push(back.pts[k], back.speed[k]);
        push({mx, my}, s0.speed);
        for (std::size_t k = 0; k < fwd.pts.size(); ++k) push(fwd.pts[k], fwd.speed[k]);
        return line;
    }

    const VectorField& f_;
    AxisLocator locate_x_, locate_y_;
    int nmx_ = 30, nmy_ = 30;
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1;
    double min_len_ = 0, max_len_ = 0, max_speed_ = 0;
    // -1 marks a free cell; any other value is the id of the line that holds it.
    std::vector<int> owner_;
};

}  // namespace

StreamResult stream_lines(const VectorField& field, const StreamOptions& options) {
    if (!increasing(field.x) || !increasing(field.y))
        throw FigureError("As linhas de corrente exigem xmin < xmax e ymin < ymax, com coordenadas crescentes.");
    const std::size_t n = field.x.size() * field.y.size();
    if (field.u.size() != n || field.v.size() != n)
        throw FigureError("Os tamanhos de U e V não correspondem à grade das linhas de corrente.");
    if (!(options.density_x > 0.0) || !(options.density_y > 0.0))
        throw FigureError("A densidade das linhas de corrente deve ser positiva.");
    return Integrator(field, options).run();
}

StreamplotSet::StreamplotSet(std::vector<double> x, std::vector<double> y, std::vector<double> u,
                             std::vector<double> v, const StreamplotOptions& options)
    : Artist(options.zorder), x_(std::move(x)), y_(std::move(y)), cmap_(Colormap::named(options.cmap)),
      linewidth_(options.linewidth), arrowsize_(options.arrowsize) {
    StreamOptions so;
    so.density_x = so.density_y = options.density;
    // u and v are needed only during this call; the traced lines keep their own points and speeds.
    result_ = stream_lines({x_, y_, u, v}, so);
    set_label(options.label);
    set_alpha(options.alpha);
    // The default colour range comes from the speeds met along the lines, not from the whole
    // field.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& line : result_.lines)
        for (const double s : line.speed)
            if (std::isfinite(s)) lo = std::min(lo, s), hi = std::max(hi, s);
    vmin_ = options.vmin.value_or(std::isfinite(lo) ? lo : 0.0);
    vmax_ = options.vmax.value_or(std::isfinite(hi) ? hi : 1.0);
}

std::optional<DataBounds> StreamplotSet::data_bounds() const {
    DataBounds b;
    // The bounds are the whole grid, even where no line runs. Both axes have at least two values,
    // or the constructor would have thrown.
    b.add_x(x_.front());
    b.add_x(x_.back());
    b.add_y(y_.front());
    b.add_y(y_.back());
    b.sticky_x = b.sticky_y = true;
    return b;
}

void StreamplotSet::draw(const RenderContext& ctx) {
    const Axes* ax = axes();
    if (!ax || !visible()) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    const DataToPixel map(*ax);
    const Normalize nrm = norm();
    const double width = ctx.pt(linewidth_);
    // Opaque lines on an image go straight into its pixels, one batch per colour: the segments of
    // a batch cover each pixel once, so the joints of a line show neither seams nor overlaps.
    // Anything else (a vector file, translucent lines, very wide ones) is stroked by the painter.
    std::optional<StrokeRaster> direct;
    // Applying the artist's alpha to opaque black shows whether it would make the colours
    // translucent.
    const bool opaque = with_alpha(QColor(Qt::black)).alpha() == 255;
    if (opaque && p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster) {
        direct.emplace(p);
        if (!direct->handles_width(width)) direct.reset();
    }
    struct Batch {
        QRgb color;
        std::vector<QLineF> segments;
    };
    std::vector<Batch> batches;
    // Maps a colour to its index in batches; an index stays valid while the vector grows.
    std::unordered_map<QRgb, std::size_t> batch_of;
    QPen pen;
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    struct Arrow {
        QPointF tri[3];
        QColor color;
    };
    std::vector<Arrow> arrows;
    QRectF extent;
    std::vector<QPointF> px;
    std::vector<double> cum;
    for (const auto& line : result_.lines) {
        px.clear();
        for (const QPointF& q : line.points) px.push_back(map(q.x(), q.y()));
        if (px.size() < 2) continue;
        // Runs of segments whose colour entry is the same share one colour.
        std::size_t start = 0;
        QRgb run_color = cmap_.rgba(nrm(0.5 * (line.speed[0] + line.speed[1])));
        // The loop goes one past the last point to flush the final run. With five points and
        // segment colours A, A, B, B, it flushes points 0 to 2 at k = 3 and points 2 to 4 at k =
        // 5. Neighbouring runs share the point between them, so the line has no gap.
        for (std::size_t k = 1; k <= px.size(); ++k) {
            const QRgb c = k < px.size() ? cmap_.rgba(nrm(0.5 * (line.speed[k - 1] + line.speed[k]))) : 0u;
            if (k == px.size() || c != run_color) {
                if (direct) {
                    const auto [it, fresh] = batch_of.emplace(run_color, batches.size());
                    if (fresh) batches.push_back({run_color, {}});
                    auto& segs = batches[it->second].segments;
                    for (std::size_t i = start + 1; i < k; ++i) segs.emplace_back(px[i - 1], px[i]);
                } else {
                    pen.setColor(with_alpha(QColor::fromRgba(run_color)));
                    p.setPen(pen);
                    p.drawPolyline(px.data() + start, static_cast<int>(k - start));
                }
                start = k - 1;
                run_color = c;
            }
        }
        double left = px[0].x(), right = left, top = px[0].y(), bottom = top;
        for (const QPointF& q : px) {
            left = std::min(left, q.x()), right = std::max(right, q.x());
            top = std::min(top, q.y()), bottom = std::max(bottom, q.y());
        }
        const QRectF b(QPointF(left, top), QPointF(right, bottom));
        extent = extent.isNull() ? b : extent.united(b);
        // Arrowhead halfway along the line, pointing forwards.
        cum.assign(px.size(), 0.0);
        for (std::size_t k = 1; k < px.size(); ++k) cum[k] = cum[k - 1] + std::hypot(px[k].x() - px[k - 1].x(), px[k].y() - px[k - 1].y());
        const double half = 0.5 * cum.back();
        // Finds the segment that holds the midpoint. Segment lengths 2, 5 and 3 add up to 0, 2, 7,
        // 10; half is 5, so k = 2 and the midpoint lies 0.6 along that segment. A line of zero
        // length gives k = px.size() and gets no arrowhead.
        const std::size_t k = static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), half) - cum.begin());
        if (k == 0 || k >= px.size()) continue;
        const QPointF d = px[k] - px[k - 1];
        const double len = std::hypot(d.x(), d.y());
        if (len < 1e-9) continue;
        const QPointF t = d / len, n(-t.y(), t.x());
        // A filled head as long as it is wide: 6.4 points at size 1, which is what a 4-point head
        // outlined with a 1.5-point pen covers.
        const double s = ctx.pt(6.4) * arrowsize_;
        const double f = (half - cum[k - 1]) / len;
        // The tip is half a head beyond the midpoint, which centres the head on it lengthwise.
        const QPointF tip = px[k - 1] + f * d + t * (0.5 * s);
        Arrow a{{tip, tip - t * s + n * (0.5 * s), tip - t * s - n * (0.5 * s)}, with_alpha(cmap_.color(nrm(line.speed[k])))};
        // The direct route strokes its lines only after this loop, so the heads wait in a list to
        // land on top of them.
        if (direct) {
            arrows.push_back(a);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(a.color);
            p.drawPolygon(a.tri, 3);
        }
    }
    if (direct) {
        for (const Batch& b : batches) {
            direct->begin(QColor::fromRgba(b.color));
            for (const QLineF& l : b.segments) direct->add_joined_segment(l.p1(), l.p2(), width);
        }
        direct.reset();  // writes the last batch before the painter draws again
        // The arrowheads filled straight into the image too.
        const auto target = raster_target(p);
        Outline tri;
        // One ring that ends after three points; only the points change from arrow to arrow.
        tri.ends = {3};
        p.setPen(Qt::NoPen);
        for (const Arrow& a : arrows) {
            if (target) {
                tri.points.assign(a.tri, a.tri + 3);
                fill_outline(*target, tri, target->to_device, qPremultiply(a.color.rgba()));
            } else {
                p.setBrush(a.color);
                p.drawPolygon(a.tri, 3);
            }
        }
    }
    set_drawn(extent);
}

}  // namespace kovra::fig
