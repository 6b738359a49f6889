#pragma once
// The camera of a 3D axes: data -> a box of aspect 4:4:3 -> a perspective view by elevation and
// azimuth -> coordinates -1 ... 1 of the axes area (x to the right, y up) plus a depth.
// Also the way back (the ray under the pointer meeting a plane z = c) and the exact painter's
// order of the cells of a surface over a grid.
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace kovra::fig {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    bool operator==(const Vec3&) const = default;
};

// A projected point: normalised coordinates of the axes area and the distance from the eye along
// the view axis (larger is farther).
struct Projected {
    double x = 0.0, y = 0.0, depth = 0.0;
    QPointF xy() const { return {x, y}; }
};

// Data limits of the three axes (lo < hi, or the axis is drawn reversed for lo > hi).
struct Limits3D {
    double x0 = 0.0, x1 = 1.0, y0 = 0.0, y1 = 1.0, z0 = 0.0, z1 = 1.0;
};

class Projection3D {
public:
    // Box side ratios x : y : z.
    static constexpr Vec3 BOX_ASPECT{4.0, 4.0, 3.0};
    // Eye distance from the box centre, in units of the box's longest side: a long lens, nearly
    // orthographic, so that vertical edges stay close to vertical in the usual views.
    static constexpr double EYE_DISTANCE = 10.0;
    // Half the axes area's shorter side, in projected box units. The usual views fill the area
    // well; the few that look along a body diagonal reach a little past it (at most about 20 %),
    // as the box's near corner swells in perspective.
    static constexpr double FIT = 0.8;

    Projection3D() { update(); }
    Projection3D(double elev_deg, double azim_deg, Limits3D limits, double area_aspect = 1.0);

    double elev() const { return elev_; }
    double azim() const { return azim_; }
    const Limits3D& limits() const { return limits_; }
    // Width / height of the axes area (the normalised coordinates stretch over it).
    double area_aspect() const { return area_aspect_; }

    void set_view(double elev_deg, double azim_deg);
    void set_limits(const Limits3D& limits);
    void set_area_aspect(double width_over_height);

    // Data -> box coordinates: centred on 0, sides BOX_ASPECT / max(BOX_ASPECT).
    Vec3 to_box(const Vec3& p) const;
    Vec3 from_box(const Vec3& b) const;

    Projected project(const Vec3& p) const;
    Projected project_box(const Vec3& b) const;
    // Normalised coordinates -> pixels of `area` (y down).
    static QPointF to_pixel(QPointF ndc, const QRectF& area) {
        return {area.left() + 0.5 * (ndc.x() + 1.0) * area.width(), area.top() + 0.5 * (1.0 - ndc.y()) * area.height()};
    }
    static QPointF from_pixel(QPointF px, const QRectF& area) {
        return {2.0 * (px.x() - area.left()) / area.width() - 1.0, 1.0 - 2.0 * (px.y() - area.top()) / area.height()};
    }

    // The data point where the ray of sight through `ndc` meets the plane z = c; nullopt when it
    // runs parallel to the plane or meets it behind the eye.
    std::optional<Vec3> ray_meets_z(QPointF ndc, double c) const;
    // The ray of sight through `ndc` in box space: it starts at the eye; `direction` advances one
    // unit of depth per unit of its parameter.
    struct Ray {
        Vec3 origin, direction;
    };
    Ray ray_box(QPointF ndc) const;

    // The eye in data coordinates, and the unit vector from the box centre to the eye (box space).
    Vec3 eye_data() const { return from_box(eye_); }
    Vec3 eye_box() const { return eye_; }
    Vec3 toward_eye() const { return w_; }

    // Data -> pixels of one area and depth, as to_pixel(project(p).xy(), area) and project(p).depth
    // (equal but for rounding), folded into a few products per point for scenes of many points.
    class PixelMap {
    public:
        QPointF pixel(const Vec3& p) const {
            const double bu = cu_.dot(p) + u0_, bv = cv_.dot(p) + v0_;
            const double f = 1.0 / std::max(EYE_DISTANCE - (cw_.dot(p) + w0_), 1e-9);
            return {ox_ + kx_ * bu * f, oy_ - ky_ * bv * f};
        }
        double depth(const Vec3& p) const { return EYE_DISTANCE - (cw_.dot(p) + w0_); }
        // The same for the points of the plane z = c, by x and y.
        struct Plane {
            double ux, uy, u0, vx, vy, v0, wx, wy, w0, ox, oy, kx, ky;
            QPointF pixel(double x, double y) const {
                const double f = 1.0 / std::max(EYE_DISTANCE - (wx * x + wy * y + w0), 1e-9);
                return {ox + kx * (ux * x + uy * y + u0) * f, oy - ky * (vx * x + vy * y + v0) * f};
            }
        };
        Plane plane(double c) const {
            return {cu_.x, cu_.y, cu_.z * c + u0_, cv_.x, cv_.y, cv_.z * c + v0_, cw_.x, cw_.y, cw_.z * c + w0_, ox_, oy_, kx_, ky_};
        }

    private:
        friend class Projection3D;
        Vec3 cu_, cv_, cw_;
        double u0_ = 0.0, v0_ = 0.0, w0_ = 0.0, ox_ = 0.0, oy_ = 0.0, kx_ = 1.0, ky_ = 1.0;
    };
    PixelMap pixel_map(const QRectF& area) const;

private:
    void update();

    double elev_ = 30.0, azim_ = -60.0;
    Limits3D limits_;
    double area_aspect_ = 1.0;
    Vec3 scale_;              // box side lengths
    Vec3 u_, v_, w_, eye_;    // screen right, screen up, toward the eye; eye position (box space)
    double sx_ = 1.0, sy_ = 1.0;  // projected box units -> normalised coordinates
};

// Back-to-front order of the cells of a surface z(x, y) sampled on a grid (cell (i, j) spans
// x[j]..x[j+1], y[i]..y[i+1]; returned as i * (x.size() - 1) + j), for an eye over the point
// (eye_x, eye_y) of the plane. A cell can only hide cells farther from the eye's foot along the
// grid's own directions, so sorting by the Manhattan distance, in cells, from the cell under the
// eye draws every cell after those it may cover. x and y must be monotonic.
std::vector<int> grid_back_to_front(std::span<const double> x, std::span<const double> y, double eye_x,
                                    double eye_y);

// The cell index (fractional outside the grid: virtual cells continue past the ends) that holds
// `value` along a monotonic axis; used to rank points that are not on the grid.
double grid_cell_coordinate(std::span<const double> axis, double value);

}  // namespace kovra::fig
