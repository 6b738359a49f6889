#pragma once
// The main window: the control panel in the left column, the plot workspace on the right.
#include <QWidget>
#include <string>

class QGridLayout;

namespace kovra {

class Dialogs;
class PlotUI;
class SidebarUI;

class MainMenu : public QWidget {
    Q_OBJECT
public:
    // `mode` names the environment ("theoretical" or "experimental"); `dialogs` outlives the window.
    MainMenu(const std::string& mode, Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainMenu() override;

    // Builds a fresh panel and then a fresh workspace; a failure shows "Erro Fatal" and
    // leaves whatever was built in place.
    void open_environment();
    // Destroys the workspace and then the panel.
    void clear_screen();
    // Rebuild the environment from scratch. The rebuild runs from the event loop once no
    // dialog and no action is running, so nothing resumes inside a destroyed workspace.
    void back_to_home();
    void show_home();

    bool rebuild_pending() const { return rebuild_pending_; }
    Dialogs& dialogs() const { return dialogs_; }
    const std::string& mode() const { return mode_; }

    SidebarUI* sidebar = nullptr;
    PlotUI* current_frame = nullptr;

protected:
    // Data files dropped on the window go to the workspace.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

signals:
    // After each successful or failed open_environment.
    void environment_opened();

private:
    void request_rebuild();
    void rebuild_if_idle();

    std::string mode_;
    Dialogs& dialogs_;
    QGridLayout* grid_ = nullptr;
    bool rebuild_pending_ = false;
};

// Window icon from "icone.ico" in the working directory when present and readable.
void apply_window_icon(QWidget& window);

}  // namespace kovra
