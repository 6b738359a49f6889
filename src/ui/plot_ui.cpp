/*
 * Sets up the plot workspace: a figure on its canvas, a toolbar strip below, and the connections
 * from panel buttons and keys to the actions. Nearly all of these connections pass through
 * run_action(), which drops the request during long work, marks the UI busy and turns a
 * std::exception into an error box. The figure is shared with the canvas and, through the canvas,
 * worked on by the toolbar; clearing it therefore goes together with resetting the toolbar's
 * views.
 */
#include "ui/plot_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "canvas/figure_canvas.h"
#include "canvas/navigation_toolbar.h"
#include "figure/figure.h"
#include "ui/busy.h"
#include "ui/dialogs.h"
#include "ui/long_work.h"
#include "ui/menu_ui.h"
#include "ui/shortcuts.h"
#include "ui/panel/sidebar_ui.h"
#include "ui/style/toolbar_icons.h"

namespace kovra {

namespace {
constexpr int TOOLBAR_STRIP_HEIGHT = 30;
// The figure: 10 × 7 inches at 100 dots per inch.
constexpr double FIGURE_WIDTH_IN = 10.0, FIGURE_HEIGHT_IN = 7.0, FIGURE_DPI = 100.0;
}

// The canvas comes first: the baseline keys and the annotation managers attach to it, and the
// managers also take the figure.
PlotUI::PlotUI(MainMenu* parent, const std::string& mode_)
    : QFrame(parent), app_parent(parent), mode(mode_) {
    setObjectName(QStringLiteral("workspace"));
    setFrameShape(QFrame::NoFrame);
    _build_canvas();
    _connect_baseline_keys();
    connect_controls();
    _build_annotations();
}

// Deletes canvas and toolbar by hand, while the members of this object still exist; left to
// QWidget, the children would go only after the members had been destroyed. The toolbar's parent
// is the strip, so deleting that takes both.
PlotUI::~PlotUI() {
    // The toolbar holds on to the canvas until it is gone: it goes first.
    if (toolbar) delete toolbar->parentWidget();
    toolbar = nullptr;
    delete canvas;
    canvas = nullptr;
}

SidebarUI* PlotUI::sidebar() const { return app_parent ? app_parent->sidebar : nullptr; }
// Unlike sidebar(), this needs a non-null app_parent.
Dialogs& PlotUI::dialogs() const { return app_parent->dialogs(); }

void PlotUI::_build_canvas() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    figure = std::make_shared<fig::Figure>(FIGURE_WIDTH_IN, FIGURE_HEIGHT_IN, FIGURE_DPI);
    canvas = new fig::FigureCanvas(figure, this);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(canvas, 1);

    // A transparent strip under the canvas holds the standard navigation toolbar.
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("toolbarStrip"));
    strip->setAttribute(Qt::WA_TranslucentBackground);
    strip->setFixedHeight(TOOLBAR_STRIP_HEIGHT);
    auto* strip_row = new QHBoxLayout(strip);
    strip_row->setContentsMargins(0, 0, 0, 0);
    toolbar = new fig::NavigationToolbar(canvas, strip);
    apply_toolbar_icons(*toolbar);
    strip_row->addWidget(toolbar, 1);
    column->addWidget(strip, 0);

    // Its save button asks for the file through the program's dialogs, like every other dialog.
    QPointer<PlotUI> self(this);
    // The callbacks hold a QPointer, so one that outlives the workspace finds null instead of a
    // dangling pointer. An empty QString is the answer both then and when the dialog yields no
    // path.
    toolbar->choose_save_path = [self]() -> QString {
        if (!self) return {};
        const auto path = self->dialogs().save_file(
            "Salvar figura", {{"Imagem PNG", "*.png"}, {"Documento PDF", "*.pdf"}, {"Imagem SVG", "*.svg"}}, ".png");
        return path ? QString::fromStdString(*path) : QString();
    };
    // A figure that cannot be written is reported the same way.
    toolbar->report_error = [self](const QString& message) {
        if (self) self->dialogs().error("Salvar figura", message.toStdString());
    };
}

void PlotUI::run_action(Action action) {
    // An action asked for while long work runs is dropped, not queued.
    if (LongWork::active()) return;
    // An action may end with this workspace destroyed. The guarded pointer is then null in the
    // handler, and dialogs() is not called on a dead object.
    QPointer<PlotUI> self(this);
    // Declared outside the try, so it lasts until the function returns, error box included.
    BusyScope busy;
    try {
        (this->*action)();
    } catch (const std::exception& e) {
        if (self) dialogs().error("Erro", e.what());
    }
}

// A null button, a control the current panel does not have, is skipped. With this as context
// object, the connection ends with the workspace. Each call adds a connection: binding the same
// button twice would run its action twice per click.
void PlotUI::bind(QPushButton* button, Action action) {
    if (!button) return;
    connect(button, &QPushButton::clicked, this, [this, action] { run_action(action); });
}

// Connects the controls the panel has at the moment of the call; ones created later are not picked
// up. Without a panel it returns at once, so the shortcuts are not installed either.
void PlotUI::connect_controls() {
    SidebarUI* side = sidebar();
    if (!side) return;
    bind(side->plot_button, &PlotUI::draw);
    bind(side->export_png, &PlotUI::save_png);
    bind(side->export_pdf, &PlotUI::save_pdf);
    bind(side->save_proj_btn, &PlotUI::save_project);
    bind(side->load_proj_btn, &PlotUI::load_project);
    bind(side->quick_save_btn, &PlotUI::quick_save);
    // Going back, here and with Escape below, calls the main menu directly, so run_action()'s
    // check for long work does not apply to it.
    if (side->back_btn)
        connect(side->back_btn, &QPushButton::clicked, this, [this] { app_parent->back_to_home(); });
    bind(side->add_textbox_btn, &PlotUI::_add_textbox);
    bind(side->add_arrow_btn, &PlotUI::_start_arrow);
    bind(side->quick_2d_btn, &PlotUI::convert_to_2d_map);
    bind(side->mosaic_button, &PlotUI::draw_mosaic);
    bind(side->mosaic_clear_btn, &PlotUI::_clear_canvas);
    // The mode decides which of the two buttons is bound: the integral in "theoretical", the file
    // import in any other mode.
    if (mode == "theoretical") bind(side->theo_calc_integral_btn, &PlotUI::show_theoretical_integral);
    else bind(side->load_data_btn, &PlotUI::import_file);
    bind(side->tl_add_file_btn, &PlotUI::tl_add_file);
    bind(side->tl_clear_btn, &PlotUI::tl_clear_files);
    bind(side->tl_average_btn, &PlotUI::tl_plot_average);
    bind(side->tl_intra_btn, &PlotUI::tl_plot_intra);
    bind(side->batch_add_btn, &PlotUI::batch_add_sample);
    bind(side->batch_clear_btn, &PlotUI::batch_clear);
    bind(side->batch_fit_btn, &PlotUI::batch_fit_table);
    bind(side->batch_calib_btn, &PlotUI::batch_calibration);
    bind(side->batch_spectra_btn, &PlotUI::batch_spectra);
    bind(side->fit_copy_btn, &PlotUI::copy_fit_result);
    bind(side->tl_export_btn, &PlotUI::tl_export_average);
    bind(side->batch_export_btn, &PlotUI::batch_export_table);
    if (mode == "experimental") {
        bind(side->calc_integral_btn, &PlotUI::show_integral);
        bind(side->calc_integral_btn_analysis, &PlotUI::show_integral);
        bind(side->manual_baseline_btn, &PlotUI::start_manual_baseline);
        bind(side->manual_baseline_apply_btn, &PlotUI::apply_manual_baseline);
        bind(side->manual_baseline_clear_btn, &PlotUI::clear_manual_baseline);
        bind(side->raman_deconv_btn, &PlotUI::deconvolve_raman);
    }
    // Enter (main or keypad) in a one-line entry of the Graph tab draws, as Generate does. The
    // parameters box is multi-line: Enter stays a line break there.
    if (side->_tab_graph)
        for (Entry* entry : side->_tab_graph->findChildren<Entry*>())
            connect(entry, &QLineEdit::returnPressed, this, [this] { run_action(&PlotUI::draw); });

    // Rebinding replaces the previous workspace's keys: the old filter died with it.
    const auto act = [this](Action a) { return [this, a] { run_action(a); }; };
    // The flag separates the two bindings of the S key: false is the quick save, true (with Shift)
    // the project save.
    std::vector<ShortcutBinding> keys = {
        {Qt::Key_G, false, act(&PlotUI::draw)},
        {Qt::Key_S, false, act(&PlotUI::quick_save)},
        {Qt::Key_S, true, act(&PlotUI::save_project)},
        {Qt::Key_O, false, act(&PlotUI::load_project)},
        {Qt::Key_P, false, act(&PlotUI::save_png)},
        {Qt::Key_E, false, act(&PlotUI::save_pdf)},
        {Qt::Key_L, false, act(&PlotUI::_clear_canvas)},
        {Qt::Key_A, false, act(&PlotUI::_overlay_draw)},
        {Qt::Key_T, false, act(&PlotUI::_add_textbox)},
        {Qt::Key_R, false, act(&PlotUI::_start_arrow)},
        {Qt::Key_M, false, act(&PlotUI::_toggle_or_mosaic)},
        {Qt::Key_Escape, false, [this] { app_parent->back_to_home(); }},
    };
    // On the first call the pointer is null and the delete does nothing. Later, the old filter is
    // gone before the new one is made, so a key press is not handled by both.
    delete shortcuts_.data();
    shortcuts_ = new ShortcutFilter(std::move(keys), this);
}

bool PlotUI::figure_has_axes() const { return figure && !figure->axes().empty(); }

// Empties the annotation lists as well as the figure; otherwise the next _render_annotations()
// would bring the old boxes and arrows back.
void PlotUI::_clear_canvas() {
    figure->clear();
    _clear_annotations();
    toolbar->reset_views();
    canvas->draw_idle();
}

// Leaves the annotation lists alone, unlike _clear_canvas(), and requests no redraw: the caller
// draws on the returned axes and then refreshes the canvas.
std::shared_ptr<fig::Axes> PlotUI::_new_view_axes() {
    figure->clear();
    toolbar->reset_views();
    return figure->add_subplot(1, 1, 1);
}

// Ticks the panel's overlay option before drawing, so that draw() finds it set, and does not
// untick it afterwards. Without a panel or that option it is a plain draw().
void PlotUI::_overlay_draw() {
    if (SidebarUI* side = sidebar(); side && side->overlay_mode) side->overlay_mode->setChecked(true);
    draw();
}

}  // namespace kovra
