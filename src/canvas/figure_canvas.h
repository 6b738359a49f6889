#pragma once
// The widget showing a figure: paints the last completed drawing, redraws on resize at the device
// pixel ratio, and delivers mouse, key and pick events to handlers connected by id.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "canvas/canvas_events.h"
#include "figure/figure.h"

namespace kovra::fig {

class FigureCanvas : public QWidget {
    Q_OBJECT
public:
    using MouseHandler = std::function<void(const MouseEvent&)>;
    using KeyHandler = std::function<void(const KeyEvent&)>;
    using PickHandler = std::function<void(const PickEvent&)>;
    using PlainHandler = std::function<void()>;

    explicit FigureCanvas(std::shared_ptr<Figure> figure, QWidget* parent = nullptr);
    ~FigureCanvas() override;

    Figure& figure() { return *figure_; }
    const std::shared_ptr<Figure>& figure_ptr() const { return figure_; }

    // Renders now and shows the result; a failed drawing keeps the previous picture and rethrows.
    void draw();
    // Renders at the next turn of the event loop (several requests make one drawing).
    void draw_idle();
    bool draw_pending() const { return idle_timer_.isActive(); }
    // After a failed drawing: resizes keep showing the last completed picture instead of
    // rendering the half-drawn figure, until the next draw() or draw_idle().
    void hold_picture() { held_ = true; }
    bool picture_held() const { return held_; }
    // The last completed drawing (device pixels).
    const QImage& last_image() const { return image_; }
    // Message of the last failed deferred drawing, empty when it succeeded.
    const QString& last_error() const { return last_error_; }

    // Handlers by id: ButtonPress, ButtonRelease, MotionNotify, Scroll take mouse handlers.
    int mpl_connect(EventType type, MouseHandler handler);
    int mpl_connect_key(EventType type, KeyHandler handler);
    int mpl_connect_pick(PickHandler handler);
    // Draw (after each completed drawing), BeforeDraw (just before one) and Resize.
    int mpl_connect_plain(EventType type, PlainHandler handler);
    // False when the id is unknown.
    bool mpl_disconnect(int id);

    // A handler that takes over the current press (dragging a text, an arrow or a curve, a pan or zoom
    // of the toolbar, drawing an arrow) grabs the mouse: the canvas's own gestures, such as rotating 3D
    // axes with the left button, then leave that press alone. Called with no id from inside a handler,
    // the grab belongs to the handler being called (pick handlers included). A grab lasts one press: it
    // ends at the button release, at release_mouse, or when the grabbing handler is disconnected.
    void grab_mouse(int id = 0);
    // False when `id` (0: whoever holds it) does not hold the grab.
    bool release_mouse(int id = 0);
    // Id of the handler holding the grab, -1 for an anonymous grab, 0 when nobody holds it.
    int mouse_grabber() const { return grabber_; }
    bool mouse_grabbed() const { return grabber_ != 0; }
    // 3D axes being rotated by a left-button drag (null when none).
    std::shared_ptr<Axes> rotating_axes() const { return rotating_.lock(); }

    // Cursor shape over the canvas (Qt::ArrowCursor restores the default).
    void set_cursor(Qt::CursorShape shape);

    // Builds the event a handler would get for a pointer at `pixel` (also for tests).
    MouseEvent make_mouse_event(EventType type, QPointF pixel, int button = 0, bool dblclick = false) const;
    // Delivers a mouse event as if it came from Qt: handlers, then pick events on a press.
    void dispatch(const MouseEvent& event);
    void dispatch_key(const KeyEvent& event);

signals:
    void drawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void render_now();
    void fire_picks(const MouseEvent& press);
    // The left-button drag on 3D axes: started after the press handlers, unless one grabbed the mouse.
    void rotation_on_press(const MouseEvent& e);
    void rotation_on_motion(const MouseEvent& e);
    void stop_rotation();
    void sync_figure_size();

    std::shared_ptr<Figure> figure_;
    QImage image_;
    QTimer idle_timer_;
    QString last_error_;
    bool held_ = false;
    int next_id_ = 1;
    struct Connection {
        EventType type;
        MouseHandler mouse;
        KeyHandler key;
        PickHandler pick;
        PlainHandler plain;
    };
    std::map<int, Connection> connections_;
    int calling_ = 0;   // id of the handler being called (0: none)
    int grabber_ = 0;
    std::weak_ptr<Axes> rotating_;
};

}  // namespace kovra::fig
