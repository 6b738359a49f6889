// Log axes set on the toolbar are view state of the drawing: the next drawing starts linear,
// unless the fixed axis window holds the view; polar and 3D drawings offer no log toggle.
#include <QToolButton>

#include <cmath>

#include "canvas/navigation_toolbar.h"
#include "ui/draw_fixture.h"

namespace kovra::test {

namespace {

struct LogView : DrawWorkspace {
    QToolButton* button(const char* tip_start) {
        for (auto* b : ws().toolbar->findChildren<QToolButton*>())
            if (b->toolTip().startsWith(QString::fromUtf8(tip_start))) return b;
        ADD_FAILURE() << tip_start;
        return nullptr;
    }
    QToolButton* log_y() { return button("Eixo y logarítmico"); }
    QToolButton* log_x() { return button("Eixo x logarítmico"); }
};

bool positive(const fig::Range& r) { return std::isfinite(r.lo) && std::isfinite(r.hi) && r.lo > 0 && r.hi > r.lo; }

}  // namespace

TEST_F(LogView, NextDrawingStartsLinear) {
    set(side().expression_entry, "sin(x); exp(x)");
    generate();
    ASSERT_EQ(axes().size(), 1u);
    QTest::mouseClick(log_y(), Qt::LeftButton);
    const auto first = figure().first_axes();
    EXPECT_EQ(first->yscale(), fig::Scale::Log);
    ws().canvas->draw();
    EXPECT_TRUE(positive(first->get_ylim()));  // sin(x) goes negative: left out
    EXPECT_TRUE(log_y()->isChecked());
    generate();
    EXPECT_EQ(figure().first_axes()->yscale(), fig::Scale::Linear);
    EXPECT_FALSE(log_y()->isChecked());
    EXPECT_EQ(errors_titled("Erro na Plotagem"), 0);
}

TEST_F(LogView, FixedAxisWindowKeepsTheLogAxes) {
    set(side().expression_entry, "exp(x)");
    ranges("0.5", "8", "-10", "1000");
    side().fix_axis_window->setChecked(true);
    generate();
    QTest::mouseClick(log_y(), Qt::LeftButton);
    QTest::mouseClick(log_x(), Qt::LeftButton);
    generate();
    const auto ax = figure().first_axes();
    EXPECT_EQ(ax->xscale(), fig::Scale::Log);
    EXPECT_EQ(ax->yscale(), fig::Scale::Log);
    EXPECT_EQ(ax->get_xlim(), (fig::Range{0.5, 8}));
    // ymin = -10 has no place on the log axis: the smallest value drawn takes it.
    EXPECT_NEAR(ax->get_ylim().lo, std::exp(0.5), 1e-9);
    EXPECT_EQ(ax->get_ylim().hi, 1000.0);
    EXPECT_TRUE(log_y()->isChecked());
    EXPECT_TRUE(log_x()->isChecked());
    // Unticked, the next drawing is linear again.
    side().fix_axis_window->setChecked(false);
    generate();
    EXPECT_EQ(figure().first_axes()->yscale(), fig::Scale::Linear);
    EXPECT_EQ(figure().first_axes()->xscale(), fig::Scale::Linear);
}

TEST_F(LogView, PolarAndSurfaceDrawingsDisableTheToggles) {
    for (const char* type : {"Polar", "3D Superfície"}) {
        SCOPED_TRACE(type);
        graph(type);
        generate();
        EXPECT_FALSE(log_y()->isEnabled());
        EXPECT_FALSE(log_x()->isEnabled());
    }
    graph("2D");
    generate();
    EXPECT_TRUE(log_y()->isEnabled());
}

}  // namespace kovra::test
