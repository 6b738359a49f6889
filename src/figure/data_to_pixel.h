#pragma once
// Data -> pixel mapping of an axes for one drawing pass: the linear axis maps, taken once, on plain
// axes (Axes::data_to_pixel works out the box and limits on every call), the axes' own transform
// on polar and other non-linear ones.
#include <QPointF>

#include "figure/axes.h"

namespace kovra::fig {

class DataToPixel {
public:
    explicit DataToPixel(const Axes& ax) : ax_(ax) {
        linear_ = ax.kind() == AxesKind::Cartesian || ax.kind() == AxesKind::Colorbar;
        if (linear_) {
            const QRectF box = ax.bbox();
            const Range xl = ax.get_xlim(), yl = ax.get_ylim();
            mx_ = AxisMap{xl.lo, xl.hi, box.left(), box.right()};
            my_ = AxisMap{yl.lo, yl.hi, box.bottom(), box.top()};
        }
    }
    QPointF operator()(double x, double y) const {
        constexpr double LIMIT = 1e7;  // keeps the rasteriser's fixed-point arithmetic in range
        QPointF p = linear_ ? QPointF(mx_.to_pixel(x), my_.to_pixel(y)) : ax_.data_to_pixel(x, y);
        if (!(std::abs(p.x()) < LIMIT)) p.setX(p.x() > 0 ? LIMIT : -LIMIT);
        if (!(std::abs(p.y()) < LIMIT)) p.setY(p.y() > 0 ? LIMIT : -LIMIT);
        return p;
    }

private:
    const Axes& ax_;
    bool linear_ = false;
    AxisMap mx_, my_;
};

}  // namespace kovra::fig
