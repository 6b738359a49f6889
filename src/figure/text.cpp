/*
 * Lays out, measures and paints text of one or more lines around an anchor point, with alignment,
 * rotation and an optional frame. Measuring and both ways of drawing go through laid_out(), which
 * supplies a font and a line layout from a per-thread cache. block_origin() then places the block
 * relative to the anchor, and paint_lines() draws it under a transform that moves the origin to
 * the anchor. The artist's own draw adds wrapping to its axes and the frame, and records the area
 * covered. Drawing needs a painter in the context, while measuring allows for none.
 */
#include "figure/text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <charconv>
#include <unordered_map>
#include <cmath>

#include "figure/axes.h"
#include "figure/scales/colors.h"
#include "figure/figure.h"
#include "figure/figure_error.h"

namespace kovra::fig {

HAlign parse_halign(std::string_view s) {
    if (s == "left") return HAlign::Left;
    if (s == "center" || s == "centre") return HAlign::Center;
    if (s == "right") return HAlign::Right;
    throw FigureError("Alinhamento horizontal desconhecido: '" + std::string(s) + "'");
}

VAlign parse_valign(std::string_view s) {
    if (s == "top") return VAlign::Top;
    // 'center_baseline' gets no treatment of its own: it centres the whole block, descent
    // included.
    if (s == "center" || s == "centre" || s == "center_baseline") return VAlign::Center;
    if (s == "bottom") return VAlign::Bottom;
    if (s == "baseline") return VAlign::Baseline;
    throw FigureError("Alinhamento vertical desconhecido: '" + std::string(s) + "'");
}

TextBox TextBox::parse(std::string_view style) {
    TextBox box;
    const auto comma = style.find(',');
    // Without a comma, find() gives npos and substr() takes the whole string, so 'square' alone is
    // valid and keeps the default pad of 0.3.
    const std::string_view shape = style.substr(0, comma);
    if (shape == "round") box.shape = BoxShape::Round;
    else if (shape == "square") box.shape = BoxShape::Square;
    else throw FigureError("Estilo de caixa desconhecido: '" + std::string(style) + "'");
    if (comma != std::string_view::npos) {
        const std::string_view rest = style.substr(comma + 1);
        if (rest.substr(0, 4) != "pad=") throw FigureError("Estilo de caixa desconhecido: '" + std::string(style) + "'");
        const std::string_view number = rest.substr(4);
        double v = 0.0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        // The number must use up the rest of the string, so 'pad=0.5x' fails because parsing stops
        // before the end. Writing the range test as !(v >= 0.0) turns away NaN as well as negative
        // values.
        if (ec != std::errc() || end != number.data() + number.size() || number.empty() || !(v >= 0.0))
            throw FigureError("Estilo de caixa desconhecido: '" + std::string(style) + "'");
        box.pad = v;
    }
    return box;
}

namespace {

struct TextLayout {
    QStringList lines;
    double width = 0, height = 0, ascent = 0, descent = 0, line_height = 0;
    std::vector<double> line_widths;
};

TextLayout layout_text(const QFontMetricsF& fm, const std::string& text, double size_px, double linespacing) {
    TextLayout l;
    // split() keeps empty parts, so even an empty text yields one line of zero width and the
    // layout has a height of ascent plus descent.
    l.lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    l.ascent = fm.ascent();
    l.descent = fm.descent();
    l.line_height = size_px * linespacing;
    for (const auto& line : l.lines) {
        const double w = fm.horizontalAdvance(line);
        l.line_widths.push_back(w);
        l.width = std::max(l.width, w);
    }
    // Line spacing counts between baselines, and the outer lines add the font's ascent and
    // descent. With 20 px text, spacing 1.2, ascent 15 and descent 5, three lines take 2 * 24 + 20
    // = 68 px.
    l.height = (l.lines.size() - 1) * l.line_height + l.ascent + l.descent;
    return l;
}

// Top-left of the unrotated text block relative to the anchor.
QPointF block_origin(const TextLayout& l, HAlign ha, VAlign va) {
    double x = ha == HAlign::Left ? 0.0 : ha == HAlign::Center ? -l.width / 2 : -l.width;
    double y = 0.0;
    switch (va) {
        case VAlign::Top: y = 0.0; break;
        case VAlign::Center: y = -l.height / 2; break;
        case VAlign::Bottom: y = -l.height; break;
        // Puts the baseline of the last line on the anchor, so further lines grow upwards from it.
        case VAlign::Baseline: y = -(l.height - l.descent); break;
    }
    return {x, y};
}

void paint_lines(QPainter& p, const TextLayout& l, QPointF origin, HAlign ha) {
    for (int i = 0; i < l.lines.size(); ++i) {
        double x = origin.x();
        // Lines are aligned within the block, whose own shift is already in origin. In a block 100
        // px wide, a 60 px line moves right by 20 when centred and by 40 when right-aligned.
        if (ha == HAlign::Center) x += (l.width - l.line_widths[i]) / 2;
        else if (ha == HAlign::Right) x += l.width - l.line_widths[i];
        // drawText() takes the baseline, not the top, hence the ascent added to the block's top
        // edge.
        p.drawText(QPointF(x, origin.y() + l.ascent + i * l.line_height), l.lines[i]);
    }
}

// `text` broken into lines no wider than `width` pixels: at blanks, and inside a word only where
// the word alone is wider. Existing line breaks stay.
std::string wrap_to_width(const QFontMetricsF& fm, const std::string& text, double width) {
    QStringList out;
    for (const QString& paragraph : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        QString line;
        const auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= width; };
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            // An empty line takes the word without a blank, so blanks at the start of a paragraph
            // and the one at a break disappear. Repeated blanks inside a line survive, because
            // split() returns empty words for them.
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fits(joined)) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) out.push_back(line);
            line.clear();
            // A word wider than the whole width: as many characters per line as fit (at least one,
            // never half of a surrogate pair).
            for (qsizetype i = 0; i < word.size();) {
                qsizetype step = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
                // The test for an empty line guarantees progress: a character wider than the width
                // still gets a line to itself.
                if (!line.isEmpty() && !fits(line + word.mid(i, step))) {
                    out.push_back(line);
                    line.clear();
                }
                line += word.mid(i, step);
                i += step;
            }
        }
        // Runs for empty paragraphs too, which keeps blank lines in the text.
        out.push_back(line);
    }
    return out.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

namespace {

// What a layout depends on besides the text: the font as the figure means it and the device it
// is measured for.
struct LayoutKey {
    std::string text;
    double size_pt, size_px, font_scale, linespacing;
    int weight, dpi_x, dpi_y;
    QString family;
    bool operator==(const LayoutKey&) const = default;
};

// Combines the same fields that equality compares. A collision costs time but cannot return a
// wrong layout, since the map still compares whole keys.
struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& k) const {
        std::size_t h = std::hash<std::string>()(k.text);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        mix(std::hash<double>()(k.size_pt));
        mix(std::hash<double>()(k.size_px));
        mix(std::hash<double>()(k.font_scale));
        mix(std::hash<double>()(k.linespacing));
        mix(static_cast<std::size_t>(k.weight) * 31u + static_cast<std::size_t>(k.dpi_x) * 7u + static_cast<std::size_t>(k.dpi_y));
        mix(qHash(k.family));
        return h;
    }
};

struct LaidOutText {
    QFont font;  // made per call, never kept: fonts must not outlive the application
    TextLayout layout;
};

// Tick labels, titles and legend entries come back unchanged on every redraw: their layouts
// (the font's metrics, the costly part) are kept between drawings, per thread, as exports may
// draw on their own. Everything a layout depends on is in its key, so a change of text, size,
// weight, family, dpi or device simply misses.
LaidOutText laid_out(const RenderContext& ctx, const std::string& text, double size_pt, QFont::Weight weight,
                            const QString& family, double linespacing) {
    constexpr std::size_t CAPACITY = 1024;
    thread_local std::unordered_map<LayoutKey, TextLayout, LayoutKeyHash> cache;
    // Without a painter the key carries a dpi of 0, which keeps layouts measured that way apart
    // from those of a real device.
    const QPaintDevice* device = ctx.painter ? ctx.painter->device() : nullptr;
    LayoutKey key{text, size_pt, ctx.pt(size_pt), ctx.font_scale, linespacing, static_cast<int>(weight),
                  device ? device->logicalDpiX() : 0, device ? device->logicalDpiY() : 0, family};
    QFont font = ctx.font(size_pt, weight, family);
    if (const auto it = cache.find(key); it != cache.end()) return {std::move(font), it->second};
    // A full cache is emptied at once instead of dropping single entries. Callers hold copies of
    // their layouts, so clearing cannot invalidate one in use.
    if (cache.size() >= CAPACITY) cache.clear();
    const QFontMetricsF fm(font, ctx.painter ? ctx.painter->device() : nullptr);
    TextLayout layout = layout_text(fm, text, ctx.pt(size_pt), linespacing);
    // The layout is copied into the cache before the next line moves it out to the caller.
    cache.emplace(std::move(key), layout);
    return {std::move(font), std::move(layout)};
}

}  // namespace

QSizeF Text::measure(const RenderContext& ctx, const std::string& text, double size_pt, QFont::Weight weight,
                     const QString& family, double linespacing) {
    const TextLayout l = laid_out(ctx, text, size_pt, weight, family, linespacing).layout;
    return {l.width, l.height};
}

QPolygonF Text::draw_plain(const RenderContext& ctx, const std::string& text, QPointF anchor, double size_pt,
                           const QColor& color, HAlign ha, VAlign va, double rotation_deg, QFont::Weight weight,
                           const QString& family, double linespacing) {
    QPainter& p = *ctx.painter;
    const LaidOutText laid = laid_out(ctx, text, size_pt, weight, family, linespacing);
    const TextLayout& l = laid.layout;
    const QPointF origin = block_origin(l, ha, va);
    QTransform t;
    t.translate(anchor.x(), anchor.y());
    // The y axis points down, so a positive angle in QTransform turns clockwise on screen; the
    // minus sign makes rotation_deg counter-clockwise.
    t.rotate(-rotation_deg);
    // Computed for empty text as well: the caller then gets an outline of zero width and one
    // line's height, while nothing is painted or added to the extent.
    const QPolygonF outline = t.map(QPolygonF(QRectF(origin, QSizeF(l.width, l.height))));
    if (!text.empty()) {
        p.save();
        p.setTransform(t, true);
        p.setFont(laid.font);
        p.setPen(color);
        paint_lines(p, l, origin, ha);
        p.restore();
        ctx.add_extent(outline.boundingRect());
    }
    return outline;
}

// Colour and alignment names are resolved here, so an unknown alignment throws FigureError on
// construction and not at the first draw.
Text::Text(double x, double y, std::string text, const TextOptions& o)
    : Artist(o.zorder),
      x_(x),
      y_(y),
      text_(std::move(text)),
      coords_(o.coords),
      fontsize_(o.fontsize),
      color_(require_color(o.color)),
      ha_(parse_halign(o.ha)),
      va_(parse_valign(o.va)),
      rotation_(o.rotation),
      family_(o.family),
      weight_(o.weight),
      linespacing_(o.linespacing),
      bbox_(o.bbox),
      wrap_(o.wrap) {
    set_alpha(o.alpha);
    set_picker(o.picker);
    set_clip_on(o.clip_on);
}

void Text::set_color(std::string_view color_text) { color_ = require_color(color_text); }

QPointF Text::anchor_pixels(const RenderContext& ctx) const {
    if (const Axes* ax = axes()) return ax->to_pixel(coords_, x_, y_);
    if (const Figure* f = owner_figure_) {
        // Figure fractions count from the bottom, pixels from the top: y = 0.25 in a figure 400 px
        // high gives 300.
        if (coords_ == Coords::FigureFraction) return {x_ * f->width_px(), (1.0 - y_) * f->height_px()};
    }
    // With neither an axes nor a figure fraction to resolve, the stored position is taken as
    // pixels, whatever coords_ says.
    return {x_, y_};
}

void Text::draw(const RenderContext& ctx) {
    if (!visible()) { set_drawn({}); return; }
    QPainter& p = *ctx.painter;
    const QPointF anchor = anchor_pixels(ctx);
    // A position that has no finite pixel is skipped like an invisible text, with an empty drawn
    // area. drawn_text_ keeps its earlier value in both cases.
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) { set_drawn({}); return; }
    // A relative pad scales with the font: 0.3 at size 10 is 3 points, then converted to pixels.
    const double pad = bbox_ ? ctx.pt(bbox_->pad_points ? *bbox_->pad_points : bbox_->pad * fontsize_) : 0.0;
    const Axes* host = axes();
    const bool wrapped = wrap_ && host;
    drawn_text_ = text_;
    if (wrapped) {
        const QFont f = ctx.font(fontsize_, weight_, QString::fromStdString(family_));
        const QFontMetricsF fm(f, p.device());
        const double edge = bbox_ ? ctx.pt(bbox_->linewidth) : 0.0;
        // Padding and edge count on both sides, plus 2 points of slack. With a box 200 px wide,
        // pad 4, edge 1 and slack 2, lines may be 188 px wide. The floor of 1 keeps the width
        // positive in tiny panels. Rotation does not enter into it.
        drawn_text_ = wrap_to_width(fm, text_, std::max(1.0, host->bbox().width() - 2.0 * (pad + edge) - ctx.pt(2.0)));
    }
    const LaidOutText laid = laid_out(ctx, drawn_text_, fontsize_, weight_, QString::fromStdString(family_), linespacing_);
    const QFont& font = laid.font;
    const TextLayout& l = laid.layout;
    const QPointF origin = block_origin(l, ha_, va_);
    QTransform t;
    t.translate(anchor.x(), anchor.y());
    t.rotate(-rotation_);
    QRectF text_rect(origin, QSizeF(l.width, l.height));
    QPainterPath shape;
    p.save();
    // Must come before setTransform(), because the axes' box is in unrotated pixels and would
    // otherwise be moved and turned with the text.
    if (wrapped) p.setClipRect(host->bbox(), Qt::IntersectClip);
    p.setTransform(t, true);
    if (bbox_) {
        const QRectF frame = text_rect.adjusted(-pad, -pad, pad, pad);
        QPainterPath path;
        if (bbox_->shape == BoxShape::Round) {
            // The corner radius follows the padding but stops at half the shorter side; without
            // padding the corners are square.
            const double radius = std::min(pad, std::min(frame.width(), frame.height()) / 2);
            path.addRoundedRect(frame, radius, radius);
        } else {
            path.addRect(frame);
        }
        QColor face = bbox_->facecolor, edge = bbox_->edgecolor;
        if (bbox_->alpha) {
            // The box's opacity multiplies the colour's own: 0.5 on a face at 0.8 gives 0.4. The
            // text itself is not affected.
            face.setAlphaF(static_cast<float>(*bbox_->alpha * face.alphaF()));
            edge.setAlphaF(static_cast<float>(*bbox_->alpha * edge.alphaF()));
        }
        p.setBrush(face);
        // A QPen of width 0 would still draw a one-pixel line, so no edge means switching the pen
        // off.
        if (bbox_->linewidth > 0.0 && edge.alpha() > 0) {
            QPen pen(edge, ctx.pt(bbox_->linewidth));
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawPath(path);
        // Maps the frame by the same transform as the painting, so the recorded shape is the
        // turned frame and not its upright bounding box.
        shape = t.map(path);
    } else {
        QPainterPath path;
        path.addRect(text_rect);
        shape = t.map(path);
    }
    p.setFont(font);
    p.setPen(with_alpha(color_));
    paint_lines(p, l, origin, ha_);
    p.restore();
    QRectF box = shape.boundingRect();
    // Trims the recorded area to the axes' box as the painting was clipped, so that hidden parts
    // do not count towards the extent or the shape.
    if (wrapped) {
        box = box.intersected(host->bbox());
        QPainterPath inside;
        inside.addRect(host->bbox());
        shape = shape.intersected(inside);
    }
    ctx.add_extent(box);
    set_drawn(box, shape);
}

bool Text::contains(QPointF pixel, double tolerance_px) const { return Artist::contains(pixel, tolerance_px); }

}  // namespace kovra::fig
