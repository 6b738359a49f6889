// 3D axes: scenes drawn whole, ordering of the floor against the surface, projection helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "figure/three_d/axes3d.h"
#include "figure/figure.h"
#include "figure/scales/ticker.h"
#include "figure/gallery_scenes.h"

namespace kovra::fig {
namespace {

SurfaceData ripple(int n) { return gallery::surface_grid(n, gallery::ripple); }

void dump(Figure& fig, const char* name) {
    const QByteArray dir = qgetenv("KOVRA_FIGURE_DUMP");
    if (!dir.isEmpty()) fig.render().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

double zmin_of(const SurfaceData& d) { return *std::min_element(d.z.begin(), d.z.end()); }
double zmax_of(const SurfaceData& d) { return *std::max_element(d.z.begin(), d.z.end()); }

// The full presentation with a floor map: every visible pixel of the surface's lower front part
// must show the surface, never the floor drawn over it.
TEST(Axes3DScene, SurfaceWithFloorProjection) {
    Figure fig;
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = ripple(200);
    const double lo = zmin_of(d), hi = zmax_of(d), offset = lo - 0.2 * (hi - lo);
    SurfaceOptions so;
    so.vmin = lo, so.vmax = hi, so.alpha = 0.9, so.max_samples = 50;
    auto surf = ax->plot_surface(d, so);
    EXPECT_EQ(surf->x().size(), 50u);
    PlaneContourOptions po;
    po.offset = offset, po.levels = 8, po.vmin = lo, po.vmax = hi, po.alpha = 0.85;
    auto floor = ax->contourf_on_plane(d, po);
    ax->set_zlim(offset, hi);
    ax->view_init(30, 180);
    fig.colorbar(surf, ax, ColorbarOptions{.shrink = 0.5});
    const QImage img = fig.render();
    dump(fig, "surface_cubo_floor");
    EXPECT_GT(ax->drawn_primitives(), 49u * 49u);
    // Tick labels never overlap.
    const auto& boxes = ax->drawn_tick_label_boxes();
    EXPECT_GE(boxes.size(), 6u);
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b) EXPECT_FALSE(boxes[a].intersects(boxes[b]));
    // Seen from above, a surface point in front is painted over the floor: the projected pixel of
    // a front-lower surface point has the surface's colour, not the floor's.
    const Projection3D proj = ax->projection();
    const QPointF at = Projection3D::to_pixel(proj.project({-9.5, 0.0, std::sin(9.5)}).xy(), ax->bbox());
    const QColor seen = img.pixelColor(at.toPoint());
    const QColor surface_colour = surf->cmap().color(surf->norm()(std::sin(9.5)));
    EXPECT_LT(std::abs(seen.hue() - surface_colour.hue()), 25) << seen.name().toStdString();
}

TEST(Axes3DScene, BarePresentationWithFloorPlaneAxesAndCut) {
    Figure fig;
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = ripple(200);
    const double lo = zmin_of(d), hi = zmax_of(d);
    SurfaceData plane;
    for (int k = 0; k < 20; ++k) plane.x.push_back(-10 + 20.0 * k / 19);
    plane.y = plane.x;
    plane.z.assign(400, lo);
    SurfaceOptions fo;
    fo.color = "whitesmoke", fo.alpha = 0.85, fo.zorder = 1;
    ax->plot_surface(plane, fo);
    PlaneContourOptions po;
    po.offset = lo, po.levels = 15, po.vmin = lo, po.vmax = hi, po.alpha = 0.85, po.zorder = 2;
    ax->contourf_on_plane(d, po);
    SurfaceOptions so;
    so.vmin = lo, so.vmax = hi, so.alpha = 0.9, so.rstride = 2, so.cstride = 2, so.antialiased = true, so.zorder = 4;
    ax->plot_surface(d, so);
    LineOptions axis_line;
    axis_line.color = "black", axis_line.linewidth = 1.5, axis_line.zorder = 0;
    ax->plot3D({-10, 12.5}, {0, 0}, {lo, lo}, axis_line);
    ax->plot3D({0, 0}, {-10, 12.5}, {lo, lo}, axis_line);
    TextOptions to;
    to.fontsize = 18, to.ha = "center", to.va = "center";
    ax->text3D(14, 0, lo, "x", to);
    ax->text3D(0, 14.375, lo, "y", to);
    std::vector<double> cx, cy, cz;
    for (int j = 0; j < 200; ++j) cx.push_back(d.x[j]), cy.push_back(0.0), cz.push_back(d.z[100 * 200 + j]);
    LineOptions cut;
    cut.color = "#2c3e50", cut.linewidth = 2.0, cut.label = "Corte 50%", cut.zorder = 10;
    ax->plot3D(cx, cy, cz, cut);
    ax->set_axis_on(false);
    ax->set_xlim(-10, 13.75);
    ax->set_ylim(-10, 13.75);
    ax->set_zlim(lo, hi);
    ax->view_init(30, 250);
    ax->legend();
    fig.render();
    dump(fig, "surface_wigner");
    EXPECT_TRUE(ax->drawn_tick_label_boxes().empty());
    ASSERT_TRUE(ax->get_legend());
}

TEST(Axes3DScene, ProjectionPointerAndRotation) {
    Figure fig;
    auto ax = fig.add_subplot_as<Axes3D>(1, 2, 2);
    ax->plot3D({0, 1}, {0, 2}, {0, 3});
    ax->view_init(30, -60);
    const Projected c = ax->project(0.5, 1.0, 1.5);
    EXPECT_NEAR(c.x, 0.0, 1e-9);
    EXPECT_NEAR(c.y, 0.0, 1e-9);
    // A click on the projected point of (0.2, 1.5, 0) lands there on the plane z = 0.
    const QPointF px = Projection3D::to_pixel(ax->project(0.2, 1.5, 0.0).xy(), ax->bbox());
    const auto hit = ax->pointer_on_plane(px, 0.0);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->x, 0.2, 1e-6);
    EXPECT_NEAR(hit->y, 1.5, 1e-6);
    const auto floor = ax->pixel_to_data(ax->data_to_pixel(0.7, 0.4));
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->x(), 0.7, 1e-6);
    // Dragging right by half the width turns the azimuth back by 90 degrees; up lowers the eye.
    const QRectF box = ax->bbox();
    ax->start_rotation(box.center());
    EXPECT_TRUE(ax->rotate_to(box.center() + QPointF(0.5 * box.width(), -0.1 * box.height())));
    EXPECT_NEAR(ax->azim(), -150.0, 1e-9);
    EXPECT_NEAR(ax->elev(), 12.0, 1e-9);
    ax->end_rotation();
    EXPECT_FALSE(ax->rotate_to(box.center()));
    ax->set_mouse_rotation(false);
    ax->start_rotation(box.center());
    EXPECT_FALSE(ax->rotating());
    // 3D axes beside a 2D one in a grid of panels.
    auto flat = fig.add_subplot(1, 2, 1);
    flat->plot({0, 1}, {1, 0});
    fig.render();
    EXPECT_LT(flat->bbox().right(), ax->bbox().left());
}

TEST(Thinning, StridesAndCaps) {
    EXPECT_EQ(thin_indices(5, 2, std::nullopt), (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(thin_indices(6, 2, std::nullopt), (std::vector<std::size_t>{0, 2, 4, 5}));
    const auto capped = thin_indices(200, 1, 50);
    ASSERT_EQ(capped.size(), 50u);
    EXPECT_EQ(capped.front(), 0u);
    EXPECT_EQ(capped.back(), 199u);
    EXPECT_EQ(thin_indices(30, 1, 50).size(), 30u);
}

}  // namespace
}  // namespace kovra::fig

namespace kovra::fig {
namespace {

// A tilted plane z = x over a 6 x 6 grid, a floor layer below it and a segment on it.
struct SceneFixture {
    SurfaceData surface;
    SceneFixture() {
        for (int k = 0; k < 6; ++k) surface.x.push_back(k), surface.y.push_back(k);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) surface.z.push_back(1.0 + 0.2 * j);
    }
};

std::vector<std::size_t> positions(const Scene3D& scene, const std::vector<std::size_t>& order, const void* owner) {
    std::vector<std::size_t> out;
    for (std::size_t r = 0; r < order.size(); ++r)
        if (scene.items()[order[r]].owner == owner) out.push_back(r);
    return out;
}

TEST(Scene3DOrder, FloorLayersSitBeyondOrBeforeTheSurfaceByTheEyeSide) {
    SceneFixture f;
    const Surface3D surf(f.surface);
    PlaneContourOptions po;
    po.offset = 0.0, po.levels = 4;
    const PlaneContourf3D floor(f.surface, po);
    SurfaceData plane = f.surface;
    std::fill(plane.z.begin(), plane.z.end(), 0.0);
    SurfaceOptions pl;
    pl.color = "whitesmoke", pl.zorder = 5;  // a higher hint than the map: drawn after it on the plane
    const Surface3D floor_plane(plane, pl);
    RenderContext ctx;
    for (const double elev : {35.0, -35.0}) {
        SCOPED_TRACE(elev);
        const Projection3D proj(elev, -60, {0, 5, 0, 5, 0, 2});
        Scene3D scene(proj, QRectF(0, 0, 500, 400), ctx);
        scene.set_reference_grid(&surf);
        floor.collect(scene);
        surf.collect(scene);
        floor_plane.collect(scene);
        const auto order = scene.order();
        ASSERT_EQ(order.size(), scene.items().size());
        const auto s = positions(scene, order, &surf), m = positions(scene, order, &floor), p = positions(scene, order, &floor_plane);
        ASSERT_FALSE(s.empty());
        ASSERT_FALSE(m.empty());
        // Coplanar layers follow their hints: the map, then the plane.
        EXPECT_LT(m.back(), p.front());
        if (elev > 0) EXPECT_LT(p.back(), s.front());  // seen from above the floor is behind
        else EXPECT_GT(m.front(), s.back());            // seen from below it is in front
    }
}

TEST(Scene3DOrder, LineOnTheSurfaceLeansTowardTheViewer) {
    SceneFixture f;
    const Surface3D surf(f.surface);
    // A cut along the row y = 2, on the surface, and a line just under it.
    LineOptions o;
    o.color = "black";
    const Line3D cut({0, 5}, {2, 2}, {1.0, 2.0}, o);
    const Line3D under({0, 5}, {2.5, 2.5}, {0.5, 1.5}, o);
    RenderContext ctx;
    const Projection3D proj(30, -60, {0, 5, 0, 5, 0, 2});
    Scene3D scene(proj, QRectF(0, 0, 500, 400), ctx);
    scene.set_reference_grid(&surf);
    surf.collect(scene);
    cut.collect(scene);
    under.collect(scene);
    const auto order = scene.order();
    std::vector<std::size_t> rank(order.size());
    for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
    auto quad_rank = [&](int i, int j) {
        for (std::size_t k = 0; k < scene.items().size(); ++k)
            if (scene.items()[k].cell_i == i && scene.items()[k].cell_j == j) return rank[k];
        return std::size_t{0};
    };
    const Vec3 eye = proj.eye_data();
    ASSERT_LT(eye.y, 0.0);  // the eye is on the low-y side: row 1 is nearer than row 2
    for (std::size_t k = 0; k < scene.items().size(); ++k) {
        const Primitive3D& it = scene.items()[k];
        const int j = static_cast<int>(std::floor(std::clamp(it.anchor.x, 0.0, 4.999)));
        if (it.owner == &cut) {
            // Drawn after both cells it borders, so the surface never hides its visible side.
            EXPECT_GT(rank[k], quad_rank(1, j));
            EXPECT_GT(rank[k], quad_rank(2, j));
        } else if (it.owner == &under) {
            // Below the surface, seen from above: before the cell over it.
            EXPECT_LT(rank[k], quad_rank(2, j));
        }
    }
}

std::shared_ptr<Axes3D> surface_with_bar(Figure& fig, std::shared_ptr<Colorbar>* bar) {
    auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
    const SurfaceData d = ripple(40);
    auto surf = ax->plot_surface(d, {.alpha = 0.9});
    ax->set_xlabel("x", {.fontsize = 14});
    ax->set_ylabel("y", {.fontsize = 14});
    ax->set_zlabel("z", {.fontsize = 14});
    *bar = fig.colorbar(surf, ax, ColorbarOptions{.shrink = 0.5});
    return ax;
}

// The bar sits a plain gap after what the 3D axes drew (not after its wider area), at every view,
// and never over it.
TEST(Axes3DColorbar, BarFollowsTheProjectedBox) {
    Figure fig;
    std::shared_ptr<Colorbar> bar;
    auto ax = surface_with_bar(fig, &bar);
    const double W = fig.width_px();
    for (const double azim : {180.0, -60.0, 45.0, 0.0, 120.0}) {
        SCOPED_TRACE(azim);
        ax->view_init(30, azim);
        fig.render();
        const QRectF content = ax->drawn_content_extent();
        ASSERT_FALSE(content.isNull());
        const double gap = bar->bbox().left() - content.right();
        const double plain_gap = bar->options().pad * fig.axes_rect(*ax)[2] * W;
        EXPECT_GT(gap, 0.5 * plain_gap) << "the bar touches the 3D axes";
        EXPECT_LT(gap, plain_gap + 1.5) << "the bar is left far from the 3D axes";
        // A second drawing with nothing changed keeps the bar where it is.
        const QRectF before = bar->bbox();
        fig.render();
        EXPECT_EQ(bar->bbox(), before);
    }
}

// The three far panes are light grey with grid lines at every tick, chosen by the view; the bare
// presentation hides them with everything else.
TEST(Axes3DPanes, FarPanesGreyWithGridAndHiddenWhenBare) {
    auto grey_share = [](const QImage& img, QPointF at) {
        int grey = 0, n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx, ++n) {
                const QColor c = img.pixelColor(at.toPoint() + QPoint(dx, dy));
                if (c.red() == c.green() && c.green() == c.blue() && c.red() >= 228 && c.red() <= 246) ++grey;
            }
        return static_cast<double>(grey) / n;
    };
    for (const double azim : {-60.0, 30.0, 120.0, -150.0}) {
        SCOPED_TRACE(azim);
        Figure fig;
        auto ax = fig.add_subplot_as<Axes3D>(1, 1, 1);
        ax->plot3D({0, 1}, {0, 1}, {0, 1});
        ax->set_xlim(-10, 10);
        ax->set_ylim(-10, 10);
        ax->set_zlim(-10, 10);
        ax->view_init(30, azim);
        const QImage img = fig.render();
        const Projection3D proj = ax->projection();
        const Limits3D l = proj.limits();
        const Vec3 eye = proj.eye_box();
        const double xf = eye.x > 0 ? l.x0 : l.x1, yf = eye.y > 0 ? l.y0 : l.y1;
        auto px = [&](double x, double y, double z) { return Projection3D::to_pixel(proj.project({x, y, z}).xy(), ax->bbox()); };
        // Between grid lines, high on the two far walls and on the floor's far half.
        auto mid = [](const std::vector<double>& t, double lo, double hi) {
            return t.size() >= 2 ? 0.5 * (t[t.size() - 2] + t.back()) : 0.5 * (lo + hi);
        };
        const double xm = mid(ax->xaxis().drawn_ticks, l.x0, l.x1), ym = mid(ax->yaxis().drawn_ticks, l.y0, l.y1);
        const double zm = mid(ax->zaxis().drawn_ticks, l.z0, l.z1);
        for (const QPointF at : {px(xf, ym, zm), px(xm, yf, zm)}) EXPECT_GT(grey_share(img, at), 0.6);
        // Grid lines on the far walls at every z tick.
        ASSERT_GE(ax->zaxis().drawn_ticks.size(), 2u);
        for (const double t : ax->zaxis().drawn_ticks) {
            const QPointF at = px(xf, 0.5 * (l.y0 + l.y1) + 0.013 * (l.y1 - l.y0), t);
            int darkest = 255;
            for (int dy = -2; dy <= 2; ++dy) darkest = std::min(darkest, img.pixelColor(at.toPoint() + QPoint(0, dy)).red());
            EXPECT_LT(darkest, 215) << "no grid line at z = " << t;
        }
        ax->set_axis_on(false);
        const QImage bare = fig.render();
        EXPECT_EQ(bare.pixelColor(px(xf, ym, zm).toPoint()), QColor(Qt::white));
    }
}

// Axis labels run along their edges (an edge close to vertical gives an upright label) and stay
// clear of every tick label; the title sits right above the drawing.
TEST(Axes3DLabels, FollowTheirEdgesClearOfTickLabels) {
    for (const double azim : {180.0, -60.0, 30.0, 100.0}) {
        SCOPED_TRACE(azim);
        Figure fig;
        std::shared_ptr<Colorbar> bar;
        auto ax = surface_with_bar(fig, &bar);
        ax->set_xlabel("eixo x (m)", {.fontsize = 12});
        ax->set_ylabel("eixo y (m)", {.fontsize = 12});
        ax->set_zlabel("altura (m)", {.fontsize = 12});
        ax->set_title("Superfície", {.fontsize = 14, .pad = 6});
        ax->view_init(30, azim);
        fig.render();
        dump(fig, ("labels_" + std::to_string(static_cast<int>(azim))).c_str());
        const auto& shapes = ax->drawn_axis_label_shapes();
        for (int a = 0; a < 3; ++a) {
            ASSERT_FALSE(shapes[a].isEmpty()) << a;
            for (const QRectF& t : ax->drawn_tick_label_boxes())
                EXPECT_FALSE(shapes[a].boundingRect().intersects(t) &&
                             !shapes[a].intersected(QPolygonF(t)).isEmpty())
                    << "label " << a << " over a tick label";
            for (int b = a + 1; b < 3; ++b) EXPECT_TRUE(shapes[a].intersected(shapes[b]).isEmpty());
        }
        // The z edge is vertical on screen: its label reads upwards.
        const QRectF z = shapes[2].boundingRect();
        EXPECT_GT(z.height(), 2.0 * z.width());
        EXPECT_LT(ax->drawn_content_extent().top() - ax->bbox().top(), ax->bbox().height());
    }
    // Seen along x (azimuth 180), the x edge runs nearly upright: so does its label.
    Figure fig;
    std::shared_ptr<Colorbar> bar;
    auto ax = surface_with_bar(fig, &bar);
    ax->set_xlabel("eixo x (m)", {.fontsize = 12});
    ax->view_init(30, 180);
    fig.render();
    const QRectF x = ax->drawn_axis_label_shapes()[0].boundingRect();
    EXPECT_GT(x.height(), x.width());
}

// Tick marks cross their edge in the plane of its pane: a sixtieth of the box inwards and half
// that outwards, long enough to read (the old outward-only marks were 3.5 points, 4.9 pixels).
TEST(Axes3DTicks, MarksCrossTheirEdgeAndAreLongEnoughToRead) {
    for (const double azim : {180.0, -60.0, 30.0}) {
        SCOPED_TRACE(azim);
        Figure fig;
        std::shared_ptr<Colorbar> bar;
        auto ax = surface_with_bar(fig, &bar);
        ax->view_init(30, azim);
        fig.render();
        const auto& marks = ax->drawn_tick_marks();
        double longest = 0.0;
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(a);
            ASSERT_GE(marks[a].size(), 3u);
            // The feet, a third of the way in, lie on one straight edge.
            const auto foot = [](const QLineF& m) { return m.p1() + (m.p2() - m.p1()) / 3.0; };
            const QPointF first = foot(marks[a].front());
            const QPointF along = foot(marks[a].back()) - first;
            const auto side = [&](QPointF p) { return along.x() * (p.y() - first.y()) - along.y() * (p.x() - first.x()); };
            for (const QLineF& m : marks[a]) {
                EXPECT_NEAR(side(foot(m)) / std::hypot(along.x(), along.y()), 0.0, 0.5);
                if (m.length() < 1.0) continue;  // seen end on
                EXPECT_LT(side(m.p1()) * side(m.p2()), 0.0) << "the mark does not cross its edge";
                longest = std::max(longest, m.length());
            }
        }
        EXPECT_GT(longest, 7.0);
    }
}

}  // namespace
}  // namespace kovra::fig
