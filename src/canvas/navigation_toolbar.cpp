/*
 * Builds a row of buttons over a canvas and turns clicks, left drags and keys into new axis limits
 * or scales. Pan and zoom are exclusive modes: a press records the limits and axis maps, motion
 * moves the view or the rubber band, and the release stores the result. Stored views form a list
 * with a current position, which home, back and forward apply to the axes. Changes to the view are
 * drawn through the canvas's deferred drawing, and the Draw event brings the log buttons back in
 * line with the figure.
 */
#include "canvas/navigation_toolbar.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRubberBand>
#include <QToolButton>
#include <cmath>

#include "canvas/figure_canvas.h"
#include "figure/scales/ticker.h"

namespace kovra::fig {

NavigationToolbar::NavigationToolbar(FigureCanvas* canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    setFixedHeight(HEIGHT);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    auto add = [&](const QString& text, const QString& tip, auto slot, bool checkable = false) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        b->setFixedHeight(HEIGHT - 4);
        // The slot takes no argument, so the checked flag of clicked is dropped. Checkable buttons
        // flip themselves before the slot runs; the slots then set the state again from mode_ or
        // from the axis scale.
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    add(QStringLiteral("⌂"), QStringLiteral("Vista inicial"), [this] { home(); });
    add(QStringLiteral("←"), QStringLiteral("Vista anterior"), [this] { back(); });
    add(QStringLiteral("→"), QStringLiteral("Próxima vista"), [this] { forward(); });
    pan_button_ = add(QStringLiteral("✥"), QStringLiteral("Mover (arrastar com o botão esquerdo)"), [this] { pan(); }, true);
    zoom_button_ = add(QStringLiteral("⬚"), QStringLiteral("Ampliar retângulo"), [this] { zoom(); }, true);
    log_y_button_ = add(QStringLiteral("log y"), QStringLiteral("Eixo y logarítmico (tecla l)"), [this] { toggle_log_y(); }, true);
    log_x_button_ = add(QStringLiteral("log x"), QStringLiteral("Eixo x logarítmico (tecla k)"), [this] { toggle_log_x(); }, true);
    add(QStringLiteral("⚙"), QStringLiteral("Configurar subgráficos"), [this] { configure_subplots(); });
    add(QStringLiteral("💾"), QStringLiteral("Salvar figura"), [this] { save_figure(); });
    row->addStretch(1);
    coords_ = new QLabel(this);
    coords_->setMinimumWidth(220);
    coords_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(coords_);

    if (canvas_) {
        // The ids are kept because these handlers capture this: the destructor must disconnect
        // them, or the canvas would call into a destroyed toolbar.
        connection_ids_.push_back(canvas_->mpl_connect(EventType::ButtonPress, [this](const MouseEvent& e) { on_press(e); }));
        connection_ids_.push_back(canvas_->mpl_connect(EventType::MotionNotify, [this](const MouseEvent& e) { on_motion(e); }));
        connection_ids_.push_back(canvas_->mpl_connect(EventType::ButtonRelease, [this](const MouseEvent& e) { on_release(e); }));
        connection_ids_.push_back(canvas_->mpl_connect_key(EventType::KeyPress, [this](const KeyEvent& e) { on_key(e); }));
        // Scales can also be changed by code outside the toolbar; checking after each drawing
        // keeps the buttons true to what is shown.
        connection_ids_.push_back(canvas_->mpl_connect_plain(EventType::Draw, [this] { refresh_log_buttons(); }));
        rubber_band_ = new QRubberBand(QRubberBand::Rectangle, canvas_);
    }
    refresh_log_buttons();
}

NavigationToolbar::~NavigationToolbar() {
    if (canvas_)
        for (int id : connection_ids_) canvas_->mpl_disconnect(id);
}

// Saves limits in three parallel lists, where one index stands for the same axes in each.
// Colorbars are left out, so moving through the history does not touch their limits.
AxesView NavigationToolbar::current_view() const {
    AxesView v;
    if (!canvas_) return v;
    for (const auto& ax : canvas_->figure().axes()) {
        if (ax->kind() == AxesKind::Colorbar) continue;
        v.axes.push_back(ax);
        v.x.push_back(ax->get_xlim());
        v.y.push_back(ax->get_ylim());
    }
    return v;
}

void NavigationToolbar::apply_view(const AxesView& v) {
    for (std::size_t i = 0; i < v.axes.size(); ++i)
        if (auto ax = v.axes[i].lock(); ax && ax->attached()) {
            ax->set_xlim(v.x[i].lo, v.x[i].hi);
            ax->set_ylim(v.y[i].lo, v.y[i].hi);
        }
    if (canvas_) canvas_->draw_idle();
}

void NavigationToolbar::push_current() {
    // A new view after going back discards the views ahead of it. With four views and position 1,
    // the list is cut to two, the new view is added as the third and position becomes 2.
    if (position_ + 1 < static_cast<int>(views_.size())) views_.resize(position_ + 1);
    views_.push_back(current_view());
    position_ = static_cast<int>(views_.size()) - 1;
}

void NavigationToolbar::reset_views() {
    views_.clear();
    // With position -1 and no views, home, back and forward all return at once. The next drag on
    // Cartesian axes then stores a new home view.
    position_ = -1;
    coords_->clear();  // the coordinates belonged to the figure that is gone
}

// Home is added as a new entry instead of moving the position to 0, so Back returns to the view
// shown before. From the last of three views, Home stores a fourth and Back goes to the third.
void NavigationToolbar::home() {
    if (views_.empty()) return;
    apply_view(views_.front());
    push_current();
}

void NavigationToolbar::back() {
    // Covers both the oldest view (0) and an empty history (-1).
    if (position_ <= 0) return;
    --position_;
    apply_view(views_[position_]);
}

void NavigationToolbar::forward() {
    if (position_ + 1 >= static_cast<int>(views_.size())) return;
    ++position_;
    apply_view(views_[position_]);
}

void NavigationToolbar::pan() {
    // Choosing the active mode again turns it off. Switching straight from the other mode works
    // too, since its button is cleared below.
    mode_ = mode_ == Mode::Pan ? Mode::None : Mode::Pan;
    pan_button_->setChecked(mode_ == Mode::Pan);
    zoom_button_->setChecked(false);
    if (canvas_) canvas_->set_cursor(mode_ == Mode::Pan ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void NavigationToolbar::zoom() {
    mode_ = mode_ == Mode::Zoom ? Mode::None : Mode::Zoom;
    zoom_button_->setChecked(mode_ == Mode::Zoom);
    pan_button_->setChecked(false);
    if (canvas_) canvas_->set_cursor(mode_ == Mode::Zoom ? Qt::CrossCursor : Qt::ArrowCursor);
}

// The toolbar buttons act on the first axes that is not a colorbar, while the keys act on axes
// under the pointer.
std::shared_ptr<Axes> NavigationToolbar::log_target() const {
    if (!canvas_) return nullptr;
    for (const auto& ax : canvas_->figure().axes())
        if (ax->kind() != AxesKind::Colorbar) return ax;
    return nullptr;
}

// Switches one axis between log and linear; a scale that is not log becomes log. Returns false and
// changes nothing for axes that are not Cartesian.
bool NavigationToolbar::toggle_scale(Axes& ax, bool x_axis) {
    if (ax.kind() != AxesKind::Cartesian) return false;
    const Scale now = x_axis ? ax.xscale() : ax.yscale();
    const Scale next = now == Scale::Log ? Scale::Linear : Scale::Log;
    if (x_axis) ax.set_xscale(next);
    else ax.set_yscale(next);
    // Done at once because the drawing, which also refreshes the buttons, comes later.
    refresh_log_buttons();
    if (canvas_) canvas_->draw_idle();
    return true;
}

void NavigationToolbar::toggle_log_y() {
    if (const auto ax = log_target()) toggle_scale(*ax, false);
}

void NavigationToolbar::toggle_log_x() {
    if (const auto ax = log_target()) toggle_scale(*ax, true);
}

void NavigationToolbar::refresh_log_buttons() {
    const auto ax = log_target();
    // False also when there are no axes, which disables both buttons and keeps the scale checks
    // below from using a null pointer.
    const bool plain = ax && ax->kind() == AxesKind::Cartesian;
    log_y_button_->setEnabled(plain);
    log_x_button_->setEnabled(plain);
    log_y_button_->setChecked(plain && ax->yscale() == Scale::Log);
    log_x_button_->setChecked(plain && ax->xscale() == Scale::Log);
}

void NavigationToolbar::on_key(const KeyEvent& e) {
    if (!canvas_ || (e.key != "l" && e.key != "k")) return;
    // Under twins and overlays the first axes drawn at the pointer, the one holding the data.
    for (const auto& ax : canvas_->figure().axes()) {
        // Uses the pointer position carried by the key event and stops at the first match, so at
        // most one axes changes per key press.
        if (ax->kind() == AxesKind::Colorbar || !ax->contains_pixel(QPointF(e.x, e.y))) continue;
        toggle_scale(*ax, e.key == "k");  // polar and 3D axes ignore it
        return;
    }
}

void NavigationToolbar::on_press(const MouseEvent& e) {
    if (mode_ == Mode::None || e.button != 1 || !e.inaxes) return;
    // Pan and zoom own the left button: no rotation of 3D axes meanwhile.
    if (canvas_) canvas_->grab_mouse();
    if (e.inaxes->kind() != AxesKind::Cartesian) return;
    // Must come before the drag changes any limits, otherwise Home would return to an already
    // moved view.
    if (views_.empty()) push_current();  // the first view is home
    drag_axes_ = e.inaxes;
    drag_start_ = e.pixel();
    drag_x0_ = e.inaxes->get_xlim();
    drag_y0_ = e.inaxes->get_ylim();
    // The axis maps are copied at the press because panning changes the limits. Measuring each
    // move against the starting maps keeps the data under the pointer and lets no rounding build
    // up.
    drag_mx_ = e.inaxes->xmap();
    drag_my_ = e.inaxes->ymap();
    dragging_ = true;
    if (mode_ == Mode::Zoom && rubber_band_) {
        rubber_band_->setGeometry(QRect(drag_start_.toPoint(), QSize()));
        rubber_band_->show();
    }
}

void NavigationToolbar::on_motion(const MouseEvent& e) {
    if (e.inaxes && e.xdata && e.ydata) {
        // Data per pixel at the pointer (log axes resolve finer toward their low end).
        double rx = 0.0, ry = 0.0;
        if (e.inaxes->kind() == AxesKind::Cartesian) {
            const AxisMap mx = e.inaxes->xmap(), my = e.inaxes->ymap();
            // The distance in data between half a pixel either side of the pointer sets how finely
            // the number is written. On a log axis from 1 to 100 over 200 pixels, one pixel is
            // about 0.023 near 1 but about 2.3 near 100.
            rx = std::abs(mx.to_data(e.x + 0.5) - mx.to_data(e.x - 0.5));
            ry = std::abs(my.to_data(e.y + 0.5) - my.to_data(e.y - 0.5));
        } else {
            const QRectF box = e.inaxes->bbox();
            const Range xl = e.inaxes->get_xlim(), yl = e.inaxes->get_ylim();
            // Other kinds of axes use an average over the whole box: a span of 10 over 500 pixels
            // gives 0.02. An empty box gives 0 instead of a division by zero.
            rx = box.width() > 0 ? std::abs(xl.span()) / box.width() : 0.0;
            ry = box.height() > 0 ? std::abs(yl.span()) / box.height() : 0.0;
        }
        coords_->setText(QStringLiteral("x=%1  y=%2")
                             .arg(QString::fromStdString(format_coordinate(*e.xdata, rx)),
                                  QString::fromStdString(format_coordinate(*e.ydata, ry))));
    } else {
        coords_->clear();
    }
    if (!dragging_) return;
    auto ax = drag_axes_.lock();
    // The axes may be removed by other code in the middle of a drag; the drag is then dropped.
    if (!ax || !ax->attached()) { dragging_ = false; return; }
    if (mode_ == Mode::Pan) {
        // The view follows the pointer in the axes' own spacing (log axes move by decades).
        const double dx = e.x - drag_start_.x(), dy = e.y - drag_start_.y();
        // Both ends of the axis are shifted against the drag and converted back to data. If 0 to
        // 10 spans pixels 100 to 600, dragging 50 to the right reads pixels 50 and 550, giving -1
        // to 9, so the data moves right with the pointer.
        const Range x{drag_mx_.to_data(drag_mx_.px_lo - dx), drag_mx_.to_data(drag_mx_.px_hi - dx)};
        const Range y{drag_my_.to_data(drag_my_.px_lo - dy), drag_my_.to_data(drag_my_.px_hi - dy)};
        // A very long drag on a log axis can overflow to infinity or shrink to 0, and a log axis
        // needs limits above 0. Such a move is skipped, the last good view stays, and the drag
        // goes on.
        const bool usable = std::isfinite(x.lo) && std::isfinite(x.hi) && std::isfinite(y.lo) && std::isfinite(y.hi) &&
                            (drag_mx_.scale == Scale::Linear || (x.lo > 0.0 && x.hi > 0.0)) &&
                            (drag_my_.scale == Scale::Linear || (y.lo > 0.0 && y.hi > 0.0));
        if (!usable) return;  // beyond what doubles hold
        ax->set_xlim(x.lo, x.hi);
        ax->set_ylim(y.lo, y.hi);
        canvas_->draw_idle();
    } else if (mode_ == Mode::Zoom && rubber_band_) {
        // The pointer may go up or left of the start; normalized swaps the corners so width and
        // height are not negative.
        rubber_band_->setGeometry(QRectF(drag_start_, e.pixel()).normalized().toRect());
    }
}

void NavigationToolbar::on_release(const MouseEvent& e) {
    if (!dragging_ || e.button != 1) return;
    // Cleared before the returns below, so even a release that changes nothing ends the drag.
    dragging_ = false;
    auto ax = drag_axes_.lock();
    if (rubber_band_) rubber_band_->hide();
    if (!ax || !ax->attached()) return;
    if (mode_ == Mode::Zoom) {
        // Clipped to the axes box, so a rectangle dragged past the edge zooms to the edge and not
        // beyond the current limits.
        const QRectF r = QRectF(drag_start_, e.pixel()).normalized().intersected(ax->bbox());
        if (r.width() < 5 || r.height() < 5) return;  // a click, not a rectangle
        const auto a = ax->pixel_to_data(r.topLeft()), b = ax->pixel_to_data(r.bottomRight());
        if (!a || !b) return;
        // Keep the axis direction (inverted axes stay inverted).
        const bool xinv = drag_x0_.lo > drag_x0_.hi, yinv = drag_y0_.lo > drag_y0_.hi;
        // Pixel y grows downward and axes may be inverted, so which corner holds the smaller value
        // is not known in advance; the values are sorted first.
        const double x0 = std::min(a->x(), b->x()), x1 = std::max(a->x(), b->x());
        const double y0 = std::min(a->y(), b->y()), y1 = std::max(a->y(), b->y());
        // For an axis running from 10 to 0, a rectangle over 2 to 4 sets the limits to 4 and 2.
        ax->set_xlim(xinv ? x1 : x0, xinv ? x0 : x1);
        ax->set_ylim(yinv ? y1 : y0, yinv ? y0 : y1);
        canvas_->draw_idle();
    }
    // Pan has already set its limits during motion, so its release just records them. Zoom gets
    // here after a usable rectangle, so a plain click in zoom mode adds no view.
    push_current();
}

void NavigationToolbar::configure_subplots() {
    if (!canvas_) return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Configurar subgráficos"));
    auto* form = new QFormLayout(&dialog);
    Figure& fig = canvas_->figure();
    const SubplotParams p0 = fig.subplot_params();
    // A pointer to member lets one loop build all the spin boxes, each tied to the parameter it
    // edits.
    struct Field { const char* name; double SubplotParams::*member; double lo, hi; };
    const Field fields[] = {{"Esquerda", &SubplotParams::left, 0.0, 1.0},   {"Inferior", &SubplotParams::bottom, 0.0, 1.0},
                            {"Direita", &SubplotParams::right, 0.0, 1.0},   {"Superior", &SubplotParams::top, 0.0, 1.0},
                            {"Espaço horizontal", &SubplotParams::wspace, 0.0, 2.0},
                            {"Espaço vertical", &SubplotParams::hspace, 0.0, 2.0}};
    for (const auto& f : fields) {
        auto* spin = new QDoubleSpinBox(&dialog);
        spin->setRange(f.lo, f.hi);
        spin->setSingleStep(0.01);
        spin->setDecimals(3);
        // Set before the signal is connected, so filling in the starting values does not adjust
        // the figure.
        spin->setValue(p0.*(f.member));
        const auto member = f.member;
        connect(spin, &QDoubleSpinBox::valueChanged, &dialog, [this, member](double v) {
            // Read afresh on each change, since the other boxes may have changed the figure after
            // the dialog opened; starting from p0 would undo their edits.
            SubplotParams p = canvas_->figure().subplot_params();
            p.*member = v;
            // Applied live, but only while the plot area keeps a positive size: with right at 0.9,
            // a left of 0.9 is not passed to the figure, which keeps its last layout.
            if (p.left < p.right && p.bottom < p.top) {
                canvas_->figure().subplots_adjust(p);
                canvas_->draw_idle();
            }
        });
        form->addRow(QString::fromUtf8(f.name), spin);
    }
    dialog.exec();
}

void NavigationToolbar::save_figure() {
    if (!canvas_) return;
    QString path;
    // When set, this callback replaces the file dialog, as report_error below replaces the message
    // box, so saving can run without either window. An empty path from either source means
    // cancelled.
    if (choose_save_path) {
        path = choose_save_path();
    } else {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar figura"), QStringLiteral("figura.png"),
                                            QStringLiteral("PNG (*.png);;PDF (*.pdf);;SVG (*.svg)"));
    }
    if (path.isEmpty()) return;
    // A failed save is reported here and goes no further, because this runs from a button click
    // and Qt's event loop is no place for an exception.
    try {
        canvas_->figure().savefig(path);
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        if (report_error) report_error(message);
        else QMessageBox::warning(this, QStringLiteral("Salvar figura"), message);
    }
}

// Empty when the last pointer move had no data position, and after reset_views.
QString NavigationToolbar::readout() const { return coords_->text(); }

}  // namespace kovra::fig
