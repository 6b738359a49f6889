/*
 * Builds two decorations for a vertical layout, a captioned header frame and a thin line, and
 * appends each with its own spacing. Both wrap their frame in a nested QHBoxLayout, whose margins
 * inset it from the sides without touching the margins of the layout passed in.
 */
#include "ui/panel/widgets/section_header.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/style/theme.h"

namespace kovra {

QFrame* make_section_header(QVBoxLayout* parent, const QString& text, const QString& color,
                            const QString& icon) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("sectionHeader"));
    // The object name in the selector confines background and radius to this frame; a bare
    // declaration would pass on to the label inside it.
    frame->setStyleSheet(QStringLiteral("QFrame#sectionHeader { background-color: %1; border-radius: 6px; }")
                             .arg(QLatin1String(_DARK_BG)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 5, 10, 5);
    auto* label = new QLabel(emoji_caption(icon, text), frame);
    label->setTextFormat(Qt::RichText);
    label->setObjectName(QStringLiteral("sectionHeaderText"));
    label->setFont(ui_font(12, true));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    row->addWidget(label, 1, Qt::AlignLeft | Qt::AlignVCenter);

    parent->addSpacing(12);
    auto* margins = new QHBoxLayout;
    margins->setContentsMargins(6, 0, 6, 0);
    margins->addWidget(frame);
    parent->addLayout(margins);
    parent->addSpacing(4);
    return frame;
}

QFrame* make_separator(QVBoxLayout* parent) {
    // Created without a parent: ownership goes to the widget that manages the layout once the line
    // is part of it.
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("separatorLine"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("QFrame#separatorLine { background-color: %1; border: none; }")
                            .arg(QLatin1String(_GRAY_SEP)));
    // The 6 px before and after come on top of the layout's own spacing.
    parent->addSpacing(6);
    auto* margins = new QHBoxLayout;
    margins->setContentsMargins(8, 0, 8, 0);
    margins->addWidget(line);
    parent->addLayout(margins);
    parent->addSpacing(6);
    return line;
}

}  // namespace kovra
