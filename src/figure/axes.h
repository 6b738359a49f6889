#pragma once
// A 2D axes: a box in the figure with view limits, two axis sides (ticks and labels), spines,
// grid, title, and the artists drawn inside. Polar and 3D axes subclass it.
//
// Virtual hooks for subclasses (all documented below): kind(), draw(), data_to_pixel(),
// pixel_to_data(), contains_pixel(), autoscale_view(), draw_frame()/draw_axis_decorations(),
// hit_artists(). Subclasses reach the state they need through the protected members.
#include <QColor>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figure/artist.h"
#include "figure/errorbar.h"
#include "figure/image.h"
#include "figure/legend.h"
#include "figure/lines.h"
#include "figure/patches.h"
#include "figure/table.h"
#include "figure/text.h"
#include "figure/scales/ticker.h"
#include "figure/transforms.h"

namespace kovra::fig {

class Figure;

enum class AxesKind { Cartesian, Polar, ThreeD, Colorbar };
enum class Side { Left = 0, Right, Bottom, Top };

// A cell of a subplot grid: rows x cols, spanning rows [row0, row1) and columns [col0, col1).
struct SubplotSlot {
    int rows = 1, cols = 1;
    int row0 = 0, row1 = 1, col0 = 0, col1 = 1;
    bool operator==(const SubplotSlot&) const = default;
};

struct Spine {
    bool visible = true;
    QColor color = Qt::black;
    double linewidth = 0.8;  // points
};

struct GridStyle {
    std::string linestyle = "-";
    double alpha = 1.0;
    std::string color = "#b0b0b0";
    double linewidth = 0.8;
};

struct TitleStyle {
    double fontsize = 12.0;
    double pad = 6.0;                        // points above the axes
    QFont::Weight weight = QFont::Normal;
    std::string color = "black";
};

struct LabelStyle {
    double fontsize = 10.0;
    std::string color = "black";
    QFont::Weight weight = QFont::Normal;
    double labelpad = 4.0;                   // points
};

// One axis of the axes (x or y): limits, autoscaling, ticks, their labels, the axis label.
struct AxisSide {
    std::optional<std::vector<double>> fixed_ticks;          // set_xticks positions
    std::optional<std::vector<std::string>> fixed_labels;    // category labels of those positions
    bool show_tick_labels = true;
    QColor tick_color = Qt::black;
    QColor tick_label_color = Qt::black;
    double tick_label_size = 10.0;
    double tick_length = 3.5;                                // points, outside
    double tick_width = 0.8;
    std::string label;
    LabelStyle label_style;
    Side side;                                               // where ticks and label go
    // As last drawn: tick positions, their texts and the offset text.
    std::vector<double> drawn_ticks;
    TickLabels drawn_labels;
    // Minor ticks (log axes) and their texts, empty where unlabelled.
    std::vector<double> drawn_minor_ticks;
    std::vector<std::string> drawn_minor_labels;
    double minor_tick_length = 2.0;                          // points
    double minor_tick_width = 0.6;
};

// Axis limits, possibly shared by several axes (sharex/sharey, twins): each axes of a group points
// to the same one. Styles stay per axes.
struct SharedAxis {
    Range limits;
    bool autoscale = true;
    bool inverted = false;
    Scale scale = Scale::Linear;
    bool stale = true;  // autoscaled limits need recomputing (artists added or removed)
};

class Axes : public std::enable_shared_from_this<Axes> {
public:
    Axes(Figure* figure, std::optional<SubplotSlot> slot);
    virtual ~Axes();
    Axes(const Axes&) = delete;
    Axes& operator=(const Axes&) = delete;

    // ---- identity and layout -------------------------------------------------------------------
    virtual AxesKind kind() const { return AxesKind::Cartesian; }
    Figure* figure() const { return figure_; }
    bool attached() const { return figure_ != nullptr; }
    const std::optional<SubplotSlot>& slot() const { return slot_; }
    // Explicit position in figure fractions (left, bottom, width, height) instead of a grid slot.
    void set_position(const std::array<double, 4>& rect);
    // The axes box in pixels for the figure's current size and layout.
    QRectF bbox() const;
    // Square box (aspect 1) or any height/width ratio; nullopt fills the slot.
    void set_box_aspect(std::optional<double> ratio);
    std::optional<double> box_aspect() const { return box_aspect_; }

    // ---- transforms (virtual for polar/3D) ----------------------------------------------------
    virtual QPointF data_to_pixel(double x, double y) const;
    virtual std::optional<QPointF> pixel_to_data(QPointF pixel) const;
    QPointF axes_to_pixel(double fx, double fy) const;
    // Data <-> pixel along each axis of a plain axes for the current box, limits and scale.
    AxisMap xmap() const;
    AxisMap ymap() const;
    QPointF pixel_to_axes(QPointF pixel) const;
    // Any coordinate system -> pixels.
    QPointF to_pixel(Coords coords, double x, double y) const;
    // Whether the pointer is over this axes (its box; a polar axes tests its circle).
    virtual bool contains_pixel(QPointF pixel) const;

    // ---- limits ---------------------------------------------------------------------------------
    Range get_xlim() const;
    Range get_ylim() const;
    void set_xlim(double lo, double hi);  // turns x autoscaling off
    void set_ylim(double lo, double hi);
    void set_xlim(std::optional<double> lo, std::optional<double> hi);
    void set_ylim(std::optional<double> lo, std::optional<double> hi);
    void set_autoscale(bool x, bool y);
    bool autoscale_x() const { return x_->autoscale; }
    bool autoscale_y() const { return y_->autoscale; }
    double margin() const { return margin_; }
    void set_margin(double m) { margin_ = m; }
    // Linear or logarithmic spacing of each axis (shared with the axes sharing that axis). A log
    // axis leaves non-positive data out; limits that are not positive are replaced by usable ones.
    // Throws FigureError for a log scale on polar or 3D axes.
    void set_xscale(Scale scale);
    void set_yscale(Scale scale);
    Scale xscale() const { return x_->scale; }
    Scale yscale() const { return y_->scale; }
    // Recomputes autoscaled limits from the artists' data bounds (all axes sharing an axis count).
    virtual void autoscale_view();
    // Data bounds of this axes' artists.
    DataBounds data_bounds() const;

    // ---- sharing and twins ------------------------------------------------------------------------
    void share_x_with(Axes& other);
    void share_y_with(Axes& other);
    bool shares_x_with(const Axes& other) const { return x_ == other.x_; }
    bool shares_y_with(const Axes& other) const { return y_ == other.y_; }

    // ---- axis decorations -----------------------------------------------------------------------
    AxisSide& xaxis() { return xside_; }
    AxisSide& yaxis() { return yside_; }
    const AxisSide& xaxis() const { return xside_; }
    const AxisSide& yaxis() const { return yside_; }
    void set_xlabel(std::string text);                    // default style
    void set_xlabel(std::string text, const LabelStyle& style);
    void set_ylabel(std::string text);
    void set_ylabel(std::string text, const LabelStyle& style);
    const std::string& get_xlabel() const { return xside_.label; }
    const std::string& get_ylabel() const { return yside_.label; }
    void set_title(std::string text);                     // default style
    void set_title(std::string text, const TitleStyle& style);
    const std::string& get_title() const { return title_; }
    const TitleStyle& title_style() const { return title_style_; }
    const LabelStyle& xlabel_style() const { return xside_.label_style; }
    const LabelStyle& ylabel_style() const { return yside_.label_style; }

    // Tick colour / label size / label colour of 'x', 'y' or 'both'.
    struct TickParams {
        std::optional<std::string> color;
        std::optional<std::string> labelcolor;
        std::optional<double> labelsize;
        std::optional<double> length;
        std::optional<double> width;
    };
    void tick_params(std::string_view axis, const TickParams& params);
    void set_xticks(std::vector<double> positions, std::optional<std::vector<std::string>> labels = std::nullopt);
    void set_yticks(std::vector<double> positions, std::optional<std::vector<std::string>> labels = std::nullopt);
    void set_auto_xticks() { xside_.fixed_ticks.reset(); xside_.fixed_labels.reset(); }
    void set_auto_yticks() { yside_.fixed_ticks.reset(); yside_.fixed_labels.reset(); }
    // Removes the tick numbers, keeping the marks.
    void set_xticklabels_visible(bool on) { xside_.show_tick_labels = on; }
    void set_yticklabels_visible(bool on) { yside_.show_tick_labels = on; }
    // Ticks and labels of the y axis on the right (twins).
    void set_yaxis_right(bool right) { yside_.side = right ? Side::Right : Side::Left; }
    // Whether the x / y ticks, tick labels and axis label are drawn at all.
    void set_xaxis_visible(bool on) { draw_xaxis_ = on; }
    void set_yaxis_visible(bool on) { draw_yaxis_ = on; }
    // Flips an axis (autoscaled limits then run high to low).
    void invert_yaxis() { y_->inverted = !y_->inverted; std::swap(y_->limits.lo, y_->limits.hi); }
    void invert_xaxis() { x_->inverted = !x_->inverted; std::swap(x_->limits.lo, x_->limits.hi); }

    Spine& spine(Side side) { return spines_[static_cast<int>(side)]; }
    const Spine& spine(Side side) const { return spines_[static_cast<int>(side)]; }
    void grid(bool on);
    void grid(bool on, const GridStyle& style);
    bool grid_on() const { return grid_on_; }
    const GridStyle& grid_style() const { return grid_style_; }
    void set_facecolor(const QColor& c) { face_ = c; }
    void set_facecolor(std::string_view color_text);
    void set_facecolor(const char* color_text) { set_facecolor(std::string_view(color_text)); }
    QColor facecolor() const { return face_; }
    // Whether the axis frame (spines, ticks, labels) is drawn at all.
    void set_axis_on(bool on) { axis_on_ = on; }
    bool axis_on() const { return axis_on_; }

    // ---- plotting -------------------------------------------------------------------------------
    std::shared_ptr<Line2D> plot(std::vector<double> x, std::vector<double> y, LineOptions options = {});
    std::shared_ptr<Line2D> axhline(double y, LineOptions options = {});
    std::shared_ptr<Line2D> axvline(double x, LineOptions options = {});
    std::shared_ptr<FillBetween> fill_between(std::vector<double> x, std::vector<double> y1, std::vector<double> y2,
                                              PatchOptions options = {});
    std::shared_ptr<ErrorBar> errorbar(std::vector<double> x, std::vector<double> y, std::vector<double> yerr,
                                       ErrorBarOptions options = {});
    std::shared_ptr<Text> text(double x, double y, std::string text, const TextOptions& options = {});
    // An arrow from `tail` to `head` (annotate with an arrow and no text).
    std::shared_ptr<FancyArrowPatch> annotate_arrow(QPointF tail, QPointF head, const ArrowOptions& options = {});
    std::shared_ptr<AxesImage> imshow(ImageGrid grid, const ImageOptions& options = {});
    std::shared_ptr<Table> table(std::vector<std::vector<std::string>> cells, const TableOptions& options = {});
    std::shared_ptr<Polygon> add_patch(std::shared_ptr<Polygon> patch);
    // Adds any artist (subclasses of Artist made elsewhere); returns it.
    template <class A>
    std::shared_ptr<A> add_artist(std::shared_ptr<A> artist) {
        attach(artist);
        return artist;
    }
    // Next colour of the automatic cycle (as a colour text).
    std::string next_color();

    // ---- artists ----------------------------------------------------------------------------------
    const std::vector<std::shared_ptr<Artist>>& artists() const { return artists_; }
    std::vector<std::shared_ptr<Line2D>> lines() const;
    std::vector<std::shared_ptr<Text>> texts() const;
    // Takes an artist (or the legend) out; false when it is not in this axes.
    bool remove(const Artist& artist);
    // Removes every artist and the legend, resets limits to autoscale (keeps style).
    void cla();

    // ---- legend -------------------------------------------------------------------------------
    // From the labelled artists in insertion order; nullptr (and no legend) when none has a label.
    std::shared_ptr<Legend> legend(const LegendOptions& options = {});
    // From given handles and texts (handles need not be in the axes).
    std::shared_ptr<Legend> legend(std::vector<std::shared_ptr<Artist>> handles, std::vector<std::string> texts,
                                   const LegendOptions& options = {});
    std::shared_ptr<Legend> get_legend() const { return legend_; }
    void remove_legend();
    // Labelled artists in insertion order (what legend() would show).
    std::vector<std::shared_ptr<Artist>> legend_handles() const;

    // ---- drawing and hit tests ----------------------------------------------------------------
    // Draws the whole axes: face, grid, artists by (zorder, insertion), frame, ticks, labels, title,
    // legend. Subclasses override the pieces or the whole.
    virtual void draw(const RenderContext& ctx);
    // Artists under `pixel` (topmost first), within the given tolerance for pickable ones.
    virtual std::vector<std::shared_ptr<Artist>> hit_artists(QPointF pixel, double tolerance_px = 0.0) const;
    // Pixel box of everything this axes drew last time (ticks, labels, title included).
    QRectF drawn_extent() const { return drawn_extent_; }
    // Pixels that artists with data cover as last drawn (used by 'best' legend placement).
    std::vector<QPointF> drawn_data_points() const;

protected:
    friend class Figure;
    friend class Artist;
    void attach(const std::shared_ptr<Artist>& artist);
    void detach_all();
    // Pieces of draw(), in their order.
    virtual void draw_face(const RenderContext& ctx, const QRectF& box);
    virtual void draw_grid(const RenderContext& ctx, const QRectF& box);
    virtual void draw_artists(const RenderContext& ctx, const QRectF& box);
    virtual void draw_frame(const RenderContext& ctx, const QRectF& box);
    virtual void draw_axis_decorations(const RenderContext& ctx, const QRectF& box);
    virtual void draw_title(const RenderContext& ctx, const QRectF& box);
    // Computes ticks and labels of one side for the current limits (stored in drawn_*).
    void update_ticks(const RenderContext& ctx, AxisSide& side, Range lim, double length_px, bool horizontal) const;
    // `r` made positive for a log axis (non-positive ends taken from `current` or the data).
    Range usable_limits(Range r, Range current, bool is_x) const;
    void set_scale(Scale scale, bool is_x);

    Figure* figure_;
    std::optional<SubplotSlot> slot_;
    std::optional<std::array<double, 4>> position_;
    std::optional<double> box_aspect_;
    std::shared_ptr<SharedAxis> x_, y_;
    AxisSide xside_, yside_;
    bool draw_xaxis_ = true, draw_yaxis_ = true;  // twins leave the shared x axis to their host
    double margin_ = DEFAULT_MARGIN;
    std::array<Spine, 4> spines_;
    bool grid_on_ = false;
    GridStyle grid_style_;
    QColor face_ = Qt::white;
    bool axis_on_ = true;
    std::string title_;
    TitleStyle title_style_;
    std::vector<std::shared_ptr<Artist>> artists_;
    std::shared_ptr<Legend> legend_;
    std::size_t color_index_ = 0;
    QRectF drawn_extent_;
    // bbox() for the figure's layout_version (0: not computed).
    mutable QRectF bbox_cache_;
    mutable std::uint64_t bbox_version_ = 0;
};

}  // namespace kovra::fig
