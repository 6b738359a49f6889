#pragma once
// Text in data, axes-fraction, figure-fraction or pixel coordinates, with an optional box.
#include <QColor>
#include <optional>
#include <string>
#include <string_view>

#include "figure/artist.h"

namespace kovra::fig {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom, Baseline };
enum class BoxShape { Square, Round };

// 'left' 'center' 'right' / 'top' 'center' 'bottom' 'baseline'; FigureError for anything else.
HAlign parse_halign(std::string_view s);
VAlign parse_valign(std::string_view s);

// The frame around a text: 'round,pad=P' (P in font sizes) or 'square,pad=P'; or plain rectangles
// with padding in points (pad_points).
struct TextBox {
    BoxShape shape = BoxShape::Round;
    double pad = 0.3;                      // in font sizes (the 'pad=' of the style text)
    std::optional<double> pad_points;      // overrides pad: padding in points
    QColor facecolor = Qt::white;
    QColor edgecolor = Qt::black;
    double linewidth = 1.0;                // points; 0 draws no edge
    std::optional<double> alpha;           // opacity of face and edge

    // Reads 'round', 'round,pad=0.5', 'square,pad=0.3'; FigureError for anything else.
    static TextBox parse(std::string_view style);
};

struct TextOptions {
    Coords coords = Coords::Data;
    double fontsize = 10.0;
    std::string color = "black";
    std::string ha = "left";
    std::string va = "baseline";
    double rotation = 0.0;                 // degrees counter-clockwise
    std::string family;                    // empty: DejaVu Sans
    QFont::Weight weight = QFont::Normal;
    double linespacing = 1.2;
    std::optional<TextBox> bbox;
    double zorder = 3.0;
    std::optional<double> alpha;
    std::optional<double> picker;
    bool clip_on = false;
    // Lines broken to fit the width of the text's axes (its box padding included), and the drawing
    // kept inside that axes' box: for messages written inside small panels.
    bool wrap = false;
};

class Text : public Artist {
public:
    Text(double x, double y, std::string text, const TextOptions& options);
    ArtistKind kind() const override { return ArtistKind::Text; }

    const std::string& text() const { return text_; }
    void set_text(std::string t) { text_ = std::move(t); }
    double x() const { return x_; }
    double y() const { return y_; }
    void set_position(double x, double y) { x_ = x; y_ = y; }
    Coords coords() const { return coords_; }
    void set_coords(Coords c) { coords_ = c; }
    double fontsize() const { return fontsize_; }
    void set_fontsize(double s) { fontsize_ = s; }
    double rotation() const { return rotation_; }
    void set_rotation(double deg) { rotation_ = deg; }
    QColor color() const { return color_; }
    void set_color(const QColor& c) { color_ = c; }
    void set_color(std::string_view color_text);
    void set_color(const char* color_text) { set_color(std::string_view(color_text)); }
    HAlign ha() const { return ha_; }
    void set_ha(HAlign a) { ha_ = a; }
    VAlign va() const { return va_; }
    void set_va(VAlign a) { va_ = a; }
    const std::string& family() const { return family_; }
    void set_family(std::string f) { family_ = std::move(f); }
    QFont::Weight weight() const { return weight_; }
    void set_weight(QFont::Weight w) { weight_ = w; }
    double linespacing() const { return linespacing_; }
    void set_linespacing(double s) { linespacing_ = s; }
    // The box, when any; change it through bbox() / set_bbox().
    std::optional<TextBox>& bbox() { return bbox_; }
    const std::optional<TextBox>& bbox() const { return bbox_; }
    void set_bbox(std::optional<TextBox> b) { bbox_ = std::move(b); }
    bool wrap() const { return wrap_; }
    void set_wrap(bool on) { wrap_ = on; }
    // The lines as last drawn (wrapped ones broken where they were).
    const std::string& drawn_text() const { return drawn_text_; }

    void draw(const RenderContext& ctx) override;
    bool contains(QPointF pixel, double tolerance_px = 0.0) const override;

    // Anchor position in pixels for the current coordinates (needs an axes for Data/AxesFraction).
    QPointF anchor_pixels(const RenderContext& ctx) const;

    // Draws `text` anchored at `anchor` (pixels) without being an artist (tick labels, titles, legend
    // entries). Returns the rotated outline of the text's box; adds it to ctx.extent.
    static QPolygonF draw_plain(const RenderContext& ctx, const std::string& text, QPointF anchor, double size_pt,
                                const QColor& color, HAlign ha, VAlign va, double rotation_deg = 0.0,
                                QFont::Weight weight = QFont::Normal, const QString& family = {},
                                double linespacing = 1.2);
    // Size in pixels of `text` at `size_pt` (several lines allowed), unrotated.
    static QSizeF measure(const RenderContext& ctx, const std::string& text, double size_pt,
                          QFont::Weight weight = QFont::Normal, const QString& family = {}, double linespacing = 1.2);

protected:
    double x_, y_;
    std::string text_;
    Coords coords_;
    double fontsize_;
    QColor color_;
    HAlign ha_;
    VAlign va_;
    double rotation_;
    std::string family_;
    QFont::Weight weight_;
    double linespacing_;
    std::optional<TextBox> bbox_;
    bool wrap_ = false;
    std::string drawn_text_;
    Figure* owner_figure_ = nullptr;  // figure-level texts (no axes)
    friend class Figure;
};

}  // namespace kovra::fig
