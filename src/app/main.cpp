// Start routine: the look, the main window of the environment fixed at build time, the event loop.
#include <QApplication>
#include <QGuiApplication>

#include <clocale>
#include <cstring>

#include "ui/dialogs.h"
#include "ui/menu_ui.h"
#include "ui/style/theme.h"

// The environment this executable opens: "theoretical" (kovra) or "experimental" (kovra-experimental).
inline constexpr const char* MODE = KOVRA_MODE;

int main(int argc, char** argv) {
    // The program takes no command-line arguments: the toolkit does not see them either.
    int qt_argc = 1;
    char* qt_argv[] = {argc > 0 ? argv[0] : const_cast<char*>("kovra"), nullptr};
    QApplication app(qt_argc, qt_argv);
    // The toolkit adopts the desktop locale; numbers are formatted and parsed without it anyway,
    // and this keeps any stray C library call from writing "0,5".
    std::setlocale(LC_NUMERIC, "C");
    QGuiApplication::setApplicationName(QStringLiteral("KOVRA"));
    QGuiApplication::setDesktopFileName(std::strcmp(MODE, "experimental") == 0
                                            ? QStringLiteral("kovra-experimental")
                                            : QStringLiteral("kovra"));
    kovra::apply_application_theme(app);

    kovra::QtDialogs dialogs;
    kovra::MainMenu window(MODE, dialogs);
    dialogs.set_parent(&window);
    window.show();
    return app.exec();
}
