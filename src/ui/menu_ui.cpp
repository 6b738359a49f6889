/*
 * Builds the main window around a panel and a workspace, and replaces both together when a rebuild
 * is asked for. open_environment clears the old pair and then creates the new one, panel first. A
 * rebuild request only sets a flag and queues a check; the check runs from the event loop, does
 * nothing while BusyMonitor reports busy, and runs again on became_idle. Drops reach the workspace
 * only when one exists, nothing is busy and it accepts the data.
 */
#include "ui/menu_ui.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QMetaObject>

#include <exception>

#include "ui/busy.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra {

void apply_window_icon(QWidget& window) {
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("icone.ico"));
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return;
    // A QIcon built from a file name loads lazily and can be non-null for a file it cannot decode,
    // so the image is decoded here as the real test.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return;  // unreadable: the toolkit's default icon stays
    QIcon icon(path);
    if (!icon.isNull()) window.setWindowIcon(icon);
}

MainMenu::MainMenu(const std::string& mode, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), mode_(mode), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("KOVRA v5.6"));
    apply_window_icon(*this);
    resize(1700, 950);
    setMinimumSize(1400, 850);

    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setRowStretch(0, 1);
    grid_->setColumnStretch(0, 0);
    grid_->setColumnStretch(1, 1);

    current_frame = nullptr;
    sidebar = nullptr;
    setAcceptDrops(true);
    // Queued, so the code that ended the busy state returns before the panel or workspace can be
    // deleted. With no rebuild pending the call does nothing.
    connect(&BusyMonitor::instance(), &BusyMonitor::became_idle, this, &MainMenu::rebuild_if_idle,
            Qt::QueuedConnection);
    open_environment();
}

void MainMenu::dragEnterEvent(QDragEnterEvent* event) {
    if (current_frame && !BusyMonitor::instance().busy() && current_frame->accepts_data_drop(event->mimeData()))
        event->acceptProposedAction();
}

void MainMenu::dropEvent(QDropEvent* event) {
    // Tested again: work may have started since the drag entered.
    if (!current_frame || BusyMonitor::instance().busy() || !current_frame->accepts_data_drop(event->mimeData()))
        return;
    event->acceptProposedAction();
    current_frame->drop_data(event->mimeData());
}

MainMenu::~MainMenu() {
    // The workspace reads the panel while it goes: destroy it first.
    clear_screen();
}

void MainMenu::open_environment() {
    clear_screen();
    try {
        sidebar = new SidebarUI(this, mode_);
        sidebar->dialogs = &dialogs_;
        grid_->addWidget(sidebar, 0, 0, Qt::AlignLeft);
        // If this constructor throws, current_frame keeps the null left by clear_screen while the
        // panel stays in the grid; the drop handlers test for that null.
        current_frame = new PlotUI(this, mode_);
        grid_->addWidget(current_frame, 0, 1);
    } catch (const std::exception& e) {
        dialogs_.error("Erro Fatal", std::string("Falha ao carregar:\n\n") + e.what());
    } catch (...) {
        dialogs_.error("Erro Fatal", "Falha ao carregar:\n\nerro desconhecido");
    }
    emit environment_opened();
}

void MainMenu::clear_screen() {
    if (current_frame) {
        delete current_frame;
        current_frame = nullptr;
    }
    if (sidebar) {
        delete sidebar;
        sidebar = nullptr;
    }
}

void MainMenu::back_to_home() { request_rebuild(); }
void MainMenu::show_home() { request_rebuild(); }

void MainMenu::request_rebuild() {
    // Never rebuild from inside the caller: it may be a button of the panel being destroyed,
    // or an action paused in a dialog.
    if (rebuild_pending_) return;
    rebuild_pending_ = true;
    QMetaObject::invokeMethod(this, &MainMenu::rebuild_if_idle, Qt::QueuedConnection);
}

void MainMenu::rebuild_if_idle() {
    if (!rebuild_pending_ || BusyMonitor::instance().busy()) return;  // became_idle calls again
    // Cleared before building, so a request made during open_environment queues another rebuild
    // instead of being dropped by the pending test.
    rebuild_pending_ = false;
    open_environment();
}

}  // namespace kovra
