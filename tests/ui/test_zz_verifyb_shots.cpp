// Temporary: figure screenshots for a visual check (skipped unless KOVRA_SHOTS_B names a folder).
#include <QCheckBox>

#include "draw_fixture.h"

using namespace kovra;

// Drives the drawing workspace through a fixed series of settings and saves a picture after each
// stage. Figures covers mosaics, themes and styled plots through the canvas, while Tabs grabs the
// side panel with each of three tabs selected. The shot helper runs pending events before
// grabbing, so it must come after generate or a click. Both tests are skipped when KOVRA_SHOTS_B
// is unset or empty.
struct VerifybShots : test::DrawWorkspace {
    void shot(const QString& name) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        ws().canvas->grab().save(qEnvironmentVariable("KOVRA_SHOTS_B") + "/" + name + ".png");
    }
};

TEST_F(VerifybShots, Figures) {
    if (qEnvironmentVariable("KOVRA_SHOTS_B").isEmpty()) GTEST_SKIP();
    QTest::mouseClick(side().mosaic_button, Qt::LeftButton);
    shot("mosaic_section");
    set(side().expression_entry, "mosaic(2,3, sin(x);cos(x)|Seno+Cosseno, Contourf:sin(x)*cos(y), Polar:1+cos(x), "
                                 "Campo Vetorial:y;-x|Rotação, exp(-x**2)|Gauss, Barras:x)");
    // The command asks for 2 by 3 cells and lists six entries; the semicolons belong inside an
    // entry, as in "sin(x);cos(x)".
    generate();
    shot("mosaic_command");
    set(side().expression_entry, "mosaic(2,2, sin(x), cos(x), tan(x)|Tangente, exp(-x**2)|Gauss)");
    generate();
    shot("mosaic_plain");
    set(side().expression_entry, "sin(x); cos(x)");
    set(side().title_entry, "Título de teste");
    set(side().xlabel_entry, "x (m)");
    set(side().ylabel_entry, "y (V)");
    // Settings carry over from one shot to the next, so the order of the steps matters: dark mode
    // stays on through dark_3d until it is switched off.
    side().dark_mode->setChecked(true);
    generate();
    shot("dark_2d");
    graph("3D Superfície");
    set(side().expression_entry, "sin(sqrt(x**2+y**2))");
    generate();
    shot("dark_3d");
    side().dark_mode->setChecked(false);
    graph("2D");
    set(side().expression_entry, "sin(x); cos(x)");
    side().show_grid->setChecked(true);
    side().box_style->setChecked(true);
    side().legend_shadow_cb->setChecked(true);
    side().legend_position->setCurrentText("upper left");
    generate();
    shot("styled_2d");
    graph("Polar");
    set(side().expression_entry, "1+cos(x)");
    // The grid, box and legend settings made for styled_2d are not undone before this shot.
    side().dark_mode->setChecked(true);
    generate();
    shot("dark_polar");
}

TEST_F(VerifybShots, Tabs) {
    if (qEnvironmentVariable("KOVRA_SHOTS_B").isEmpty()) GTEST_SKIP();
    const QString dir = qEnvironmentVariable("KOVRA_SHOTS_B");
    side().tabs->setCurrentIndex(1);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // Keeps the event loop running for 200 ms, so timed updates can also finish before the grab.
    QTest::qWait(200);
    side().widget()->grab().save(dir + "/tab_style.png");
    side().tabs->setCurrentIndex(2);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QTest::qWait(200);
    side().widget()->grab().save(dir + "/tab_advanced.png");
    // Returns to the first tab before toggling the mosaic, so the last picture shows that tab.
    side().tabs->setCurrentIndex(0);
    side()._toggle_mosaic();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QTest::qWait(200);
    side().widget()->grab().save(dir + "/tab_graph_mosaic.png");
}
