#pragma once
// A figure: size in inches at a dpi, a face colour, the subplot box and spacing, and an ordered
// list of axes (creation order; twins and colour bars are appended like any other axes).
#include <QColor>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figure/axes.h"
#include "figure/colorbar.h"
#include "figure/output/export.h"

class QPainter;

namespace kovra::fig {

struct SubplotParams {
    double left = 0.125, right = 0.9, bottom = 0.11, top = 0.88;
    double wspace = 0.2, hspace = 0.2;   // fractions of the mean panel width / height
};

struct GridOptions {
    bool sharex = false;
    bool sharey = false;
    std::vector<double> height_ratios;   // empty: equal
    std::vector<double> width_ratios;
};

class Figure {
public:
    explicit Figure(double width_in = 10.0, double height_in = 7.0, double dpi = 100.0);
    ~Figure();
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    // ---- size -------------------------------------------------------------------------------------
    double width_inches() const { return width_in_; }
    double height_inches() const { return height_in_; }
    double dpi() const { return dpi_; }
    void set_size_inches(double w, double h);
    void set_dpi(double dpi);
    double width_px() const { return width_in_ * dpi_; }
    double height_px() const { return height_in_ * dpi_; }

    QColor facecolor() const { return face_; }
    void set_facecolor(const QColor& c) { face_ = c; }
    void set_facecolor(std::string_view color_text);
    void set_facecolor(const char* color_text) { set_facecolor(std::string_view(color_text)); }

    const SubplotParams& subplot_params() const { return params_; }
    void subplots_adjust(std::optional<double> left, std::optional<double> bottom, std::optional<double> right,
                         std::optional<double> top, std::optional<double> wspace = std::nullopt,
                         std::optional<double> hspace = std::nullopt);
    void subplots_adjust(const SubplotParams& p) { params_ = p; invalidate_layout(); }

    // ---- axes -------------------------------------------------------------------------------------
    // `index` counts from 1, row by row, as usual. FigureError when out of range.
    std::shared_ptr<Axes> add_subplot(int rows = 1, int cols = 1, int index = 1);
    // An axes of a subclass made by the caller (polar, 3D) in a grid slot.
    template <class A, class... Args>
    std::shared_ptr<A> add_subplot_as(int rows, int cols, int index, Args&&... args) {
        auto ax = std::make_shared<A>(this, slot_for(rows, cols, index), std::forward<Args>(args)...);
        register_axes(ax);
        return ax;
    }
    // Registers an axes created elsewhere with this figure as its figure.
    void register_axes(const std::shared_ptr<Axes>& ax);
    // An axes at an explicit position (figure fractions left, bottom, width, height).
    std::shared_ptr<Axes> add_axes(const std::array<double, 4>& rect);
    // A whole grid in one step, row by row, with linked axes and height ratios.
    std::vector<std::shared_ptr<Axes>> subplots(int rows, int cols, const GridOptions& options = {});
    // A twin of `ax` sharing its x axis, with its own y axis on the right and a transparent face.
    std::shared_ptr<Axes> twinx(const std::shared_ptr<Axes>& ax);
    // A colour bar for `mappable` beside `ax`.
    std::shared_ptr<Colorbar> colorbar(std::shared_ptr<ScalarMappable> mappable, const std::shared_ptr<Axes>& ax,
                                       const ColorbarOptions& options = {});

    const std::vector<std::shared_ptr<Axes>>& axes() const { return axes_; }
    std::shared_ptr<Axes> first_axes() const { return axes_.empty() ? nullptr : axes_.front(); }
    std::shared_ptr<Axes> last_axes() const { return axes_.empty() ? nullptr : axes_.back(); }
    // Other axes in the same grid slot as `ax` (twins, overlays of another kind), colour bars excluded.
    std::vector<std::shared_ptr<Axes>> axes_in_same_slot(const Axes& ax) const;
    // The topmost (last created) axes whose area contains the pixel; nullptr when none.
    std::shared_ptr<Axes> axes_at(QPointF pixel) const;
    // Removes one axes (its artists' handles report them gone).
    bool remove_axes(const Axes& ax);
    // Removes every axes; handles to them and their artists report them gone.
    void clear();

    // Figure-level texts (suptitle and the like), in figure-fraction coordinates.
    std::shared_ptr<Text> text(double fx, double fy, std::string text, TextOptions options = {});
    const std::vector<std::shared_ptr<Text>>& texts() const { return texts_; }

    // ---- layout and drawing -------------------------------------------------------------------
    // Changes whenever anything moving an axes box changes (size, dpi, subplot parameters, the axes
    // list, positions, grid ratios); axes cache their box in pixels against it.
    std::uint64_t layout_version() const { return layout_version_; }
    void invalidate_layout();
    // Box of `ax` in figure fractions (left, bottom, width, height), colour bars' room taken off.
    std::array<double, 4> axes_rect(const Axes& ax) const;
    // Draws the figure with the painter in figure pixels; the painter's device may be larger or smaller
    // (the caller sets the scale). Throws FigureError on failure (the painter's device is then unusable).
    void draw(QPainter& painter, QRectF* extent = nullptr);
    // Renders to a new image of `scale` times the figure's pixel size (device pixel ratio, export dpi).
    QImage render(double scale = 1.0, QRectF* extent = nullptr);
    // Box of everything drawn (pixels), as found by the last draw.
    QRectF drawn_extent() const { return drawn_extent_; }

    // Export (see export.h): format from the extension, or explicit for an open device.
    void savefig(const QString& path, const SaveOptions& options = {}) { fig::savefig(*this, path, options); }
    void savefig(QIODevice& device, ExportFormat format, const SaveOptions& options = {}) {
        fig::savefig(*this, device, format, options);
    }

    // Called after every completed drawing (the canvas uses it).
    std::function<void()> on_drawn;

private:
    // draw(), with the face left out when the caller has painted it already.
    void draw_figure(QPainter& painter, QRectF* extent, bool paint_face);

    friend class Axes;
    SubplotSlot slot_for(int rows, int cols, int index) const;
    std::array<double, 4> slot_rect(const SubplotSlot& slot) const;

    double width_in_, height_in_, dpi_;
    QColor face_ = Qt::white;
    SubplotParams params_;
    std::vector<std::shared_ptr<Axes>> axes_;
    std::vector<std::shared_ptr<Text>> texts_;
    QRectF drawn_extent_;
    // Height ratios of the grids made by subplots(): keyed by (rows, cols).
    struct GridRatios { int rows, cols; std::vector<double> heights, widths; };
    std::vector<GridRatios> ratios_;
    std::uint64_t layout_version_ = 0;
};

}  // namespace kovra::fig
