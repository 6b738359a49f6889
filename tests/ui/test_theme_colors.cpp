// "Modo Escuro" on drawn figures: every text, tick and border the figure draws on the dark face is
// readable on it, for each graph type with its twin axis, colour bar and note, and for mosaics.
#include <algorithm>
#include <cmath>

#include "figure/three_d/axes3d.h"
#include "figure/polar/polar_axes.h"
#include "param_names.h"
#include "ui/draw_fixture.h"

using namespace kovra;
using kovra::test::DrawWorkspace;

namespace {

// Has to equal the background that dark mode paints, which expect_readable_on_dark checks first.
// If the theme colour changes, this constant must change with it.
const QColor DARK_FACE("#1a1a2e");

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so white gives 1 and black 0. Alpha is ignored, so translucent colours must
// go through over() first.
double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// Contrast ratio of two colours (1 to 21); 4.5 is the usual floor for text.
double contrast(const QColor& a, const QColor& b) {
    // Sorting the two makes the argument order irrelevant, and the 0.05 keeps the divisor above
    // zero. White on black gives 1.05 / 0.05 = 21; equal colours give 1.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor named(const std::string& c) { return QColor(QString::fromStdString(c)); }

// A colour with its opacity laid over an opaque one.
QColor over(const QColor& top, const QColor& below) {
    // At alpha 0.5, white over black gives 0.5 in each channel. The result is opaque, which
    // contrast() needs.
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(a * top.redF() + (1 - a) * below.redF()),
                            static_cast<float>(a * top.greenF() + (1 - a) * below.greenF()),
                            static_cast<float>(a * top.blueF() + (1 - a) * below.blueF()));
}

// Walks every axes of the figure: decorations against the dark face, texts against their box.
void expect_readable_on_dark(const fig::Figure& figure) {
    EXPECT_EQ(figure.facecolor(), DARK_FACE);
    for (const auto& ax : figure.axes()) {
        SCOPED_TRACE("axes kind " + std::to_string(static_cast<int>(ax->kind())));
        // Uses EXPECT, not ASSERT, so one run reports every unreadable item, each with its colour.
        const auto readable = [&](const QColor& c, const char* what) {
            EXPECT_GE(contrast(c, DARK_FACE), 4.5) << what << " " << c.name().toStdString();
        };
        std::vector<const fig::AxisSide*> sides = {&ax->xaxis(), &ax->yaxis()};
        if (const auto* ax3 = dynamic_cast<const fig::Axes3D*>(ax.get())) sides.push_back(&ax3->zaxis());
        for (const auto* side : sides) {
            readable(side->tick_color, "tick");
            readable(side->tick_label_color, "tick number");
            // An empty label draws nothing, so its colour does not matter.
            if (!side->label.empty()) readable(named(side->label_style.color), "axis label");
        }
        if (!ax->get_title().empty()) readable(named(ax->title_style().color), "title");
        for (fig::Side s : {fig::Side::Left, fig::Side::Right, fig::Side::Bottom, fig::Side::Top})
            if (ax->spine(s).visible) readable(ax->spine(s).color, "border");
        if (auto* pol = dynamic_cast<fig::PolarAxes*>(ax.get())) readable(pol->outer_spine().color, "circle");
        // A fully transparent axes shows what lies beneath it, so its own stored colour is not
        // compared.
        if (ax->facecolor().alpha() > 0) EXPECT_EQ(ax->facecolor().rgb(), DARK_FACE.rgb());
        for (const auto& t : ax->texts()) {
            // A translucent note box is blended with the face first, because the text is read
            // against the mix; text without a box sits directly on the face.
            const QColor behind = t->bbox() ? over(t->bbox()->facecolor, DARK_FACE) : DARK_FACE;
            EXPECT_GE(contrast(t->color(), behind), 4.5) << t->text();
        }
        if (const auto legend = ax->get_legend()) readable(legend->textcolor(), "legend");
    }
}

// Pixels of black ink: what black text or ticks leave on the dark face (the colour maps in use,
// viridis and plasma, never come this dark).
int black_ink(fig::Figure& figure) {
    // Format_RGB32 stores each pixel as one 32-bit QRgb, which the cast of the scan line below
    // depends on.
    const QImage img = figure.render(1.0).convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // A pixel counts when its brightest channel is below 20. The face itself does not, since
        // its blue is 0x2e, or 46.
        for (int x = 0; x < img.width(); ++x) n += std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) < 20;
    }
    return n;
}

struct GraphCase {
    std::string type, expr;
};
// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// GraphCase; failures then show the type and expression.
void PrintTo(const GraphCase& c, std::ostream* os) { *os << c.type << ": " << c.expr; }

struct DarkFigure : DrawWorkspace, ::testing::WithParamInterface<GraphCase> {
    void SetUp() override {
        DrawWorkspace::SetUp();
        side().dark_mode->setChecked(true);
        side().resolution_slider->set_value(60);
        side().show_colorbar->setChecked(true);
        side().show_derivative_theo->setChecked(true);
        set(side().params_box, "BOX=Nota do gráfico\n");
        set(side().xlabel_entry, "x");
        set(side().ylabel_entry, "y");
        set(side().zlabel_entry, "z");
    }
};

}  // namespace

// Draws each type dark and then light in the same workspace, so colours left over from the first
// drawing would show up in the second.
TEST_P(DarkFigure, EveryTextAndTickIsLightOnTheDarkFace) {
    graph(GetParam().type);
    set(side().expression_entry, GetParam().expr);
    generate();
    // Stops here if a dialog reported a problem, since the colour checks would say little about a
    // failed drawing.
    ASSERT_TRUE(dialogs.shown.empty()) << last_text();
    ASSERT_FALSE(axes().empty());
    expect_readable_on_dark(figure());
    EXPECT_EQ(black_ink(figure()), 0);

    // Light again: the twins and colour bars follow back to black.
    side().dark_mode->setChecked(false);
    generate();
    EXPECT_EQ(figure().facecolor(), QColor(Qt::white));
    for (const auto& ax : axes()) {
        EXPECT_EQ(ax->yaxis().tick_label_color, QColor(Qt::black));
        for (const auto& t : ax->texts())
            if (t->bbox()) EXPECT_EQ(t->bbox()->facecolor.rgb(), QColor(Qt::white).rgb());
    }
}

// gtest test names may not contain spaces, so types such as "Campo Vetorial" need the name
// generator; the index is passed along with the type.
INSTANTIATE_TEST_SUITE_P(GraphTypes, DarkFigure,
                         ::testing::Values(GraphCase{"2D", "sin(x); cos(x)"}, GraphCase{"Polar", "1+cos(x)"},
                                           GraphCase{"Paramétrico", "cos(x); sin(x)"},
                                           GraphCase{"Campo Vetorial", "y; -x"}, GraphCase{"Streamplot", "y; -x"},
                                           GraphCase{"Contour", "sin(x)*cos(y)"},
                                           GraphCase{"Contourf", "sin(x)*cos(y)"},
                                           GraphCase{"Imshow", "sin(x)*cos(y)"},
                                           GraphCase{"3D Superfície", "sin(sqrt(x**2+y**2))"}),
                         [](const auto& info) { return kovra::testing_names::readable(info.param.type, info.index); });

// The 2 by 3 grid must give six axes with the unknown function nada(x) among them, so a panel that
// cannot be drawn still keeps its cell and its texts face the same contrast check.
TEST_F(DrawWorkspace, DarkMosaicPanelsNotesAndErrorsAreReadable) {
    side().dark_mode->setChecked(true);
    side().resolution_slider->set_value(40);
    set(side().expression_entry,
        "mosaic(2,3, sin(x)|Seno|BOX=nota, Contourf:sin(x)*cos(y), Polar:1+cos(x), "
        "3D Superfície:sin(sqrt(x**2+y**2)), nada(x), Streamplot:y;-x)");
    generate();
    ASSERT_EQ(axes().size(), 6u);
    expect_readable_on_dark(figure());
    EXPECT_EQ(black_ink(figure()), 0);
}
