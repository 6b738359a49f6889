#pragma once
// The navigation toolbar under a canvas: home, back, forward, pan, zoom to rectangle, logarithmic
// y and x axes, subplot configuration, save (PNG, PDF, SVG) and a live readout of the pointer's
// data coordinates.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "figure/transforms.h"

class QLabel;
class QRubberBand;
class QToolButton;

namespace kovra::fig {

class Axes;
class FigureCanvas;
struct MouseEvent;
struct KeyEvent;

// The limits of every axes of the figure at one moment (a value of the view stack).
struct AxesView {
    std::vector<std::weak_ptr<Axes>> axes;
    std::vector<Range> x, y;
};

class NavigationToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 30;
    enum class Mode { None, Pan, Zoom };

    explicit NavigationToolbar(FigureCanvas* canvas, QWidget* parent = nullptr);
    ~NavigationToolbar() override;

    Mode mode() const { return mode_; }
    void home();
    void back();
    void forward();
    void pan();       // toggles pan mode
    void zoom();      // toggles zoom-to-rectangle mode
    // Toggle a log y / x axis on the figure's first axes (keys l and k: on the axes under the
    // pointer). Plain axes only; like a zoom, the scale is view state that a new drawing resets.
    void toggle_log_y();
    void toggle_log_x();
    // The axes the log buttons act on: the figure's first one that is not a colour bar (null: none).
    std::shared_ptr<Axes> log_target() const;
    void configure_subplots();
    void save_figure();
    // Forgets the view stack and the coordinate readout (the figure was redrawn from scratch).
    void reset_views();
    // Pushes the current view (before a pan or zoom changes it).
    void push_current();
    // Text of the coordinate readout.
    QString readout() const;
    // Chooses the file for save_figure (tests replace it); returns an empty string to cancel.
    std::function<QString()> choose_save_path;
    // Shows a failure of save_figure (tests replace it); default: a warning box.
    std::function<void(const QString&)> report_error;

private:
    void on_press(const MouseEvent& e);
    void on_motion(const MouseEvent& e);
    void on_release(const MouseEvent& e);
    void on_key(const KeyEvent& e);
    // Flips one axis of `ax` between linear and log and redraws; false for polar and 3D axes.
    bool toggle_scale(Axes& ax, bool x_axis);
    // Check marks and availability of the log buttons for the current figure.
    void refresh_log_buttons();
    AxesView current_view() const;
    void apply_view(const AxesView& v);

    FigureCanvas* canvas_;
    Mode mode_ = Mode::None;
    std::vector<AxesView> views_;
    int position_ = -1;
    QToolButton* pan_button_ = nullptr;
    QToolButton* zoom_button_ = nullptr;
    QToolButton* log_y_button_ = nullptr;
    QToolButton* log_x_button_ = nullptr;
    QLabel* coords_ = nullptr;
    std::vector<int> connection_ids_;
    // Drag state of pan/zoom.
    std::weak_ptr<Axes> drag_axes_;
    QPointF drag_start_;
    Range drag_x0_, drag_y0_;
    AxisMap drag_mx_, drag_my_;
    bool dragging_ = false;
    QRubberBand* rubber_band_ = nullptr;
};

}  // namespace kovra::fig
