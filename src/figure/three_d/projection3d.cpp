/*
 * Builds a camera from view angles, data limits and area aspect, and ranks grid cells for
 * painting. The constructor and each setter end in update(), which rebuilds the box scale, basis,
 * eye and stretch factors that the other methods only read. Points go through to_box and then
 * project_box; pixel_map folds that same chain into coefficients, so a change to one must be made
 * in the other. ray_box undoes the projection for ray_meets_z. The two grid functions use no
 * camera state.
 */
#include "figure/three_d/projection3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kovra::fig {

namespace {

// A zero or non-finite span becomes 1, so limits 5 and 5 put the value 5 at -0.5 of the side
// instead of dividing by zero. A negative span passes through and mirrors the axis. to_box,
// from_box and pixel_map share this rule, which keeps them consistent.
double span_or_one(double lo, double hi) {
    const double d = hi - lo;
    return d != 0.0 && std::isfinite(d) ? d : 1.0;
}

}  // namespace

Projection3D::Projection3D(double elev_deg, double azim_deg, Limits3D limits, double area_aspect)
    : elev_(elev_deg), azim_(azim_deg), limits_(limits), area_aspect_(area_aspect) {
    update();
}

void Projection3D::set_view(double elev_deg, double azim_deg) {
    elev_ = elev_deg;
    azim_ = azim_deg;
    update();
}

void Projection3D::set_limits(const Limits3D& limits) {
    limits_ = limits;
    update();
}

void Projection3D::set_area_aspect(double width_over_height) {
    // NaN fails the first test, so it also falls back to 1.
    area_aspect_ = width_over_height > 0.0 && std::isfinite(width_over_height) ? width_over_height : 1.0;
    update();
}

void Projection3D::update() {
    const double longest = std::max({BOX_ASPECT.x, BOX_ASPECT.y, BOX_ASPECT.z});
    scale_ = {BOX_ASPECT.x / longest, BOX_ASPECT.y / longest, BOX_ASPECT.z / longest};
    const double e = elev_ * std::numbers::pi / 180.0;
    const double a = azim_ * std::numbers::pi / 180.0;
    w_ = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    // Screen right stays horizontal, so the view never rolls, even looking straight down.
    u_ = {-std::sin(a), std::cos(a), 0.0};
    // The operand order fixes the sign: at elevation 0 and azimuth 0, w is (1, 0, 0) and u is (0,
    // 1, 0), giving v = (0, 0, 1), upward. Both are perpendicular unit vectors, so v needs no
    // normalising.
    v_ = w_.cross(u_);
    eye_ = w_ * EYE_DISTANCE;
    // The shorter side of the area holds FIT projected units each way from the centre.
    sx_ = 1.0 / FIT;
    sy_ = 1.0 / FIT;
    // Keeps a box unit equally long both ways: in a 200 x 100 area sx is 0.625 and sy 1.25, each
    // 62.5 pixels.
    if (area_aspect_ >= 1.0) sx_ /= area_aspect_;
    else sy_ *= area_aspect_;
}

Vec3 Projection3D::to_box(const Vec3& p) const {
    const Limits3D& l = limits_;
    return {((p.x - l.x0) / span_or_one(l.x0, l.x1) - 0.5) * scale_.x,
            ((p.y - l.y0) / span_or_one(l.y0, l.y1) - 0.5) * scale_.y,
            ((p.z - l.z0) / span_or_one(l.z0, l.z1) - 0.5) * scale_.z};
}

Vec3 Projection3D::from_box(const Vec3& b) const {
    const Limits3D& l = limits_;
    return {l.x0 + (b.x / scale_.x + 0.5) * span_or_one(l.x0, l.x1),
            l.y0 + (b.y / scale_.y + 0.5) * span_or_one(l.y0, l.y1),
            l.z0 + (b.z / scale_.z + 0.5) * span_or_one(l.z0, l.z1)};
}

Projected Projection3D::project(const Vec3& p) const { return project_box(to_box(p)); }

Projected Projection3D::project_box(const Vec3& b) const {
    // The box centre has depth 10 and factor 1; a point 0.5 nearer is enlarged by 10 / 9.5. The
    // returned depth stays unclamped.
    const double depth = EYE_DISTANCE - b.dot(w_);
    // Points at or behind the eye are pushed to a tiny positive depth rather than flipped.
    const double f = EYE_DISTANCE / std::max(depth, 1e-9);
    return {b.dot(u_) * f * sx_, b.dot(v_) * f * sy_, depth};
}

Projection3D::PixelMap Projection3D::pixel_map(const QRectF& area) const {
    // Box coordinates are b = m p + t per axis; project_box then takes dot products with u, v, w.
    const Limits3D& l = limits_;
    const double sx = span_or_one(l.x0, l.x1), sy = span_or_one(l.y0, l.y1), sz = span_or_one(l.z0, l.z1);
    const Vec3 m{scale_.x / sx, scale_.y / sy, scale_.z / sz};
    // The constant part of to_box: limits 0 to 10 with side 1 give m = 0.1 and t = -0.5.
    const Vec3 t{-(l.x0 / sx + 0.5) * scale_.x, -(l.y0 / sy + 0.5) * scale_.y, -(l.z0 / sz + 0.5) * scale_.z};
    PixelMap map;
    map.cu_ = {u_.x * m.x, u_.y * m.y, u_.z * m.z};
    map.cv_ = {v_.x * m.x, v_.y * m.y, v_.z * m.z};
    map.cw_ = {w_.x * m.x, w_.y * m.y, w_.z * m.z};
    map.u0_ = u_.dot(t);
    map.v0_ = v_.dot(t);
    map.w0_ = w_.dot(t);
    map.ox_ = area.left() + 0.5 * area.width();
    map.oy_ = area.top() + 0.5 * area.height();
    // EYE_DISTANCE is folded in here because PixelMap::pixel divides by the bare depth.
    map.kx_ = 0.5 * area.width() * sx_ * EYE_DISTANCE;
    map.ky_ = 0.5 * area.height() * sy_ * EYE_DISTANCE;
    return map;
}

Projection3D::Ray Projection3D::ray_box(QPointF ndc) const {
    const double px = ndc.x() / sx_ / EYE_DISTANCE;
    const double py = ndc.y() / sy_ / EYE_DISTANCE;
    return {eye_, w_ * -1.0 + u_ * px + v_ * py};
}

std::optional<Vec3> Projection3D::ray_meets_z(QPointF ndc, double c) const {
    const Vec3 dir = ray_box(ndc).direction;
    // Only z is used; x0 and y0 just fill the point.
    const double cz = to_box({limits_.x0, limits_.y0, c}).z;
    if (std::abs(dir.z) < 1e-12) return std::nullopt;
    const double t = (cz - eye_.z) / dir.z;
    // The negated test rejects NaN as well.
    if (!(t > 0.0) || !std::isfinite(t)) return std::nullopt;
    Vec3 hit = from_box(eye_ + dir * t);
    hit.z = c;  // exact, not rounded through the box
    return hit;
}

// For the axis 0, 10, 30 the value 20 gives 1.5, -5 gives -0.5 and 45 gives 2.75: the end cells'
// widths continue outward.
double grid_cell_coordinate(std::span<const double> axis, double value) {
    const std::size_t n = axis.size();
    if (n < 2) return 0.0;
    const bool up = axis[n - 1] > axis[0];
    auto before = [&](double a, double b) { return up ? a < b : a > b; };
    if (before(value, axis[0])) return (value - axis[0]) / (axis[1] - axis[0]);
    if (!before(value, axis[n - 1]))
        return static_cast<double>(n - 2) + (value - axis[n - 2]) / (axis[n - 1] - axis[n - 2]);
    // First k with value < axis[k + 1].
    std::size_t lo = 0, hi = n - 1;
    // Throughout, axis[lo] is not past value and axis[hi] is, as the early returns ensure. The
    // final cell therefore has a nonzero width, even with repeated samples.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (before(value, axis[mid])) hi = mid;
        else lo = mid;
    }
    return static_cast<double>(lo) + (value - axis[lo]) / (axis[lo + 1] - axis[lo]);
}

std::vector<int> grid_back_to_front(std::span<const double> x, std::span<const double> y, double eye_x,
                                    double eye_y) {
    const int ncx = static_cast<int>(x.size()) - 1, ncy = static_cast<int>(y.size()) - 1;
    if (ncx < 1 || ncy < 1) return {};
    auto cell_of = [](std::span<const double> axis, double v) {
        const double c = grid_cell_coordinate(axis, v);
        if (!std::isfinite(c)) return 0;
        // Clamped first, since converting an out-of-range double to int is undefined.
        return static_cast<int>(std::floor(std::clamp(c, -1e8, 1e8)));
    };
    // An eye beyond the grid sees every row or column from the same side: the virtual cell just
    // past the edge gives the same order as the true one.
    const int ej = std::clamp(cell_of(x, eye_x), -1, ncx), ei = std::clamp(cell_of(y, eye_y), -1, ncy);
    auto dist = [](int k, int e, int) { return std::abs(k - e); };
    // With the eye cell held to -1 ... ncx and -1 ... ncy, no distance sum exceeds ncx + ncy, so
    // max_key - k stays a valid index.
    const int max_key = (ncx + 1) + (ncy + 1);
    std::vector<int> count(static_cast<std::size_t>(max_key) + 2, 0);
    std::vector<int> key(static_cast<std::size_t>(ncx) * ncy);
    for (int i = 0; i < ncy; ++i)
        for (int j = 0; j < ncx; ++j) {
            const int k = dist(j, ej, ncx) + dist(i, ei, ncy);
            key[static_cast<std::size_t>(i) * ncx + j] = k;
            ++count[max_key - k];
        }
    // Counting sort, largest distance first; cells of equal distance keep row-major order.
    int acc = 0;
    // Turns counts into start positions: 0, 2, 1 becomes 0, 0, 2.
    for (int& c : count) {
        const int n = c;
        c = acc;
        acc += n;
    }
    std::vector<int> order(key.size());
    // Each placement advances its bucket's start. For 2 x 2 cells with the eye over cell 0 the
    // keys 0, 1, 1, 2 give the order 3, 1, 2, 0.
    for (std::size_t c = 0; c < key.size(); ++c) order[count[max_key - key[c]]++] = static_cast<int>(c);
    return order;
}

}  // namespace kovra::fig
