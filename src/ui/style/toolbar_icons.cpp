/*
 * Paints line icons in code and puts them on the toolbar's buttons. apply_toolbar_icons takes the
 * text colour from the toolbar's palette, lets glyph_for choose a drawing function by each
 * button's tooltip, and has make_icon run that function on pixmaps of two sizes. The drawing
 * functions rely on a painter already scaled to the 24-unit grid, with a round-ended pen and no
 * brush, and they put back any pen or brush they change. The colour is baked into the pixmaps, so
 * a later palette change shows only after apply_toolbar_icons runs again.
 */
#include "ui/style/toolbar_icons.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include <cmath>
#include <functional>

namespace kovra {

namespace {

// Each glyph is drawn on a 24 × 24 grid.
using Glyph = std::function<void(QPainter&)>;

// Strokes a, tip, b as one open path, so the corner at the tip gets the pen's round join.
void arrow_head(QPainter& p, QPointF tip, QPointF a, QPointF b) {
    QPainterPath path(a);
    path.lineTo(tip);
    path.lineTo(b);
    p.drawPath(path);
}

void home(QPainter& p) {
    QPainterPath roof(QPointF(3.5, 11.5));
    roof.lineTo(12, 4);
    roof.lineTo(20.5, 11.5);
    p.drawPath(roof);
    QPainterPath house(QPointF(6, 9.5));
    house.lineTo(6, 20);
    house.lineTo(18, 20);
    house.lineTo(18, 9.5);
    p.drawPath(house);
    p.drawRect(QRectF(10, 14, 4, 6));
}

void back(QPainter& p) {
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    arrow_head(p, QPointF(5, 12), QPointF(11, 6), QPointF(11, 18));
}

void forward(QPainter& p) {
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    arrow_head(p, QPointF(19, 12), QPointF(13, 6), QPointF(13, 18));
}

void pan(QPainter& p) {
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    arrow_head(p, QPointF(12, 3), QPointF(9, 6), QPointF(15, 6));
    arrow_head(p, QPointF(12, 21), QPointF(9, 18), QPointF(15, 18));
    arrow_head(p, QPointF(3, 12), QPointF(6, 9), QPointF(6, 15));
    arrow_head(p, QPointF(21, 12), QPointF(18, 9), QPointF(18, 15));
}

void zoom(QPainter& p) {
    p.drawEllipse(QPointF(10, 10), 6, 6);
    QPen thick = p.pen();
    // The handle is half as thick again as the lens: 1.7 becomes 2.55 grid units. It starts at
    // 14.5 because the circle's edge on the diagonal lies at 10 + 6 × 0.707, about 14.2.
    thick.setWidthF(thick.widthF() * 1.5);
    p.save();
    p.setPen(thick);
    p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
    p.restore();
    p.drawLine(QPointF(7.5, 10), QPointF(12.5, 10));
    p.drawLine(QPointF(10, 7.5), QPointF(10, 12.5));
}

void subplots(QPainter& p) {
    // Three sliders: the layout margins.
    for (int i = 0; i < 3; ++i) {
        const double y = 6 + i * 6;
        const double knob = i == 1 ? 15 : (i == 0 ? 8 : 11);
        p.drawLine(QPointF(4, y), QPointF(20, y));
        p.save();
        // Fills the knob with the ink colour; the restore below takes the brush away again before
        // the next slider.
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(knob, y), 2.2, 2.2);
        p.restore();
    }
}

void save(QPainter& p) {
    QPainterPath body(QPointF(4, 4));
    body.lineTo(17, 4);
    body.lineTo(20, 7);
    body.lineTo(20, 20);
    body.lineTo(4, 20);
    body.closeSubpath();
    p.drawPath(body);
    p.drawRect(QRectF(8, 4, 7, 5));
    p.drawRect(QRectF(7, 13, 10, 7));
}

// An axes corner whose y (or x) axis carries the ticks of log paper, 1, 2, ... 10 drawing closer
// together along one decade; a straight line runs across, as a power law does there.
void log_axis(QPainter& p, bool y_axis) {
    p.drawLine(QPointF(4, 3), QPointF(4, 20));
    p.drawLine(QPointF(4, 20), QPointF(21, 20));
    QPen thin = p.pen();
    thin.setWidthF(thin.widthF() * 0.55);
    // Flat ends stop each tick at its exact length; round ones would lengthen the short ticks and
    // blur their spacing.
    thin.setCapStyle(Qt::FlatCap);
    p.save();
    p.setPen(thin);
    constexpr double DECADE = 16.0;  // grid units of the decade
    for (const int m : {2, 3, 4, 5, 7, 10}) {
        // Distance from the corner: m = 2 gives 0.301 × 16 = 4.8 units and m = 10 the full 16. On
        // the y axis it is subtracted from 20, since painter y grows downwards.
        const double at = std::log10(m) * DECADE;
        const double length = m == 10 ? 5.0 : 3.0;
        if (y_axis) p.drawLine(QPointF(4, 20 - at), QPointF(4 + length, 20 - at));
        else p.drawLine(QPointF(4 + at, 20), QPointF(4 + at, 20 - length));
    }
    p.restore();
    p.drawLine(y_axis ? QPointF(10, 16) : QPointF(8, 7), y_axis ? QPointF(20, 7) : QPointF(20, 15));
}

void log_y(QPainter& p) { log_axis(p, true); }
void log_x(QPainter& p) { log_axis(p, false); }

QIcon make_icon(const Glyph& glyph, const QColor& ink) {
    QIcon icon;
    // The buttons show icons at 20 × 20; the 40-pixel picture gives QIcon a sharper source where
    // that area covers more device pixels.
    for (const int size : {20, 40}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(ink, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        glyph(p);
        // Painting ends before addPixmap takes the pixmap; the painter's destructor would run only
        // after that call.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Matches the start of the tooltip, case-sensitively, so text may follow the known words. An
// unknown tooltip gives an empty function, which the caller must test before calling. Rewording or
// translating a tooltip means changing its prefix here too.
Glyph glyph_for(const QString& tip) {
    if (tip.startsWith(QStringLiteral("Vista inicial"))) return home;
    if (tip.startsWith(QStringLiteral("Vista anterior"))) return back;
    if (tip.startsWith(QStringLiteral("Próxima vista"))) return forward;
    if (tip.startsWith(QStringLiteral("Mover"))) return pan;
    if (tip.startsWith(QStringLiteral("Ampliar"))) return zoom;
    if (tip.startsWith(QStringLiteral("Eixo y logarítmico"))) return log_y;
    if (tip.startsWith(QStringLiteral("Eixo x logarítmico"))) return log_x;
    if (tip.startsWith(QStringLiteral("Configurar"))) return subplots;
    if (tip.startsWith(QStringLiteral("Salvar"))) return save;
    return {};
}

}  // namespace

void apply_toolbar_icons(QWidget& toolbar) {
    const QColor ink = toolbar.palette().color(QPalette::WindowText);
    // Direct children only: buttons nested inside other widgets of the toolbar are left as they
    // are.
    for (QToolButton* button : toolbar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        const Glyph glyph = glyph_for(button->toolTip());
        if (!glyph) continue;
        button->setIcon(make_icon(glyph, ink));
        button->setIconSize(QSize(20, 20));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(30, 26);
    }
}

}  // namespace kovra
