// Help texts wrap at blanks only, and the panel's help labels show every word whole.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "ui/panel/sidebar_ui.h"
#include "ui/panel/widgets/help_label.h"
#include "ui/style/theme.h"

using namespace kovra;

namespace {

// Flattens lines into one list of words, so two texts compare equal wherever their line breaks
// fall. Skipping empty parts makes indentation vanish: "  a b" gives "a" and "b".
QStringList words(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines) out += l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return out;
}

}  // namespace

TEST(HelpLabel, WrapsAtBlanksKeepingIndentation) {
    const QFont mono = mono_font(10);
    const QFontMetricsF metrics(mono);
    // Room for `n` characters of the monospaced face.
    const auto chars = [&](int n) { return metrics.horizontalAdvance(QString(n, QLatin1Char('x'))) + 0.5; };
    struct Case {
        QString text;
        int width;
        QStringList lines;
    };
    // Widths count characters. The first expected line is exactly 40 characters long and must
    // still fit, which the half pixel of slack in chars() allows for. Its two leading blanks
    // return on the continuation line. In the second case the empty line survives as an empty
    // entry.
    const Case cases[] = {
        {"  mosaic(L, C, expr1|Titulo, tipo:expr2, expr3|T|params, ...)", 40,
         {"  mosaic(L, C, expr1|Titulo, tipo:expr2,", "  expr3|T|params, ...)"}},
        {"a b\n\nccc", 3, {"a b", "", "ccc"}},
        {"abcdef gh", 4, {"abcdef", "gh"}},                              // a long word stands alone
        {"Seta : Clique 1=origem  Clique 2=destino", 80, {"Seta : Clique 1=origem  Clique 2=destino"}},
        {"um dois  ", 4, {"um", "dois"}},                                 // trailing blanks dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(wrap_at_blanks(c.text, metrics, chars(c.width)), c.lines);
    }
}

TEST(HelpLabel, PanelHelpTextsKeepEveryWordWholeAndFit) {
    SidebarUI panel(nullptr, "theoretical");
    // The mosaic section starts closed, so it is opened before the labels are collected.
    panel._toggle_mosaic();
    const auto labels = panel.findChildren<HelpLabel*>();
    // Guards the loop below, which would pass without testing anything if no labels were found.
    ASSERT_GE(labels.size(), 5);
    bool sample_whole = false;
    for (const HelpLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        const QStringList lines = label->lines();
        // words() splits at blanks alone, so the source text is first cut at its line breaks. A
        // word broken in two by wrapping would make the lists differ.
        EXPECT_EQ(words(lines), words(label->text().split(QLatin1Char('\n'))));
        const QFontMetricsF metrics(label->font());
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label->text_width()) << line.toStdString();
        // Three lines need at least three line spacings of height, otherwise the last would be cut
        // off.
        EXPECT_GE(label->height(), static_cast<int>(lines.size()) * QFontMetrics(label->font()).lineSpacing());
        for (const QString& line : lines) sample_whole = sample_whole || line.contains("expr3|T|params,");
    }
    // Proves that the long sample token turned up unbroken in at least one line of some label.
    EXPECT_TRUE(sample_whole);
}
