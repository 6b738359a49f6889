#pragma once
// Filled contour bands as pixels: each point gets the band its value falls in, with the value
// interpolated as the band tracing does (straight crossings between the edge crossings of a cell,
// saddles resolved by the cell's mean), so the picture is the traced band rings filled, without
// building or filling them. Used for raster output; vector output keeps the rings.
#include <QImage>
#include <QRect>
#include <QRgb>
#include <span>
#include <vector>

#include "figure/fields/contour.h"

namespace kovra::fig {

class BandClassifier {
public:
    // `levels` ascending (as for contour_bands); the grid is validated.
    BandClassifier(const ContourGrid& grid, std::span<const double> levels);

    // Band k of (x, y): levels[k] <= value < levels[k + 1]; -1 outside the grid, in a cell with a
    // non-finite corner, or outside the levels.
    int band_at(double x, double y) const;
    std::size_t band_count() const { return levels_.size() < 2 ? 0 : levels_.size() - 1; }

    // Data box of the cells that some band reaches (empty when none: xmin > xmax).
    struct Box {
        double xmin, xmax, ymin, ymax;
    };
    Box covered() const;

    // Where a coordinate falls along one grid axis.
    struct Spot {
        int cell = -1;  // index of the interval, -1 outside
        double frac = 0.0;
    };
    Spot locate_x(double x) const { return locate(g_.x, x); }
    Spot locate_y(double y) const { return locate(g_.y, y); }
    // Bands of the points (cols[c], rows[r]) into out[r * cols.size() + c]; all rows in one
    // interval of y (rows[r].cell the same), so each cell's lines are worked out once.
    void classify_block(std::span<const Spot> rows, std::span<const Spot> cols, int* out) const;

private:
    // A level's boundary inside one cell: the region above is a*u + b*v + c >= 0 together with
    // the second line (a saddle's other line; 0, 0, 1 otherwise): both must hold, or either.
    struct CellLine {
        double a, b, c, a2, b2, c2;
        bool either;
        bool above(double u, double v) const {
            const bool first = a * u + b * v + c >= 0.0, second = a2 * u + b2 * v + c2 >= 0.0;
            return either ? (first | second) : (first & second);
        }
    };
    static Spot locate(std::span<const double> axis, double value);
    int rank_of(double value) const;
    CellLine cell_line(const double* val, const int* corner_rank, int l) const;
    int band_of(int count) const { return count >= 1 && count < static_cast<int>(levels_.size()) ? count - 1 : -1; }
    int band_in_cell(int i, int j, double u, double v) const;

    ContourGrid g_;
    int nr_, nc_;
    std::vector<double> levels_;
    double level0_ = 0.0, level_step_ = 0.0;  // evenly spaced levels: the first and the spacing
    std::vector<int> rank_;                // levels <= z at each vertex
    std::vector<unsigned char> valid_;     // cells with four finite corners
};

// y = scale * pixel + offset, along one axis.
struct PixelToData {
    double scale = 1.0, offset = 0.0;
    double operator()(double pixel) const { return scale * pixel + offset; }
};

// The bands over the image pixels `area` (device pixels; pixel (c, r) has its centre at
// c + 0.5, r + 0.5), coloured by `colors` (premultiplied, one per band) and transparent where no
// band is. Pixels on an edge between clearly different colours are supersampled so the edge is
// smooth; neighbouring bands of a fine colour scale meet as they are.
QImage band_image(const BandClassifier& bands, std::span<const QRgb> colors, const QRect& area, PixelToData to_x,
                  PixelToData to_y);

}  // namespace kovra::fig
