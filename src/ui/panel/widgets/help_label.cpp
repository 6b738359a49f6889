/*
 * Breaks help text into lines at blanks and paints them one by one, leaving no line breaking to
 * QLabel. The constructor and paintEvent both go through lines(), which wraps text() afresh with
 * the label's current font and contents width. The height is fixed once, at construction, so it
 * matches the drawn lines as long as text, font and margins stay as they were then.
 */
#include "ui/panel/widgets/help_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace kovra {

namespace {

qsizetype leading_blanks(const QString& s, qsizetype from = 0) {
    qsizetype i = from;
    while (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
    return i - from;
}

// Fills lines greedily: a word joins the current line, with the blanks before it, while the result
// fits; otherwise those blanks are dropped and the word starts a new line behind the same indent.
// In a fixed-width font with room for 9 characters, "  ab cd ef" gives "  ab cd" and "  ef".
void wrap_line(const QString& line, const QFontMetricsF& metrics, qreal width, QStringList& out) {
    const qsizetype indent_size = leading_blanks(line);
    const QString indent = line.left(indent_size);
    QString current;
    qsizetype i = indent_size;
    while (i < line.size()) {
        const qsizetype gap = leading_blanks(line, i);
        qsizetype end = i + gap;
        while (end < line.size() && line[end] != QLatin1Char(' ')) ++end;
        if (end == i + gap) break;  // trailing blanks
        const QString word = line.mid(i + gap, end - i - gap);
        if (current.isEmpty()) {
            current = indent + word;
        } else if (const QString longer = current + line.mid(i, gap) + word; metrics.horizontalAdvance(longer) <= width) {
            current = longer;
        } else {
            out << current;
            current = indent + word;
        }
        i = end;
    }
    // An empty or all-blank line reaches this point with no word taken, so it still adds one empty
    // string and keeps its height in the label.
    out << current;
}

}  // namespace

QStringList wrap_at_blanks(const QString& text, const QFontMetricsF& metrics, qreal width) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) wrap_line(line, metrics, width, out);
    return out;
}

HelpLabel::HelpLabel(const QString& text, const QFont& font, int width, const QMargins& margins, QWidget* parent)
    : QLabel(text, parent) {
    // Font, margins and width must be in place before lines() is called below, because the
    // wrapping measures with them.
    setFont(font);
    setContentsMargins(margins);
    setWordWrap(false);
    setFixedWidth(width);
    const int line_height = QFontMetrics(font).lineSpacing();
    setFixedHeight(static_cast<int>(lines().size()) * line_height + margins.top() + margins.bottom());
}

qreal HelpLabel::text_width() const { return contentsRect().width(); }

QStringList HelpLabel::lines() const { return wrap_at_blanks(text(), QFontMetricsF(font()), text_width()); }

void HelpLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const int line_height = fontMetrics().lineSpacing();
    int top = area.top();
    for (const QString& line : lines()) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), line_height),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, palette(), isEnabled(), line,
                              foregroundRole());
        top += line_height;
    }
}

}  // namespace kovra
