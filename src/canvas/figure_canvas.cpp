/*
 * Turns Qt paint, resize, mouse and key events into drawings of a figure and calls to handlers
 * stored by id in one map. A drawing goes through render_now, directly from draw or through a
 * zero-delay timer from draw_idle, and replaces the shown image once rendering has succeeded. A
 * mouse event is built with its data position, then dispatch calls the matching handlers, the pick
 * handlers on a press, and last the built-in rotation of 3D axes. That order lets a handler grab
 * the mouse before a rotation can start. Handler loops walk a copy of the map, so handlers may
 * connect and disconnect during a call.
 */
#include "canvas/figure_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

#include "figure/three_d/axes3d.h"
#include "figure/figure_error.h"

namespace kovra::fig {

namespace {

int button_number(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return 1;
        case Qt::MiddleButton: return 2;
        case Qt::RightButton: return 3;
        default: return 0;
    }
}

// Builds the key name handlers compare against. Named keys come from the key code, the rest from
// the typed text, and modifiers are then put in front, so Ctrl+Alt+T becomes "alt+ctrl+t".
std::string key_text(const QKeyEvent* e) {
    std::string name;
    switch (e->key()) {
        case Qt::Key_Escape: name = "escape"; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: name = "enter"; break;
        case Qt::Key_Delete: name = "delete"; break;
        case Qt::Key_Backspace: name = "backspace"; break;
        case Qt::Key_Left: name = "left"; break;
        case Qt::Key_Right: name = "right"; break;
        case Qt::Key_Up: name = "up"; break;
        case Qt::Key_Down: name = "down"; break;
        // Modifier keys return at once, before the prefixes are added; otherwise pressing Control
        // could give "ctrl+control".
        case Qt::Key_Shift: return "shift";
        case Qt::Key_Control: return "control";
        case Qt::Key_Alt: return "alt";
        default: {
            // Printable text is preferred because it keeps case and layout. With Ctrl held the
            // text can be a control character, so letters are then rebuilt from the key code, and
            // other keys use Qt's own name in lower case.
            const QString t = e->text();
            if (!t.isEmpty() && t.at(0).isPrint()) name = t.toStdString();
            else if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
                name = std::string(1, static_cast<char>('a' + (e->key() - Qt::Key_A)));
            else name = QKeySequence(e->key()).toString().toLower().toStdString();
        }
    }
    if (e->modifiers() & Qt::ControlModifier) {
        // Shift must not change a Ctrl shortcut: "T" and "t" both end as "ctrl+t". Longer names
        // such as "escape" are left alone.
        if (name.size() == 1) name = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))));
        name = "ctrl+" + name;
    }
    if (e->modifiers() & Qt::AltModifier) name = "alt+" + name;
    return name;
}

}  // namespace

FigureCanvas::FigureCanvas(std::shared_ptr<Figure> figure, QWidget* parent) : QWidget(parent), figure_(std::move(figure)) {
    if (!figure_) throw FigureError("Tela sem figura");
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 80);
    // A single-shot timer with no delay fires once when control is back in the event loop.
    // Starting it again while it waits only restarts it, which is how many draw_idle calls end in
    // one drawing.
    idle_timer_.setSingleShot(true);
    idle_timer_.setInterval(0);
    connect(&idle_timer_, &QTimer::timeout, this, [this] {
        // No caller is waiting for a deferred drawing, and an exception must not escape into Qt's
        // event loop. The message is kept for last_error() instead, and a later success clears it.
        try {
            render_now();
            last_error_.clear();
        } catch (const std::exception& e) {
            last_error_ = QString::fromStdString(e.what());
        }
    });
    resize(static_cast<int>(std::lround(figure_->width_px())), static_cast<int>(std::lround(figure_->height_px())));
}

FigureCanvas::~FigureCanvas() = default;

void FigureCanvas::sync_figure_size() {
    // The figure follows the widget: its size in inches is the widget's size at the figure's dpi.
    const QSize s = size();
    // A widget with no width or height leaves the figure's last size in place. Otherwise pixels
    // are divided by dpi: 800 by 600 pixels at 100 dpi gives 8 by 6 inches.
    if (s.width() > 0 && s.height() > 0)
        figure_->set_size_inches(s.width() / figure_->dpi(), s.height() / figure_->dpi());
}

// Shared by draw and draw_idle. Stopping the timer first lets an immediate drawing also satisfy a
// pending deferred one, so the figure is not rendered twice.
void FigureCanvas::render_now() {
    idle_timer_.stop();
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // BeforeDraw handlers may still change the figure, so they run ahead of render. The count
    // check skips a handler that an earlier one in this loop has disconnected.
    for (const auto& [id, c] : std::map<int, Connection>(connections_))
        if (c.type == EventType::BeforeDraw && c.plain && connections_.count(id)) c.plain();
    QImage next = figure_->render(ratio);  // throws before touching what is shown
    // The ratio tells the painter how large to show the image: 1600 device pixels at ratio 2 cover
    // 800 widget units.
    next.setDevicePixelRatio(ratio);
    image_ = std::move(next);
    update();
    emit drawn();
    for (const auto& [id, c] : std::map<int, Connection>(connections_))
        if (c.type == EventType::Draw && c.plain) c.plain();
}

void FigureCanvas::draw() {
    // Cleared before rendering, so hold_picture has to be called after a failed draw, not before
    // it.
    held_ = false;
    render_now();
}

void FigureCanvas::draw_idle() {
    held_ = false;
    idle_timer_.start();
}

void FigureCanvas::paintEvent(QPaintEvent*) {
    // Only the last completed drawing is ever shown.
    QPainter p(this);
    // WA_OpaquePaintEvent makes this widget responsible for every pixel. After a resize the old
    // image may be smaller than the widget until the next drawing, and this fill covers the rest.
    p.fillRect(rect(), figure_->facecolor());
    if (!image_.isNull()) p.drawImage(QPointF(0, 0), image_);
}

void FigureCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The size is updated even while the picture is held, so the next requested drawing already
    // fits the widget. Resize handlers run after this and see the new figure size.
    sync_figure_size();
    if (!held_) draw_idle();
    for (const auto& [id, c] : std::map<int, Connection>(connections_))
        if (c.type == EventType::Resize && c.plain) c.plain();
}

int FigureCanvas::mpl_connect(EventType type, MouseHandler handler) {
    if (type != EventType::ButtonPress && type != EventType::ButtonRelease && type != EventType::MotionNotify &&
        type != EventType::Scroll)
        throw FigureError("Tipo de evento incompatível com um tratador de mouse");
    // Ids start at 1 and are not reused, which leaves 0 free to mean "none" in calling_ and
    // grabber_. The four connect methods share this counter.
    const int id = next_id_++;
    connections_[id] = Connection{type, std::move(handler), {}, {}, {}};
    return id;
}

int FigureCanvas::mpl_connect_key(EventType type, KeyHandler handler) {
    if (type != EventType::KeyPress && type != EventType::KeyRelease)
        throw FigureError("Tipo de evento incompatível com um tratador de teclado");
    const int id = next_id_++;
    connections_[id] = Connection{type, {}, std::move(handler), {}, {}};
    return id;
}

int FigureCanvas::mpl_connect_pick(PickHandler handler) {
    const int id = next_id_++;
    connections_[id] = Connection{EventType::Pick, {}, {}, std::move(handler), {}};
    return id;
}

int FigureCanvas::mpl_connect_plain(EventType type, PlainHandler handler) {
    if (type != EventType::Draw && type != EventType::BeforeDraw && type != EventType::Resize)
        throw FigureError("Tipo de evento incompatível com um tratador simples");
    const int id = next_id_++;
    connections_[id] = Connection{type, {}, {}, {}, std::move(handler)};
    return id;
}

bool FigureCanvas::mpl_disconnect(int id) {
    // Without this, a grab owned by a removed handler would go on blocking rotation until the next
    // press or release.
    if (grabber_ == id) grabber_ = 0;
    return connections_.erase(id) > 0;
}

void FigureCanvas::grab_mouse(int id) {
    // With no id the grab goes to the handler dispatch or fire_picks is calling now; outside such
    // a call it becomes -1, held by nobody in particular.
    if (id == 0) id = calling_ != 0 ? calling_ : -1;
    grabber_ = id;
    stop_rotation();
}

bool FigureCanvas::release_mouse(int id) {
    // An id of 0 releases any grab, including an anonymous one. Another id must match the holder,
    // so one handler does not end another's grab by mistake.
    if (grabber_ == 0 || (id != 0 && id != grabber_)) return false;
    grabber_ = 0;
    return true;
}

void FigureCanvas::stop_rotation() {
    // The axes are held weakly, so they may already be gone; then there is nothing to end and just
    // the reference is reset.
    if (auto ax = rotating_.lock())
        if (auto* ax3 = dynamic_cast<Axes3D*>(ax.get())) ax3->end_rotation();
    rotating_.reset();
}

void FigureCanvas::rotation_on_press(const MouseEvent& e) {
    stop_rotation();
    if (grabber_ != 0 || e.button != 1 || e.dblclick || !e.inaxes || e.inaxes->kind() != AxesKind::ThreeD) return;
    auto* ax3 = dynamic_cast<Axes3D*>(e.inaxes.get());
    if (!ax3 || !ax3->mouse_rotation()) return;
    ax3->start_rotation(e.pixel());
    // start_rotation need not lead to a rotation, so the axes are remembered only if they report
    // one. Motion events do nothing while rotating_ is empty.
    if (ax3->rotating()) rotating_ = e.inaxes;
}

void FigureCanvas::rotation_on_motion(const MouseEvent& e) {
    auto ax = rotating_.lock();
    if (!ax) return;
    auto* ax3 = dynamic_cast<Axes3D*>(ax.get());
    // A grab taken meanwhile, a released button whose release was lost, or axes removed end it.
    if (!ax3 || grabber_ != 0 || e.button != 1 || !ax->attached() || !ax3->rotating()) {
        stop_rotation();
        return;
    }
    if (ax3->rotate_to(e.pixel())) draw_idle();
}

void FigureCanvas::set_cursor(Qt::CursorShape shape) {
    if (shape == Qt::ArrowCursor) unsetCursor();
    else setCursor(shape);
}

MouseEvent FigureCanvas::make_mouse_event(EventType type, QPointF pixel, int button, bool dblclick) const {
    MouseEvent e;
    e.type = type;
    e.button = button;
    e.dblclick = dblclick;
    e.x = pixel.x();
    e.y = pixel.y();
    e.inaxes = figure_->axes_at(pixel);
    // The data position stays unset outside axes, and also inside them when the pixel has no data
    // equivalent, so handlers must test xdata and ydata as well as inaxes.
    if (e.inaxes)
        if (const auto d = e.inaxes->pixel_to_data(pixel)) {
            e.xdata = d->x();
            e.ydata = d->y();
        }
    return e;
}

void FigureCanvas::dispatch(const MouseEvent& event) {
    // A copy: handlers may connect or disconnect while being called.
    // A grab lasts one press: one left over from a press whose release never came is dropped.
    if (event.type == EventType::ButtonPress) grabber_ = 0;
    const auto snapshot = connections_;
    // The previous id is restored afterwards, also on an exception, so an event dispatched from
    // inside a handler does not lose track of the outer handler.
    const int outer = calling_;
    try {
        for (const auto& [id, c] : snapshot)
            if (c.type == event.type && c.mouse && connections_.count(id)) {
                calling_ = id;
                c.mouse(event);
            }
        calling_ = outer;
        // Picks come after the press handlers but before rotation_on_press, so a pick handler can
        // still grab the mouse and keep 3D axes still.
        if (event.type == EventType::ButtonPress) fire_picks(event);
    } catch (...) {
        calling_ = outer;
        throw;
    }
    switch (event.type) {
        case EventType::ButtonPress: rotation_on_press(event); break;
        case EventType::MotionNotify: rotation_on_motion(event); break;
        case EventType::ButtonRelease:
            if (event.button == 1) stop_rotation();
            // Dropped after the release handlers have run, so they can still see who holds the
            // grab.
            grabber_ = 0;
            break;
        default: break;
    }
}

// Hits are gathered from all axes before a handler is called, so a handler that adds or removes
// artists cannot disturb the search. Within one axes the legend is reported ahead of the other
// artists, with no point indices. Pickers are tolerances in points and are converted at the
// figure's dpi.
void FigureCanvas::fire_picks(const MouseEvent& press) {
    std::vector<PickEvent> picks;
    for (const auto& ax : figure_->axes()) {
        const double dpi = figure_->dpi();
        if (auto leg = ax->get_legend(); leg && leg->picker() && leg->visible() &&
                                         leg->contains(press.pixel(), points_to_pixels(*leg->picker(), dpi)))
            picks.push_back({leg, press, {}});
        for (const auto& a : ax->artists()) {
            if (!a->picker() || !a->visible()) continue;
            const double tol = points_to_pixels(*a->picker(), dpi);
            if (!a->contains(press.pixel(), tol)) continue;
            picks.push_back({a, press, a->hit_indices(press.pixel(), tol)});
        }
    }
    if (picks.empty()) return;
    const auto snapshot = connections_;
    const int outer = calling_;
    for (const auto& pick : picks)
        for (const auto& [id, c] : snapshot)
            if (c.type == EventType::Pick && c.pick && connections_.count(id)) {
                calling_ = id;
                try {
                    c.pick(pick);
                } catch (...) {
                    calling_ = outer;
                    throw;
                }
            }
    calling_ = outer;
}

// Unlike dispatch, this does not set calling_, so a key handler that grabs the mouse should pass
// an id if it wants to own the grab.
void FigureCanvas::dispatch_key(const KeyEvent& event) {
    const auto snapshot = connections_;
    for (const auto& [id, c] : snapshot)
        if (c.type == event.type && c.key && connections_.count(id)) c.key(event);
}

void FigureCanvas::mousePressEvent(QMouseEvent* event) {
    dispatch(make_mouse_event(EventType::ButtonPress, event->position(), button_number(event->button()), false));
}

void FigureCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends press, release, double-click, release: the double-click is the second press.
    dispatch(make_mouse_event(EventType::ButtonPress, event->position(), button_number(event->button()), true));
}

void FigureCanvas::mouseReleaseEvent(QMouseEvent* event) {
    dispatch(make_mouse_event(EventType::ButtonRelease, event->position(), button_number(event->button()), false));
}

void FigureCanvas::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no single button of its own, so the held ones are reduced to one number,
    // left first. rotation_on_motion relies on this: a value other than 1 ends the rotation.
    int held = 0;
    if (event->buttons() & Qt::LeftButton) held = 1;
    else if (event->buttons() & Qt::MiddleButton) held = 2;
    else if (event->buttons() & Qt::RightButton) held = 3;
    auto e = make_mouse_event(EventType::MotionNotify, event->position(), held, false);
    e.modifiers = static_cast<int>(event->modifiers());
    dispatch(e);
}

void FigureCanvas::wheelEvent(QWheelEvent* event) {
    auto e = make_mouse_event(EventType::Scroll, event->position(), 0, false);
    // Qt reports 120 units for a standard wheel notch, so one notch gives 1.0 and a finer device
    // sending 60 gives 0.5.
    e.step = event->angleDelta().y() / 120.0;
    dispatch(e);
}

void FigureCanvas::keyPressEvent(QKeyEvent* event) {
    KeyEvent k;
    k.type = EventType::KeyPress;
    k.key = key_text(event);
    k.qt_key = event->key();
    k.modifiers = static_cast<int>(event->modifiers());
    // Key events carry no pointer position, so it is read from the cursor. The canvas can have
    // focus with the pointer elsewhere, and inaxes is then null.
    const QPointF pos = mapFromGlobal(QCursor::pos());
    const auto m = make_mouse_event(EventType::MotionNotify, pos);
    k.x = m.x;
    k.y = m.y;
    k.inaxes = m.inaxes;
    k.xdata = m.xdata;
    k.ydata = m.ydata;
    dispatch_key(k);
    // Called after the handlers; the base class normally leaves the key unaccepted, so Qt offers
    // it to the parent widget too.
    QWidget::keyPressEvent(event);
}

void FigureCanvas::keyReleaseEvent(QKeyEvent* event) {
    KeyEvent k;
    // A release carries the key and modifiers alone; its position and axes keep their defaults.
    k.type = EventType::KeyRelease;
    k.key = key_text(event);
    k.qt_key = event->key();
    k.modifiers = static_cast<int>(event->modifiers());
    dispatch_key(k);
    QWidget::keyReleaseEvent(event);
}

}  // namespace kovra::fig
