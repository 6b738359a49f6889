/*
 * Maps a range of doubles onto the integer positions of a QSlider and shows the value held. The
 * position is the only state: value() computes the number from it, so a value set from outside
 * snaps to the nearest step. User moves and set_value() both end in the slider's valueChanged,
 * which refreshes the label and emits value_changed.
 */
#include "ui/panel/widgets/slider_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/numerics/text_format.h"
#include "ui/panel/widgets/wheel_guard.h"
#include "ui/style/theme.h"

namespace kovra {

// A step count below 1 becomes 1, so the divisions and multiplications by steps_ stay meaningful.
// If the initial value is NaN, the slider stays at its lower end and the label keeps its "--".
SliderRow::SliderRow(const QString& caption, double from, double to, int steps, double initial,
                     const QString& unit, SliderFormat format, QWidget* parent)
    : QWidget(parent), from_(from), to_(to), steps_(std::max(1, steps)), unit_(unit), format_(std::move(format)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 2, 8, 2);
    column->setSpacing(2);

    auto* line = new QHBoxLayout;
    caption_ = new QLabel(caption, this);
    caption_->setFont(ui_font(11));
    value_label_ = new QLabel(QStringLiteral("--"), this);
    value_label_->setFont(ui_font(11, true));
    value_label_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(_ACCENT)));
    value_label_->setFixedWidth(62);
    value_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(caption_, 1);
    line->addWidget(value_label_);
    column->addLayout(line);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, steps_);
    slider_->setSingleStep(1);
    slider_->setPageStep(std::max(1, steps_ / 10));
    slider_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: palette(mid); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: %1; width: 14px; height: 14px; margin: -5px 0;"
        " border-radius: 7px; }"
        "QSlider::handle:horizontal:hover { background: #2471a3; }")
                               .arg(QLatin1String(_ACCENT)));
    column->addWidget(slider_);
    guard_wheel(slider_);

    connect(slider_, &QSlider::valueChanged, this, [this](int) {
        refresh_label();
        emit value_changed(value());
    });
    set_value(initial);
}

// With from 0, to 10 and 4 steps, position 3 gives 0 + 10 * 3 / 4 = 7.5.
double SliderRow::value_at(int position) const {
    if (position >= steps_) return to_;  // exact at the upper end, no rounding drift
    return from_ + (to_ - from_) * position / steps_;
}

// Equal ends would divide by zero, so they map to position 0. Clamping comes before the cast,
// which keeps far-off values within int. With from 0, to 10 and 4 steps, 6 gives 2.4, hence
// position 2, which reads back as 5.
int SliderRow::nearest_position(double v) const {
    if (to_ == from_) return 0;
    const double t = (v - from_) / (to_ - from_) * steps_;
    return static_cast<int>(std::clamp(std::round(t), 0.0, static_cast<double>(steps_)));
}

double SliderRow::value() const { return value_at(slider_->value()); }

void SliderRow::set_value(double v) {
    if (std::isnan(v)) return;
    slider_->setValue(nearest_position(v));
    // QSlider emits valueChanged only when the position really changes, so the label is refreshed
    // here for the other case too.
    refresh_label();
}

void SliderRow::refresh_label() {
    const double v = value();
    value_label_->setText(format_ ? QString::fromStdString(format_(v))
                                  : QString::fromStdString(fmt_f(v, 1)) + unit_);
}

}  // namespace kovra
