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
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    add(QStringLiteral("⌂"), QStringLiteral("Vista inicial"), [this] { home(); });
    add(QStringLiteral("←"), QStringLiteral("Vista anterior"), [this] { back(); });
    add(QStringLiteral("→"), QStringLiteral("Próxima vista"), [this] { forward(); });
    pan_button_ = add(QStringLiteral("✥"), QStringLiteral("Mover (arrastar com o botão esquerdo)"), [this] { pan(); }, true);
    zoom_button_ = add(QStringLiteral("⬚"), QStringLiteral("Ampliar retângulo"), [this] { zoom(); }, true);
    add(QStringLiteral("⚙"), QStringLiteral("Configurar subgráficos"), [this] { configure_subplots(); });
    add(QStringLiteral("💾"), QStringLiteral("Salvar figura"), [this] { save_figure(); });
    row->addStretch(1);
    coords_ = new QLabel(this);
    coords_->setMinimumWidth(220);
    coords_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(coords_);

    if (canvas_) {
        connection_ids_.push_back(canvas_->mpl_connect(EventType::ButtonPress, [this](const MouseEvent& e) { on_press(e); }));
        connection_ids_.push_back(canvas_->mpl_connect(EventType::MotionNotify, [this](const MouseEvent& e) { on_motion(e); }));
        connection_ids_.push_back(canvas_->mpl_connect(EventType::ButtonRelease, [this](const MouseEvent& e) { on_release(e); }));
        rubber_band_ = new QRubberBand(QRubberBand::Rectangle, canvas_);
    }
}

NavigationToolbar::~NavigationToolbar() {
    if (canvas_)
        for (int id : connection_ids_) canvas_->mpl_disconnect(id);
}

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
    if (position_ + 1 < static_cast<int>(views_.size())) views_.resize(position_ + 1);
    views_.push_back(current_view());
    position_ = static_cast<int>(views_.size()) - 1;
}

void NavigationToolbar::reset_views() {
    views_.clear();
    position_ = -1;
    coords_->clear();  // the coordinates belonged to the figure that is gone
}

void NavigationToolbar::home() {
    if (views_.empty()) return;
    apply_view(views_.front());
    push_current();
}

void NavigationToolbar::back() {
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

void NavigationToolbar::on_press(const MouseEvent& e) {
    if (mode_ == Mode::None || e.button != 1 || !e.inaxes) return;
    // Pan and zoom own the left button: no rotation of 3D axes meanwhile.
    if (canvas_) canvas_->grab_mouse();
    if (e.inaxes->kind() != AxesKind::Cartesian) return;
    if (views_.empty()) push_current();  // the first view is home
    drag_axes_ = e.inaxes;
    drag_start_ = e.pixel();
    drag_x0_ = e.inaxes->get_xlim();
    drag_y0_ = e.inaxes->get_ylim();
    dragging_ = true;
    if (mode_ == Mode::Zoom && rubber_band_) {
        rubber_band_->setGeometry(QRect(drag_start_.toPoint(), QSize()));
        rubber_band_->show();
    }
}

void NavigationToolbar::on_motion(const MouseEvent& e) {
    if (e.inaxes && e.xdata && e.ydata) {
        const QRectF box = e.inaxes->bbox();
        const Range xl = e.inaxes->get_xlim(), yl = e.inaxes->get_ylim();
        const double rx = box.width() > 0 ? std::abs(xl.span()) / box.width() : 0.0;
        const double ry = box.height() > 0 ? std::abs(yl.span()) / box.height() : 0.0;
        coords_->setText(QStringLiteral("x=%1  y=%2")
                             .arg(QString::fromStdString(format_coordinate(*e.xdata, rx)),
                                  QString::fromStdString(format_coordinate(*e.ydata, ry))));
    } else {
        coords_->clear();
    }
    if (!dragging_) return;
    auto ax = drag_axes_.lock();
    if (!ax || !ax->attached()) { dragging_ = false; return; }
    if (mode_ == Mode::Pan) {
        const QRectF box = ax->bbox();
        const double dx = (e.x - drag_start_.x()) * drag_x0_.span() / box.width();
        const double dy = (e.y - drag_start_.y()) * drag_y0_.span() / box.height();
        ax->set_xlim(drag_x0_.lo - dx, drag_x0_.hi - dx);
        ax->set_ylim(drag_y0_.lo + dy, drag_y0_.hi + dy);
        canvas_->draw_idle();
    } else if (mode_ == Mode::Zoom && rubber_band_) {
        rubber_band_->setGeometry(QRectF(drag_start_, e.pixel()).normalized().toRect());
    }
}

void NavigationToolbar::on_release(const MouseEvent& e) {
    if (!dragging_ || e.button != 1) return;
    dragging_ = false;
    auto ax = drag_axes_.lock();
    if (rubber_band_) rubber_band_->hide();
    if (!ax || !ax->attached()) return;
    if (mode_ == Mode::Zoom) {
        const QRectF r = QRectF(drag_start_, e.pixel()).normalized().intersected(ax->bbox());
        if (r.width() < 5 || r.height() < 5) return;  // a click, not a rectangle
        const auto a = ax->pixel_to_data(r.topLeft()), b = ax->pixel_to_data(r.bottomRight());
        if (!a || !b) return;
        // Keep the axis direction (inverted axes stay inverted).
        const bool xinv = drag_x0_.lo > drag_x0_.hi, yinv = drag_y0_.lo > drag_y0_.hi;
        const double x0 = std::min(a->x(), b->x()), x1 = std::max(a->x(), b->x());
        const double y0 = std::min(a->y(), b->y()), y1 = std::max(a->y(), b->y());
        ax->set_xlim(xinv ? x1 : x0, xinv ? x0 : x1);
        ax->set_ylim(yinv ? y1 : y0, yinv ? y0 : y1);
        canvas_->draw_idle();
    }
    push_current();
}

void NavigationToolbar::configure_subplots() {
    if (!canvas_) return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Configurar subgráficos"));
    auto* form = new QFormLayout(&dialog);
    Figure& fig = canvas_->figure();
    const SubplotParams p0 = fig.subplot_params();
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
        spin->setValue(p0.*(f.member));
        const auto member = f.member;
        connect(spin, &QDoubleSpinBox::valueChanged, &dialog, [this, member](double v) {
            SubplotParams p = canvas_->figure().subplot_params();
            p.*member = v;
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
    if (choose_save_path) {
        path = choose_save_path();
    } else {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar figura"), QStringLiteral("figura.png"),
                                            QStringLiteral("PNG (*.png);;PDF (*.pdf);;SVG (*.svg)"));
    }
    if (path.isEmpty()) return;
    try {
        canvas_->figure().savefig(path);
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        if (report_error) report_error(message);
        else QMessageBox::warning(this, QStringLiteral("Salvar figura"), message);
    }
}

QString NavigationToolbar::readout() const { return coords_->text(); }

}  // namespace kovra::fig
