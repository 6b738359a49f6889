// Temporary: window screenshots for a visual check (skipped unless KOVRA_SHOTS names a folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "scripted_dialogs.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/sidebar_ui.h"
#include "ui/style/theme.h"

using namespace kovra;

// Opens the main window in each environment and saves pictures of the whole window and of its side
// panel, then prints a few panel sizes. In theoretical mode it also plots each requested graph
// type and saves one picture per type. Environment variables choose the folder, the theme and the
// types, and the results are meant to be judged by eye.
TEST(VerifyaShots, Windows) {
    const QString dir = qEnvironmentVariable("KOVRA_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP();
    // Only the presence of the variable counts, so even the value 0 selects the dark theme.
    const bool dark = qEnvironmentVariableIsSet("KOVRA_SHOTS_DARK");
    apply_application_theme(*qApp, dark);
    const QString suffix = dark ? "_dark" : "";
    for (const char* mode : {"theoretical", "experimental"}) {
        // Declared before the window so that it is destroyed after it.
        test::ScriptedDialogs dialogs;
        MainMenu w(mode, dialogs);
        w.resize(1700, 950);
        w.show();
        // Lets queued layout and paint events run before the window is grabbed.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        w.grab().save(dir + "/" + mode + suffix + "_empty.png");
        w.sidebar->widget()->grab().save(dir + "/" + mode + suffix + "_panel.png");
        printf("%s panel content %d x %d viewport %d\n", mode, w.sidebar->widget()->width(), w.sidebar->widget()->height(), w.sidebar->viewport()->height());
        printf("tabs h %d, page h %d\n", w.sidebar->tabs->height(), w.sidebar->_tab_graph->height());
        if (std::string(mode) == "theoretical") {
            // A comma-separated list, split without trimming, so a blank after a comma becomes
            // part of the type name.
            const QString types = qEnvironmentVariable("KOVRA_SHOTS_TYPES", "2D");
            for (const QString& t : types.split(',')) {
                w.sidebar->graph_type->setCurrentText(t);
                if (t == "2D") w.sidebar->expression_entry->setText("sin(x); cos(x)");
                QTest::mouseClick(w.sidebar->plot_button, Qt::LeftButton);
                for (int i = 0; i < 5; ++i) QApplication::processEvents();
                QString name = t;
                // Blanks become underscores in the file name: "3D X" ends in "_3D_X.png".
                name.replace(' ', '_');
                w.grab().save(dir + "/" + mode + suffix + "_" + name + ".png");
            }
        }
    }
}
