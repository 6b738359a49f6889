#pragma once
// A caption, a value label and a slider with a fixed number of equal steps.
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QSlider;

namespace kovra {

// Turns the held value into the value label's text.
using SliderFormat = std::function<std::string(double)>;

class SliderRow : public QWidget {
    Q_OBJECT
public:
    // The slider offers steps + 1 evenly spaced positions from `from` to `to`. Without a format,
    // the label shows the value with one decimal followed by the unit.
    SliderRow(const QString& caption, double from, double to, int steps, double initial,
              const QString& unit = {}, SliderFormat format = {}, QWidget* parent = nullptr);

    // The value held at the current position.
    double value() const;
    // Holds `v` at the nearest position (an end when beyond it); NaN leaves the slider alone.
    // The label is refreshed even when the position does not change.
    void set_value(double v);

    double from() const { return from_; }
    double to() const { return to_; }
    int steps() const { return steps_; }
    QSlider* slider() const { return slider_; }
    QLabel* value_label() const { return value_label_; }
    QLabel* caption_label() const { return caption_; }

signals:
    void value_changed(double value);

private:
    double value_at(int position) const;
    int nearest_position(double v) const;
    void refresh_label();

    double from_, to_;
    int steps_;
    QString unit_;
    SliderFormat format_;
    QLabel* caption_ = nullptr;
    QLabel* value_label_ = nullptr;
    QSlider* slider_ = nullptr;
};

}  // namespace kovra
