#pragma once
// Data -> pixel mapping of an axes for one drawing pass: the axis maps (linear or log), taken once,
// on plain axes (Axes::data_to_pixel works out the box and limits on every call), the axes' own
// transform on polar and 3D ones.
#include <QPointF>

#include "figure/axes.h"

namespace kovra::fig {

class DataToPixel {
public:
    explicit DataToPixel(const Axes& ax) : ax_(ax) {
        plain_ = ax.kind() == AxesKind::Cartesian || ax.kind() == AxesKind::Colorbar;
        if (plain_) {
            mx_ = ax.xmap();
            my_ = ax.ymap();
        }
    }
    QPointF operator()(double x, double y) const {
        constexpr double LIMIT = 1e7;  // keeps the rasteriser's fixed-point arithmetic in range
        QPointF p = plain_ ? QPointF(mx_.to_pixel(x), my_.to_pixel(y)) : ax_.data_to_pixel(x, y);
        if (!(std::abs(p.x()) < LIMIT)) p.setX(p.x() > 0 ? LIMIT : -LIMIT);
        if (!(std::abs(p.y()) < LIMIT)) p.setY(p.y() > 0 ? LIMIT : -LIMIT);
        return p;
    }

private:
    const Axes& ax_;
    bool plain_ = false;
    AxisMap mx_, my_;
};

}  // namespace kovra::fig
