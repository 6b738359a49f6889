#pragma once
// The control panel: a scrollable 330 px column holding every setting as a named control.
// A control the environment does not offer stays nullptr; readers then take their fallback.
#include <QScrollArea>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/panel/widgets/entry.h"
#include "ui/panel/widgets/readers.h"
#include "ui/panel/widgets/slider_row.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace kovra {

class Dialogs;

class SidebarUI : public QScrollArea {
    Q_OBJECT
public:
    // Builds the whole panel at once. Buttons are created without actions: the workspace binds
    // them (PlotUI::connect_controls). Throws kovra::Error for an unknown environment.
    explicit SidebarUI(QWidget* parent, const std::string& mode = "theoretical");

    // Shared builders of every tab. Each appends to `parent`.
    static QFrame* _section_header(QVBoxLayout* parent, const QString& text, const QString& color = {},
                                   const QString& icon = {});
    static std::pair<SliderRow*, QLabel*> _slider_row(QVBoxLayout* parent, const QString& caption,
                                                      double from, double to, int steps, double initial,
                                                      const QString& unit = {}, SliderFormat format = {});
    static void _sep(QVBoxLayout* parent);

    // Page layout of a tab, for the tab builders.
    static QVBoxLayout* page_layout(QWidget* page);

    bool experimental() const { return mode == "experimental"; }

    std::string mode;
    bool _mosaic_expanded = false;
    // The program's dialogs, for the panel's own pickers; set by the main window.
    Dialogs* dialogs = nullptr;

    QLabel* banner_title = nullptr;
    QLabel* environment_badge = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* _tab_graph = nullptr;
    QWidget* _tab_style = nullptr;
    QWidget* _tab_advanced = nullptr;
    QWidget* _tab_file = nullptr;
    QWidget* _tab_analysis = nullptr;  // experimental only

    QPushButton* plot_button = nullptr;
    QCheckBox* overlay_mode = nullptr;

    // Graph tab, theoretical "Tipo e Expressão".
    QComboBox* graph_type = nullptr;
    QCheckBox* polar_degrees = nullptr;
    Entry* expression_entry = nullptr;
    TextBox* params_box = nullptr;  // on the Análise tab in the experimental environment
    QPushButton* theo_calc_integral_btn = nullptr;

    // Graph tab, experimental data file, columns, curve format and quick area.
    QLabel* file_label = nullptr;
    QPushButton* load_data_btn = nullptr;
    QComboBox* col_x_selector = nullptr;
    QComboBox* col_y_selector = nullptr;
    Entry* legend_label = nullptr;
    QComboBox* exp_line_style = nullptr;
    QComboBox* exp_marker = nullptr;
    SliderRow* exp_marker_size = nullptr;
    Entry* exp_color_entry = nullptr;
    QPushButton* exp_color_btn = nullptr;  // the colour picker beside exp_color_entry
    QPushButton* calc_integral_btn = nullptr;
    // Replaces the colour entry's text with the colour chosen in the dialog; cancel keeps it.
    void _pick_exp_color();

    // Graph tab, both environments.
    Entry* xmin = nullptr;
    Entry* xmax = nullptr;
    Entry* ymin = nullptr;
    Entry* ymax = nullptr;
    QCheckBox* fix_axis_window = nullptr;
    QCheckBox* apply_limits_exp = nullptr;  // experimental only
    QPushButton* add_textbox_btn = nullptr;
    QPushButton* add_arrow_btn = nullptr;

    // Style tab
    Entry* title_entry = nullptr;
    Entry* xlabel_entry = nullptr;
    Entry* ylabel_entry = nullptr;
    Entry* zlabel_entry = nullptr;
    SliderRow* font_size_slider = nullptr;
    SliderRow* linewidth_slider = nullptr;
    Entry* curve_colors_entry = nullptr;
    std::vector<QPushButton*> _palette_buttons;  // in palette order; unknown colours are skipped
    QCheckBox* show_derivative_theo = nullptr;   // theoretical only
    QComboBox* cmap_selector = nullptr;
    QCheckBox* dark_mode = nullptr;
    QCheckBox* show_grid = nullptr;
    QCheckBox* box_style = nullptr;
    QCheckBox* show_colorbar = nullptr;
    QCheckBox* show_x_labels = nullptr;
    QCheckBox* show_y_labels = nullptr;
    QCheckBox* show_z_labels = nullptr;
    QCheckBox* show_legend = nullptr;
    QComboBox* legend_position = nullptr;
    SliderRow* legend_fontsize_slider = nullptr;
    QCheckBox* legend_frame_cb = nullptr;
    QCheckBox* legend_shadow_cb = nullptr;
    // Appends one colour to curve_colors_entry, joined by ", ".
    void _append_color(const QString& color);
    // End of Style tab

    // Advanced tab
    QComboBox* axis_3d_style = nullptr;
    SliderRow* resolution_slider = nullptr;
    SliderRow* alpha_slider = nullptr;
    SliderRow* alpha_floor_slider = nullptr;
    SliderRow* azim_slider = nullptr;
    SliderRow* elev_slider = nullptr;
    QCheckBox* show_cross_sections = nullptr;   // theoretical only, down to quick_2d_btn
    SliderRow* cross_section_count = nullptr;
    QLabel* _cross_lbl = nullptr;                // the count label of cross_section_count
    Entry* cross_positions = nullptr;
    QCheckBox* show_floor_map = nullptr;
    QPushButton* quick_2d_btn = nullptr;
    // End of Advanced tab

    // File tab
    QPushButton* save_proj_btn = nullptr;
    QPushButton* quick_save_btn = nullptr;
    QPushButton* load_proj_btn = nullptr;
    QPushButton* export_png = nullptr;
    QPushButton* export_pdf = nullptr;
    QLabel* _shortcut_card = nullptr;
    QPushButton* back_btn = nullptr;
    // End of File tab

    // Análise tab (experimental only)
    QTabWidget* analysis_subtabs = nullptr;
    QComboBox* fit_type = nullptr;
    QPushButton* fit_copy_btn = nullptr;  // copies the last fit drawn as tab-separated text
    QComboBox* norm_type = nullptr;
    QCheckBox* apply_smooth = nullptr;
    SliderRow* smooth_window = nullptr;
    QCheckBox* show_derivative = nullptr;
    QCheckBox* show_integral = nullptr;
    QPushButton* calc_integral_btn_analysis = nullptr;  // same text and action as calc_integral_btn
    QCheckBox* apply_baseline = nullptr;
    QComboBox* baseline_method = nullptr;
    Entry* baseline_lambda = nullptr;
    QComboBox* tl_col_x = nullptr;
    QComboBox* tl_col_y = nullptr;
    QPushButton* tl_add_file_btn = nullptr;
    QLabel* tl_files_label = nullptr;
    QCheckBox* tl_show_std = nullptr;
    QPushButton* tl_average_btn = nullptr;
    QPushButton* tl_clear_btn = nullptr;
    Entry* tl_n_cycles = nullptr;
    QCheckBox* tl_intra_normalize = nullptr;
    QPushButton* tl_intra_btn = nullptr;
    QPushButton* tl_export_btn = nullptr;  // the last averaged curve with its σ as CSV
    QComboBox* raman_n_peaks = nullptr;
    QComboBox* raman_peak_type = nullptr;
    QPushButton* raman_deconv_btn = nullptr;
    QLabel* manual_baseline_label = nullptr;
    QPushButton* manual_baseline_btn = nullptr;
    QPushButton* manual_baseline_apply_btn = nullptr;
    QPushButton* manual_baseline_clear_btn = nullptr;
    QComboBox* batch_col_x = nullptr;
    QComboBox* batch_col_y = nullptr;
    QPushButton* batch_add_btn = nullptr;
    QPushButton* batch_clear_btn = nullptr;
    QLabel* batch_files_label = nullptr;
    Entry* batch_param_keys = nullptr;
    Entry* batch_param_scale = nullptr;
    Entry* batch_beam_radius = nullptr;
    QCheckBox* batch_avg_cycles = nullptr;
    Entry* batch_n_cycles = nullptr;
    Entry* batch_geo_m = nullptr;
    Entry* batch_geo_M = nullptr;
    Entry* batch_geo_V = nullptr;
    QCheckBox* batch_square = nullptr;
    QPushButton* batch_fit_btn = nullptr;
    QPushButton* batch_export_btn = nullptr;  // the parameter table with standard errors as CSV
    Entry* batch_calib_key = nullptr;
    Entry* batch_calib_scale = nullptr;
    Entry* batch_calib_cats = nullptr;
    QPushButton* batch_calib_btn = nullptr;
    QCheckBox* batch_normalize = nullptr;
    SliderRow* batch_offset = nullptr;
    QPushButton* batch_spectra_btn = nullptr;
    // End of Análise tab

    // Mosaic section
    QFrame* _mosaic_header = nullptr;
    QLabel* _mosaic_toggle_lbl = nullptr;
    QWidget* _mosaic_container = nullptr;
    QComboBox* mosaic_rows = nullptr;
    QComboBox* mosaic_cols = nullptr;
    TextBox* mosaic_expressions = nullptr;
    TextBox* mosaic_titles = nullptr;
    TextBox* mosaic_params = nullptr;
    QCheckBox* mosaic_share_x = nullptr;
    QCheckBox* mosaic_share_y = nullptr;
    Entry* mosaic_xmin = nullptr;
    Entry* mosaic_xmax = nullptr;
    QPushButton* mosaic_button = nullptr;
    QPushButton* mosaic_clear_btn = nullptr;
    // Opens the section when closed, closes it when open.
    void _toggle_mosaic();
    // Pick handler of graph_type: a mosaic entry opens the section and presets the grid size.
    void _on_graph_type_changed(const QString& picked);
    // End of Mosaic section

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build_banner(QVBoxLayout* column);
    void _build_tabs(QVBoxLayout* column);
    // Generate and overlay stay pinned under the scrolling column, always in view.
    void _build_generate();
    void _place_footer();
    QWidget* _footer = nullptr;
    void _fit_tabs_to_current_page();
    void _build_graph_tab();
    void _build_theoretical_expression(QVBoxLayout* page);
    void _build_graph_tab_experimental(QVBoxLayout* page);
    void _build_analysis_tab();
    void _build_axis_range(QVBoxLayout* page);
    void _build_annotations(QVBoxLayout* page);
    // Style tab, Advanced tab, Mosaic section builders
    void _build_style_tab();
    void _build_advanced_tab();
    void _build_file_tab();
    void _build_mosaic_section(QVBoxLayout* parent);
    void _fill_mosaic_container(QWidget* container);
};

// Small labelled pieces shared by the tab builders.
QLabel* make_caption(QVBoxLayout* parent, const QString& text, int size = 11);
QLabel* make_help(QVBoxLayout* parent, const QString& text, int size = 10, bool monospace = false,
                  int width = 306);
QCheckBox* make_check(QVBoxLayout* parent, const QString& text, int size = 11);

}  // namespace kovra
