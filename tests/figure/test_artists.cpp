// Artists: creation, changes after creation, hit tests on the geometry as last drawn, weak
// handles, colour failures, legends.
#include <QImage>
#include <gtest/gtest.h>

#include "figure/figure.h"
#include "figure/figure_error.h"
#include "figure/handles.h"

using namespace kovra::fig;

// Builds small figures, adds artists through the axes and checks their state, their hit tests and
// sometimes the rendered pixels. Each test owns its figure, so nothing carries over between tests.
// Most geometry checks follow one order: create or change the artist, fix the axis limits where
// positions matter, render, then query. Extents and hits describe the last drawing, so a change
// needs another render before it is visible to them. Ownership tests use the same calls to tell
// strong pointers from weak handles.
TEST(Lines, DataStyleAndMarkersAreChangeable) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto line = ax->plot({0, 1, 2}, {0, 1, 4}, {.linestyle = "--", .marker = "o", .markevery = 2, .label = "q"});
    EXPECT_EQ(line->linestyle(), LineStyle::Dashed);
    EXPECT_EQ(line->marker(), Marker::Circle);
    line->set_ydata({1, 2, 5});
    EXPECT_EQ(line->ydata(), (std::vector<double>{1, 2, 5}));
    // The line has three x values, so a y list of another length is refused.
    EXPECT_THROW(line->set_ydata({1, 2}), FigureError);
    // An empty string and "None" are valid codes for no line, while an unknown code throws.
    for (const char* code : {"-", "--", ":", "-.", "", "None"}) EXPECT_NO_THROW(parse_linestyle(code));
    for (const char* code : {"o", "s", "^", "v", "D", "+", "x", "*", ".", ">"}) EXPECT_NE(parse_marker(code), Marker::None);
    EXPECT_THROW(parse_linestyle("~"), FigureError);
    EXPECT_THROW(parse_marker("Q"), FigureError);
    // Neither the setters nor the refused change added a second line to the axes.
    EXPECT_EQ(ax->lines().size(), 1u);
    EXPECT_EQ(dash_pattern(LineStyle::Dashed, 1.0).size(), 2u);
}

TEST(Colours, UndrawableColourFailsCleanlyAndCycleSkipsRed) {
    Figure fig;
    auto ax = fig.add_subplot();
    EXPECT_THROW(ax->plot({0, 1}, {0, 1}, {.color = "vermelhoo"}), FigureError);
    // The colour must be resolved before the artist is attached, or a failed call would leave a
    // half-made line behind.
    EXPECT_TRUE(ax->artists().empty());
    auto line = ax->plot({0, 1}, {0, 1});
    EXPECT_THROW(line->set_color(std::string_view("#12345")), FigureError);
    // Unstyled plots on the same axes take successive colours from the cycle, so ten of them
    // sample it well.
    for (int i = 0; i < 10; ++i) {
        const QColor c = ax->plot({0, 1}, {0, 1})->color();
        // Both other channels must be low too: (214, 39, 40) counts as reddish, but an orange such
        // as (255, 127, 14) does not, because of its green.
        const bool reddish = c.red() > 180 && c.green() < 90 && c.blue() < 90;
        EXPECT_FALSE(reddish) << c.name().toStdString();
    }
}

TEST(HitTests, LinesByTheirDrawnPoints) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto line = ax->plot({0, 10}, {0, 10}, {.picker = 5.0});
    // Fixed limits put (5, 5) on the line and at the middle of the axes.
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    fig.render();
    const QPointF mid = ax->data_to_pixel(5, 5);
    EXPECT_TRUE(line->contains(mid));
    // A point 4 px above a sloping line is less than 4 px from it, so it falls within the
    // tolerance of 5.
    EXPECT_TRUE(line->contains(mid + QPointF(0, 4), 5.0));
    EXPECT_FALSE(line->contains(mid + QPointF(0, 30), 5.0));
    // Asks which data points lie near the pixel, here the line's last vertex, where contains()
    // gives only yes or no.
    const auto idx = line->hit_indices(ax->data_to_pixel(10, 10), 3.0);
    ASSERT_FALSE(idx.empty());
    // Hiding the line takes it out of hit testing as well as out of the picture.
    line->set_visible(false);
    fig.render();
    EXPECT_FALSE(line->contains(mid));
}

TEST(HitTests, TextBoxesAndArrowsOnTheirGeometry) {
    Figure fig;
    auto ax = fig.add_subplot();
    // The position is a fraction of the axes, so the limits set below do not move the box.
    auto box = ax->text(0.5, 0.5, "Anotação",
                        {.coords = Coords::AxesFraction, .fontsize = 12, .ha = "center", .va = "center",
                         .bbox = TextBox::parse("round,pad=0.5"), .zorder = 200});
    // The frame is edited in place through bbox(), before the first drawing.
    box->bbox()->facecolor = Qt::white;
    box->bbox()->alpha = 0.7;
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    auto arrow = ax->annotate_arrow({1, 1}, {4, 1}, {.arrowstyle = "-|>", .mutation_scale = 20, .linewidth = 2, .color = "darkred"});
    fig.render();
    const QPointF centre = ax->axes_to_pixel(0.5, 0.5);
    EXPECT_TRUE(box->contains(centre));
    // The frame reaches pad = 0.5 font sizes (6 pt) beyond the text.
    const QRectF ext = box->window_extent();
    // At 100 dpi the 6 pt pad is about 8.3 px, so a point 2 px inside the left edge lies in the
    // padding and not on the text. It is hit only if the frame counts.
    EXPECT_TRUE(box->contains(QPointF(ext.left() + 2, centre.y())));
    EXPECT_FALSE(box->contains(QPointF(ext.left() - 5, centre.y())));
    EXPECT_TRUE(arrow->contains(ax->data_to_pixel(2.5, 1)));
    // Two data units above the shaft, far outside the arrow head as well.
    EXPECT_FALSE(arrow->contains(ax->data_to_pixel(2.5, 3)));
    // Changed after creation: the hit test follows the new geometry after the next drawing.
    arrow->set_positions({1, 5}, {4, 5});
    box->set_rotation(90);
    box->set_text("Outro\ntexto");
    box->set_fontsize(20);
    fig.render();
    EXPECT_TRUE(arrow->contains(ax->data_to_pixel(2.5, 5)));
    // After a quarter turn the length of the text runs vertically, so the extent must be taller
    // than wide.
    EXPECT_TRUE(box->window_extent().height() > box->window_extent().width());
}

TEST(Arrows, AllTenStylesDraw) {
    for (const char* code : {"->", "<-", "<->", "-|>", "<|-|>", "]-", "]-[", "fancy", "simple", "wedge"}) {
        Figure fig;
        auto ax = fig.add_subplot();
        ax->set_xlim(0, 1);
        ax->set_ylim(0, 1);
        // The arrow runs along the diagonal of the axes, so its midpoint (0.5, 0.5) must lie on
        // the shaft or body in each style.
        auto a = ax->annotate_arrow({0.2, 0.2}, {0.8, 0.8}, {.arrowstyle = code, .coords = Coords::AxesFraction});
        // Parsing and naming must be inverses: the stored style gives back the code it was made
        // from.
        EXPECT_EQ(arrowstyle_code(a->arrowstyle()), code);
        const QImage img = fig.render();
        EXPECT_FALSE(a->window_extent().isEmpty()) << code;
        EXPECT_TRUE(a->contains(ax->axes_to_pixel(0.5, 0.5))) << code;
        // The hit test uses geometry alone, so this pixel check is what shows that the style was
        // painted.
        EXPECT_NE(img.pixelColor(ax->axes_to_pixel(0.5, 0.5).toPoint()), QColor(Qt::white)) << code;
    }
    EXPECT_THROW(parse_arrowstyle("=>"), FigureError);
    Figure fig;
    auto ax = fig.add_subplot();
    // Equal ends give no direction to normalise, which must not make the rendering fail.
    auto zero = ax->annotate_arrow({1, 1}, {1, 1});  // a zero-length arrow draws and stays
    EXPECT_NO_THROW(fig.render());
    EXPECT_EQ(ax->artists().size(), 1u);
}

TEST(Handles, ReportRemovedArtistsAndClearedFigures) {
    Figure fig;
    auto ax = fig.add_subplot();
    // The handle does not keep the line alive. The returned pointer is gone after this statement,
    // and the line lives on through its axes.
    Handle<Line2D> line = ax->plot({0, 1}, {0, 1});
    Handle<Text> text = ax->text(0, 0, "t");
    Handle<Axes> axes = ax;
    EXPECT_TRUE(line.alive());
    // The pointer from lock() is a temporary owner. Once it is gone at the end of the statement,
    // the removed text has no owner left.
    EXPECT_TRUE(text.lock()->remove());
    EXPECT_FALSE(text.alive());
    EXPECT_FALSE(text.lock());
    // Drops the test's own strong pointer, so clear() can release the axes and not just detach
    // them.
    ax.reset();
    fig.clear();
    EXPECT_FALSE(line.alive());
    EXPECT_FALSE(axes.alive());
    EXPECT_TRUE(fig.axes().empty());
}

TEST(Handles, HeldArtistSurvivesClearButIsDetached) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto line = ax->plot({0, 1}, {0, 1});
    fig.clear();
    // The object still exists through the local pointer, but its link to the axes is cleared and
    // does not dangle.
    EXPECT_EQ(line->axes(), nullptr);
    EXPECT_FALSE(line->remove());
    Handle<Line2D> h = line;
    // A handle reports an artist as alive only while it is attached, so a strong pointer held
    // elsewhere is not enough.
    EXPECT_FALSE(h.alive());
}

TEST(Legend, EntriesHandlesAndReadBack) {
    Figure fig;
    auto ax = fig.add_subplot();
    ax->plot({0, 1}, {0, 1}, {.label = "linha"});
    ax->plot({0, 1}, {1, 0}, {.linestyle = "None", .marker = "o", .label = "pontos"});
    // An empty label keeps this line out of the legend: six artists are labelled, five entries are
    // expected.
    ax->plot({0, 1}, {1, 1}, {.label = ""});
    ax->fill_between({0, 1}, {0, 0}, {1, 1}, {.label = "faixa"});
    ax->axhline(0.5, {.label = "h"});
    ax->errorbar({0.2, 0.4}, {0.3, 0.5}, {0.1, 0.1}, {.label = "erros"});
    auto leg = ax->legend({.loc = "lower left", .fontsize = 9, .facecolor = "#1a1a2e", .edgecolor = "white",
                           .labelcolor = "white", .picker = 5.0});
    ASSERT_TRUE(leg);
    // Entries follow the order of creation, across different kinds of artist.
    EXPECT_EQ(leg->texts(), (std::vector<std::string>{"linha", "pontos", "faixa", "h", "erros"}));
    EXPECT_EQ(leg->fontsize(), 9);
    EXPECT_EQ(legend_loc_code(leg->loc()), 3);
    EXPECT_EQ(leg->facecolor().name(), QString("#1a1a2e"));
    EXPECT_EQ(leg->textcolor(), QColor(Qt::white));
    fig.render();
    EXPECT_FALSE(leg->window_extent().isEmpty());
    // Replacing and removing.
    auto red = std::make_shared<Line2D>(std::vector<double>{}, std::vector<double>{}, LineOptions{.color = "red"});
    // This overload takes its own handles and texts. The red line has no data and belongs to no
    // axes, as it only supplies the style of the sample. A number written as text is also accepted
    // as a location.
    auto custom = ax->legend({red}, {"ajuste"}, {.loc = "9"});
    EXPECT_EQ(ax->get_legend(), custom);
    EXPECT_EQ(custom->loc(), LegendLoc::UpperCenter);
    EXPECT_THROW(ax->legend({.loc = "somewhere"}), FigureError);
    ax->remove_legend();
    EXPECT_FALSE(ax->get_legend());
    // The parser reports an unknown location with an empty result, and legend() turns that into an
    // exception.
    EXPECT_FALSE(parse_legend_loc("11"));
    EXPECT_EQ(legend_loc_name(LegendLoc::CenterRight), "center right");
}

TEST(Legend, NoLabelsNoLegend) {
    Figure fig;
    auto ax = fig.add_subplot();
    ax->plot({0, 1}, {0, 1});
    // With nothing to list, no empty legend is created or stored on the axes.
    EXPECT_EQ(ax->legend(), nullptr);
    EXPECT_EQ(ax->get_legend(), nullptr);
}

TEST(Legend, BestAvoidsTheData) {
    // Data crowding the upper half: 'best' must go to a lower corner; data in the lower right:
    // it must stay away from there.
    struct Case { std::vector<double> x, y; std::vector<LegendLoc> allowed; };
    // Each case lists three acceptable places and not one, so the test does not depend on how ties
    // between free places are broken.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 9.5, 10, 9.5, 10, 9.5, 10, 9.5, 10, 9.5, 10},
         {LegendLoc::LowerLeft, LegendLoc::LowerRight, LegendLoc::LowerCenter}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 0.5, 0, 0.5, 0, 0.5, 0, 0.5, 0, 0.5, 0},
         {LegendLoc::UpperRight, LegendLoc::UpperLeft, LegendLoc::UpperCenter}},
    };
    for (const auto& c : cases) {
        Figure fig;
        auto ax = fig.add_subplot();
        ax->plot(c.x, c.y, {.label = "dados"});
        // The fixed range keeps the first data set in the top strip from 9.5 to 10. Autoscaling
        // would spread it over the full height.
        ax->set_ylim(0, 10);
        auto leg = ax->legend();
        fig.render();
        // The chosen place is read after the rendering, since it depends on where the data were
        // drawn.
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), leg->drawn_loc()), c.allowed.end())
            << legend_loc_name(leg->drawn_loc());
        // No data vertex under the legend.
        for (const auto& p : ax->drawn_data_points()) EXPECT_FALSE(leg->window_extent().contains(p));
    }
}

TEST(Legend, ShadowLiesBehindAWhiteFace) {
    // The face is opaque over its own shadow: white, not the grey of white over a shade.
    for (const bool shadow : {false, true}) {
        SCOPED_TRACE(shadow);
        Figure fig;
        fig.set_facecolor("white");
        auto ax = fig.add_subplot();
        ax->plot({0, 1}, {0, 1}, {.label = "dados"});
        // The upper left corner is away from the rising diagonal, so the plotted line cannot
        // darken the sampled pixels.
        auto leg = ax->legend({.loc = "upper left", .shadow = shadow, .facecolor = "white", .edgecolor = "black"});
        const QImage img = fig.render();
        const QRectF box = leg->window_extent();
        // Inside the frame, in its padding right of the text.
        const QPoint face(static_cast<int>(box.right() - 4), static_cast<int>(box.center().y()));
        // Exact white is required, because a shadow showing through the face would lower the value
        // even slightly.
        EXPECT_EQ(QColor(img.pixel(face)).rgb(), QColor(Qt::white).rgb());
        // Just outside the lower right corner, where the shadow falls.
        const QPoint below(static_cast<int>(box.center().x()), static_cast<int>(box.bottom() + 1.5));
        // The white background makes the plain case exactly 255, so a value under 200 can only
        // come from the shadow.
        if (shadow) EXPECT_LT(qGray(img.pixel(below)), 200);
        else EXPECT_EQ(qGray(img.pixel(below)), 255);
    }
}

TEST(Images, ColourMapFirstRowAtTheBottom) {
    Figure fig;
    auto ax = fig.add_subplot();
    // The matrix has two rows and one column. Its values already span 0 to 1, so they map straight
    // to the ends of the colour map.
    auto img = ax->imshow({2, 1, {0.0, 1.0}}, {.cmap = "viridis"});
    const QImage& rgba = img->rgba_image();
    const auto cmap = Colormap::named("viridis");
    EXPECT_EQ(rgba.pixel(0, 1), cmap.rgba(0.0));  // row 0 drawn at the bottom
    EXPECT_EQ(rgba.pixel(0, 0), cmap.rgba(1.0));
    // A 2 by 2 matrix needs four values, and three are refused.
    EXPECT_THROW(ax->imshow({2, 2, {1, 2, 3}}), FigureError);
    EXPECT_THROW(ax->imshow({1, 1, {1}}, {.cmap = "nope"}), FigureError);
}

TEST(Tables, ColumnsSizedToTheirTexts) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto t = ax->table({{"Parâmetro", "Valor"}, {"a", "1.2345678"}},
                       {.cell_colours = {{"#dddddd", "#dddddd"}, {"white", "white"}}, .fontsize = 9, .row_scale = 1.5,
                        .bold_cells = {{0, 0}, {0, 1}}});
    fig.render();
    // Must be fatal, since the next check indexes the widths. They are measured from the texts
    // during rendering.
    ASSERT_EQ(t->column_widths().size(), 2u);
    EXPECT_GT(t->column_widths()[0], 0.0);
    EXPECT_TRUE(t->bold(0, 1));
    EXPECT_EQ(t->cell_colour(0, 0).name(), QString("#dddddd"));
    EXPECT_THROW(t->set_cell_colour(5, 0, Qt::red), FigureError);
}

TEST(Tables, TextColoursPerCell) {
    Figure fig;
    auto ax = fig.add_subplot();
    // Colours are given for the first row only, and the second falls back to the default.
    auto t = ax->table({{"MMMM"}, {"MMMM"}}, {.cell_colours = {{"black"}, {"black"}}, .text_colours = {{"white"}},
                                              .fontsize = 30});
    EXPECT_EQ(t->text_colour(0, 0), QColor(Qt::white));
    EXPECT_EQ(t->text_colour(1, 0), QColor(Qt::black));  // the default
    EXPECT_THROW(t->set_text_colour(0, 3, Qt::red), FigureError);
    EXPECT_THROW(ax->table({{"a"}}, {.text_colours = {{"nada"}}}), FigureError);
    const QImage img = fig.render();
    // Counts bright pixels in one of the two equal rows, staying 2 px inside its edges so that
    // borders and antialiasing are left out.
    const auto light_pixels = [&](int row) {
        const QRectF area = t->window_extent();
        const double h = area.height() / 2;
        int n = 0;
        for (int y = int(area.top() + row * h + 2); y < int(area.top() + (row + 1) * h - 2); ++y)
            for (int x = int(area.left() + 2); x < int(area.right() - 2); ++x)
                if (qGray(img.pixel(x, y)) > 200) ++n;
        return n;
    };
    EXPECT_GT(light_pixels(0), 50);  // white letters on black
    // Zero is exact: a single bright pixel here would mean that the white of row 0 leaked into row
    // 1.
    EXPECT_EQ(light_pixels(1), 0);   // black letters on black
}

TEST(Tables, CellPaddingWidensColumns) {
    Figure fig;  // 100 dpi: one point is 100/72 pixels
    auto ax = fig.add_subplot();
    auto tight = ax->table({{"abc"}}, {.fontsize = 10});
    auto roomy = ax->table({{"abc"}}, {.fontsize = 10, .cell_pad = 0.8});
    fig.render();
    // Padding is in font sizes and applies to both sides. The factor 0.5 is 0.8 less a default of
    // 0.3, so the column grows by 2 * 0.5 * 10 pt = 10 pt, or 13.89 px.
    EXPECT_NEAR(roomy->column_widths()[0] - tight->column_widths()[0], 2 * 0.5 * 10 * 100.0 / 72.0, 1e-6);
}

TEST(Artists, DrawingOrderAndRemoval) {
    Figure fig;
    auto ax = fig.add_subplot();
    ax->set_xlim(0, 1);
    ax->set_ylim(0, 1);
    // Created first but with the higher zorder, so drawing in order of creation would give the
    // wrong colour. Both fills cover the whole axes.
    auto under = ax->fill_between({0, 1}, {0, 0}, {1, 1}, {.facecolor = "blue", .zorder = 5});
    auto over = ax->fill_between({0, 1}, {0, 0}, {1, 1}, {.facecolor = "lime", .zorder = 1});
    QImage img = fig.render();
    const QPoint c = ax->axes_to_pixel(0.5, 0.5).toPoint();
    EXPECT_EQ(img.pixelColor(c), QColor("blue"));  // higher zorder drawn last
    EXPECT_TRUE(ax->remove(*under));
    img = fig.render();
    EXPECT_EQ(img.pixelColor(c), QColor("lime"));
    // The local pointer keeps the removed artist valid, so a second removal can be tried and
    // simply reports false.
    EXPECT_FALSE(ax->remove(*under));
}

TEST(ErrorBars, BoundsIncludeTheBars) {
    Figure fig;
    auto ax = fig.add_subplot();
    auto eb = ax->errorbar({1, 2}, {1, 2}, {0.5, 1.0}, {.fmt = "s", .color = "black", .markersize = 4, .capsize = 3, .label = "medidas",
                                                       .zorder = 4});
    const auto b = eb->data_bounds();
    ASSERT_TRUE(b);
    // The lowest bar end is 1 - 0.5 = 0.5 and the highest is 2 + 1 = 3, while the points alone
    // would give 1 to 2. No rendering is needed for data bounds.
    EXPECT_DOUBLE_EQ(b->ymin, 0.5);
    EXPECT_DOUBLE_EQ(b->ymax, 3.0);
    EXPECT_THROW(ax->errorbar({1, 2}, {1}, {}), FigureError);
}
