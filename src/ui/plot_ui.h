#pragma once
// The plot workspace: the figure, its canvas and toolbar, the engines and the annotation
// managers, and the actions bound to the panel's buttons and to the keyboard shortcuts.
#include <QFrame>
#include <QRectF>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/experimental_engine.h"
#include "core/batch/batch_engine.h"
#include "core/plot/plot_engine.h"
#include "core/results/result_text.h"
#include "figure/handles.h"
#include "ui/project/project_value.h"

class QMimeData;
class QPushButton;

namespace kovra {

namespace fig {
class Axes;
class Line2D;
struct MouseEvent;
class Figure;
class FigureCanvas;
class NavigationToolbar;
struct PickEvent;
}  // namespace fig

class ArrowManager;
class CurveDragManager;
class LegendEditor;
class TextBoxManager;

class Dialogs;
class MainMenu;
class ShortcutFilter;
class SidebarUI;

class PlotUI : public QFrame {
    Q_OBJECT
public:
    // The panel must exist already: construction binds its buttons.
    explicit PlotUI(MainMenu* parent, const std::string& mode = "theoretical");
    ~PlotUI() override;

    // Fields in construction order.
    MainMenu* app_parent;
    std::string mode;
    PlotEngine plot_engine;
    ExperimentalEngine exp_engine;
    BatchEngine batch_engine{exp_engine};
    std::string last_saved_file;
    std::string _exp_file;
    std::vector<std::string> _tl_files;
    std::vector<std::pair<double, double>> _baseline_pts;
    bool _baseline_mode = false;
    std::optional<int> _baseline_cid;
    std::vector<fig::Handle<fig::Line2D>> _baseline_artists;
    std::shared_ptr<fig::Figure> figure;
    fig::FigureCanvas* canvas = nullptr;
    fig::NavigationToolbar* toolbar = nullptr;
    // Made after the canvas and the bindings; children of the workspace.
    TextBoxManager* text_manager = nullptr;
    ArrowManager* arrow_manager = nullptr;
    CurveDragManager* curve_drag = nullptr;
    // The legend dialog opened last (null when none is open).
    QPointer<LegendEditor> legend_editor;

    void connect_controls();

    void draw();
    void draw_theoretical();
    // The experimental environment: reading a data file (its dialog, or a given path) and
    // drawing the chosen columns through the treatment chain (ui/experimental/).
    void import_file();
    void _open_data_file(const std::string& path);
    void draw_experimental();
    // The fit of the last experimental drawing (none when it drew no fit), and the action that
    // copies it to the clipboard as tab-separated text (ui/results/).
    std::optional<FitSummary> _last_fit;
    void copy_fit_result();
    // The curve of the last thermal-lens average (of files or of cycles) with its σ, and the
    // CSV exports of it and of the batch parameter table (ui/results/).
    struct AveragedCurve {
        Array t, mean, sigma;
    };
    std::optional<AveragedCurve> _last_average;
    void tl_export_average();
    void batch_export_table();
    // Files dragged onto the window: taken in the experimental environment only; one data file
    // opens as through the open button, anything else is refused with a short message.
    bool accepts_data_drop(const QMimeData* mime) const;
    void drop_data(const QMimeData* mime);
    // A mosaic panel of the experimental environment whose one 2D expression names a data column
    // (of the loaded table, or "Canal <n>" / "dados"); it is drawn against the X column.
    bool _is_data_panel(const std::string& graph_t, const std::vector<std::string>& exprs) const;
    // kovra::Error "Carregue um arquivo de dados primeiro." without a file or an X column.
    void _plot_data_panel(const std::shared_ptr<fig::Axes>& ax, const std::string& column, double lw);
    // The axes to draw on: in overlay mode the figure's first axes when its kind fits, else a new
    // one filling the figure.
    std::shared_ptr<fig::Axes> _get_or_create_ax(bool needs_3d, bool needs_polar, bool overlay);
    // Draws one graph type on `ax`; an unknown type draws nothing. Mosaic mode adds no colour bar
    // and no derivative axis.
    void _plot_one_panel(const std::shared_ptr<fig::Axes>& ax, const std::string& graph_t,
                         const std::vector<std::string>& exprs, const ParameterSet& params, double xmin,
                         double xmax, double ymin, double ymax, int res, double lw, const std::string& cmap,
                         double alpha_s = 0.9, double alpha_f = 0.85, double azim = 250, double elev = 30,
                         const std::string& style_3d = "Cubo Completo",
                         const std::vector<std::string>& custom_colors = {},
                         const std::vector<CrossSection>& cross_secs = {}, bool show_colorbar = false,
                         bool show_floor = false, bool show_derivative = false, bool mosaic_mode = false);
    void _toggle_or_mosaic();

    // Mosaics: the Graph tab's section, and the mosaic(...) command of the expression field.
    void draw_mosaic();
    // `text` is the expression field's text; it is trimmed here, and fault positions count in it.
    void _draw_mosaic_from_expr(const std::string& text);
    // Top-level comma-separated pieces of `text` (commas inside parentheses stay); not trimmed.
    static std::vector<std::string> _split_mosaic_tokens(const std::string& text);

    // Theoretical tools: the definite integral of the first expression, and the map of a surface.
    void show_theoretical_integral();
    void convert_to_2d_map();

    // Figure export and project files (the File tab and Ctrl+P, Ctrl+E, Ctrl+Shift+S, Ctrl+S, Ctrl+O).
    void save_png();
    void save_pdf();
    void save_project();
    void quick_save();
    void load_project();
    // Writes the panel's current state as a project file; kovra::Error saying why on failure.
    void _write_project(const std::string& path);
    // Values of the last opened project for the controls this environment lacks: written back
    // by the next save instead of their defaults.
    std::map<std::string, project::Value> _carried_members;

    // Thermal-lens averaging (ui/experimental/): the list of files to average point by point,
    // their mean with its fit, and the mean cycle of the loaded file.
    void tl_add_file();
    void tl_clear_files();
    void tl_plot_average();
    void tl_plot_intra();
    void _tl_update_label();

    // Batches of samples (ui/batch/): adding and emptying, the fit with its report table, the
    // calibration line and the stacked curves.
    void batch_add_sample();
    void batch_clear();
    void _batch_update_label();
    // Fits every sample with the panel's settings behind a modal progress dialog whose Cancel
    // stops after the samples in progress; returns the fit choice used. Errors pass to the caller.
    std::string _batch_fit();
    void batch_fit_table();
    // The fit report of the batch as fitted: the samples with their fits above the table.
    void _draw_batch_report();
    // Room between the report's panels for a table (its drawn pixel box) taller than its panel.
    void _fit_table_room(fig::Axes& bottom, const QRectF& table);
    void batch_calibration();
    void batch_spectra();

    void _clear_canvas();
    // A cleared figure (annotations kept in their lists) with one axes filling it, for the
    // analysis views.
    std::shared_ptr<fig::Axes> _new_view_axes();
    // Text boxes, then arrows, drawn again on `ax` (after a drawing that keeps them).
    void _render_annotations(const std::shared_ptr<fig::Axes>& ax);
    // Empties both annotation lists and lets go of a dragged curve (for figures replaced whole).
    void _clear_annotations();
    // A left double click or a right click on a legend opens its editor.
    void _on_legend_pick(const fig::PickEvent& event);
    void _overlay_draw();
    void _add_textbox();
    void _start_arrow();

    // Experimental tools on the raw columns of the loaded file: the total area, the hand-marked
    // baseline and the Raman deconvolution view.
    void show_integral();
    void start_manual_baseline();
    void _baseline_click(const fig::MouseEvent& event);
    void apply_manual_baseline();
    void clear_manual_baseline();
    void deconvolve_raman();

    // Axes styling: title and labels, then colours, box, grid, legend, axis window and tick
    // numbers from the Style and Graph tabs. A null panel or an absent control takes its fallback.
    static void _apply_labels(fig::Axes& ax, const SidebarUI* s);
    static void apply_style(fig::Axes& ax, const SidebarUI* s);
    // The face colour of the figure and of every axes, and the text colour of every text, tick and
    // border drawn on it (twins, colour bars, overlays, mosaic panels, boxed notes), light or dark
    // as "Modo Escuro" says. apply_style calls it; a mosaic, which is not styled, calls it alone.
    static void apply_theme_colors(fig::Figure& figure, const SidebarUI* s);
    // The colour of an error text drawn inside a panel: red, a lighter red on the dark face.
    static const char* error_text_color(const SidebarUI* s);
    // The dark-mode option of the Style tab (off without a panel), and the text colour it gives.
    static bool _dark_mode(const SidebarUI* s);
    static std::string _text_color(const SidebarUI* s);

    SidebarUI* sidebar() const;
    Dialogs& dialogs() const;

private:
    using Action = void (PlotUI::*)();
    void _build_canvas();
    void _build_annotations();
    // Enter on the canvas ends baseline marking; connected once with the canvas.
    void _connect_baseline_keys();
    // The hand-marked points' counter in the Raman sub-tab.
    void _update_baseline_label();
    // Runs an action to its end with the UI marked busy; a failure it did not handle itself
    // ends in an "Erro" box instead of escaping into the event loop.
    void run_action(Action action);
    void bind(QPushButton* button, Action action);
    bool figure_has_axes() const;
    // The twin "d/dx" axis of a 2D panel: its lines are replaced by the derivatives of `exprs`.
    void _draw_derivative_axis(const std::shared_ptr<fig::Axes>& ax, const std::vector<std::string>& exprs,
                               const ParameterSet& params, double xmin, double xmax, int res);

    QPointer<ShortcutFilter> shortcuts_;
};

}  // namespace kovra
