#pragma once
// Arrows on the figure: drawn in two clicks with a rubber-band preview, dragged keeping their
// length and direction, edited on a double or right click. On 2D axes they live in data
// coordinates; on 3D axes their ends lie on the floor (z = z_min) and are drawn in axes fractions
// computed from the current view, so they follow a rotation.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_events.h"
#include "figure/handles.h"
#include "figure/patches.h"
#include "figure/text.h"
#include "ui/annotations/canvas_listener.h"

namespace kovra {

namespace fig {
class Figure;
class FigureCanvas;
}  // namespace fig

class ArrowEditor;
class Dialogs;

// The ten styles the editor offers, in its order.
inline constexpr const char* ARROW_STYLES[] = {"->", "<-", "<->", "-|>", "<|-|>", "]-", "]-[", "fancy", "simple", "wedge"};
inline constexpr const char* DEFAULT_ARROW_STYLE = "-|>";

// `code` when it is one of ARROW_STYLES, else the default style.
std::string drawable_arrow_style(const std::string& code);

struct ArrowData {
    double x1 = 0.0, y1 = 0.0;   // tail, in the data coordinates of its axes
    double x2 = 0.0, y2 = 0.0;   // head
    std::string color = "darkred";
    double linewidth = 2.0;
    std::string arrowstyle = DEFAULT_ARROW_STYLE;
    double mutation = 20.0;
    std::string label;
    double label_size = 12.0;
    // On 3D axes: an end placed where the pointer's ray missed the floor, drawn by the linear map.
    bool tail_linear = false, head_linear = false;
    fig::Handle<fig::FancyArrowPatch> artist;
    fig::Handle<fig::Text> text_artist;
    fig::Handle<fig::Axes> ax;

    bool drawn() const { return artist.alive(); }
};

class ArrowManager : public QObject {
    Q_OBJECT
public:
    enum State { Idle = 0, WaitingOrigin = 1, WaitingDestination = 2 };

    ArrowManager(fig::FigureCanvas* canvas, std::shared_ptr<fig::Figure> figure, Dialogs* dialogs = nullptr,
                 QObject* parent = nullptr);
    ~ArrowManager() override;

    QPointer<fig::FigureCanvas> canvas;
    std::shared_ptr<fig::Figure> figure;
    std::vector<std::shared_ptr<ArrowData>> arrows;
    int state = Idle;
    std::shared_ptr<ArrowData> current_arrow;
    std::shared_ptr<ArrowData> _drag_arr;
    double _drag_dx = 0.0, _drag_dy = 0.0;

    void start_drawing() { state = WaitingOrigin; }
    // Every arrow, in order, taken off wherever it was drawn and drawn on `ax`.
    void render_all(const std::shared_ptr<fig::Axes>& ax);
    // Forgets every arrow (their drawn elements go too), the drawing state and any drag.
    void clear();

    void _on_press(const fig::MouseEvent& event);
    void _on_motion(const fig::MouseEvent& event);
    void _on_release(const fig::MouseEvent& event);

    // The arrow hit at `pixel` (the latest first), or null.
    std::shared_ptr<ArrowData> arrow_at(QPointF pixel) const;
    bool holds(const ArrowData* arrow) const;
    // Draws `arrow` on `ax`, which becomes its axes.
    void draw_arrow(ArrowData& arrow, const std::shared_ptr<fig::Axes>& ax);
    // Takes its drawn elements off (nothing happens through dead handles).
    static void remove_drawing(ArrowData& arrow);
    // After its ends moved: in place on 2D axes, drawn again on 3D axes.
    void update_drawing(ArrowData& arrow);
    // Draws again, on the current view, every arrow that lies on 3D axes (before each drawing).
    void refresh_3d();
    // The editor's actions; both do nothing for an arrow no longer in the list.
    void apply(ArrowData& arrow);
    void delete_arrow(const ArrowData& arrow);
    void open_editor(const std::shared_ptr<ArrowData>& arrow);
    ArrowEditor* editor() const;

    // The axes a new arrow belongs to: the first axes of the figure under the pointer.
    std::shared_ptr<fig::Axes> host_axes(const fig::MouseEvent& event) const;

private:
    void end_drag();

    Dialogs* dialogs_;
    CanvasListener listener_;
    QPointer<ArrowEditor> editor_;
};

}  // namespace kovra
