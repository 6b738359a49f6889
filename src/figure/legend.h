#pragma once
// The legend of an axes: one entry per labelled artist (or per given handle), placed at one of
// eleven locations, 'best' choosing the one that covers the least data.
#include <QColor>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figure/artist.h"

namespace kovra::fig {

// Location codes 0..10 in this order.
enum class LegendLoc {
    Best = 0, UpperRight, UpperLeft, LowerLeft, LowerRight, Right, CenterLeft, CenterRight, LowerCenter,
    UpperCenter, Center
};
// Name ('best', 'upper right', ...) or code text ('0'..'10') -> location; nullopt for anything else.
std::optional<LegendLoc> parse_legend_loc(std::string_view name);
std::string legend_loc_name(LegendLoc loc);
int legend_loc_code(LegendLoc loc);

struct LegendOptions {
    std::string loc = "best";       // name or code text; FigureError when unknown
    double fontsize = 10.0;
    bool frameon = true;
    bool shadow = false;
    std::string facecolor = "white";
    std::string edgecolor = "#cccccc";
    std::string labelcolor = "black";
    // Opacity of face and edge; unset: 0.8, or opaque with a shadow (which would show through).
    std::optional<double> framealpha;
    std::optional<double> picker;   // pickable with this tolerance (points)
    double zorder = 5.0;
};

// One entry: the artist whose look the handle copies, and the text.
struct LegendEntry {
    std::shared_ptr<Artist> handle;
    std::string text;
};

class Legend : public Artist {
public:
    Legend(std::vector<LegendEntry> entries, const LegendOptions& options);
    ArtistKind kind() const override { return ArtistKind::Legend; }

    const std::vector<LegendEntry>& entries() const { return entries_; }
    std::vector<std::string> texts() const;
    void set_texts(const std::vector<std::string>& texts);  // as many as there are entries, extra ignored
    LegendLoc loc() const { return loc_; }
    void set_loc(LegendLoc l) { loc_ = l; }
    // The location chosen at the last drawing ('best' resolved).
    LegendLoc drawn_loc() const { return drawn_loc_; }
    double fontsize() const { return fontsize_; }
    void set_fontsize(double s) { fontsize_ = s; }
    bool frameon() const { return frameon_; }
    void set_frameon(bool on) { frameon_ = on; }
    bool shadow() const { return shadow_; }
    void set_shadow(bool on) { shadow_ = on; }
    QColor facecolor() const { return face_; }
    void set_facecolor(const QColor& c) { face_ = c; }
    QColor edgecolor() const { return edge_; }
    void set_edgecolor(const QColor& c) { edge_ = c; }
    // Colour of the entry texts (all entries share one colour).
    QColor textcolor() const { return text_color_; }
    void set_textcolor(const QColor& c) { text_color_ = c; }
    double framealpha() const { return framealpha_.value_or(shadow_ ? 1.0 : 0.8); }
    void set_framealpha(double a) { framealpha_ = a; }

    void draw(const RenderContext& ctx) override;
    bool contains(QPointF pixel, double tolerance_px = 0.0) const override;

    // Size of the legend box in pixels.
    QSizeF box_size(const RenderContext& ctx) const;
    // Box of the legend at `loc` inside the axes box `axes_px` (pixels).
    QRectF box_at(const RenderContext& ctx, LegendLoc loc, const QRectF& axes_px) const;
    // Same with the box size already known.
    QRectF box_at(const RenderContext& ctx, LegendLoc loc, const QRectF& axes_px, QSizeF size) const;

private:
    // The 'best' place and its box (on polar axes it may lie outside the axes box).
    std::pair<LegendLoc, QRectF> choose_best(const RenderContext& ctx, const QRectF& axes_px) const;
    void draw_handle(const RenderContext& ctx, const Artist& handle, const QRectF& box) const;

    std::vector<LegendEntry> entries_;
    LegendLoc loc_;
    LegendLoc drawn_loc_ = LegendLoc::UpperRight;
    double fontsize_;
    bool frameon_, shadow_;
    QColor face_, edge_, text_color_;
    std::optional<double> framealpha_;
};

}  // namespace kovra::fig
