#pragma once
// Grey help texts of the panel. They wrap only at blanks: samples such as "expr3|T|params" or
// "Contourf:sin(x)*cos(y)" stay whole, where the usual line breaking would split them after "|"
// or ":". A continued line keeps the indentation of its line.
#include <QLabel>
#include <QStringList>

class QFontMetricsF;

namespace kovra {

// The lines of `text` (its own line breaks kept) broken at blanks to fit `width`. A word wider
// than `width` stands alone on its line.
QStringList wrap_at_blanks(const QString& text, const QFontMetricsF& metrics, qreal width);

class HelpLabel : public QLabel {
    Q_OBJECT
public:
    // text() stays the whole text; the label is `width` pixels wide and as tall as its lines.
    HelpLabel(const QString& text, const QFont& font, int width, const QMargins& margins, QWidget* parent = nullptr);

    // The lines as drawn.
    QStringList lines() const;
    // Room for a line.
    qreal text_width() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kovra
