#pragma once
// Points with vertical error bars (errorbar): markers, optional connecting line, bars and caps.
#include <QColor>
#include <optional>
#include <string>
#include <vector>

#include "figure/lines.h"

namespace kovra::fig {

struct ErrorBarOptions {
    std::string fmt = "o";          // marker code; '' for no marker
    std::string linestyle = "None"; // connecting line between the points
    std::string color;              // empty: next colour of the cycle
    std::string ecolor;             // bar colour; empty: the point colour
    double markersize = 6.0;
    double capsize = 3.0;           // half width of the caps in points; 0: no caps
    double elinewidth = 1.0;        // points
    double linewidth = 1.5;
    std::string label;
    double zorder = 2.0;
    std::optional<double> alpha;
    std::optional<double> picker;
};

class ErrorBar : public Artist {
public:
    // yerr: one value per point (symmetric) or empty for none; lengths must match.
    ErrorBar(std::vector<double> x, std::vector<double> y, std::vector<double> yerr, const ErrorBarOptions& options);
    ArtistKind kind() const override { return ArtistKind::ErrorBar; }

    const std::vector<double>& xdata() const { return x_; }
    const std::vector<double>& ydata() const { return y_; }
    const std::vector<double>& yerr() const { return yerr_; }
    QColor color() const { return color_; }
    QColor ecolor() const { return ecolor_; }
    Marker marker() const { return marker_; }
    double markersize() const { return markersize_; }
    double capsize() const { return capsize_; }

    void draw(const RenderContext& ctx) override;
    std::optional<DataBounds> data_bounds() const override;
    bool contains(QPointF pixel, double tolerance_px = 0.0) const override;
    void draw_sample(const RenderContext& ctx, const QRectF& box) const;

private:
    std::vector<double> x_, y_, yerr_;
    QColor color_, ecolor_;
    Marker marker_;
    LineStyle linestyle_;
    double markersize_, capsize_, elinewidth_, linewidth_;
    std::vector<QPointF> drawn_points_;
};

}  // namespace kovra::fig
