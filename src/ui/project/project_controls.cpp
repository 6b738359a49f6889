/*
 * Links the names of stored controls to the panel's widgets and moves values both ways. A name is
 * resolved through one table of accessors; the resulting widget is then read by written_value on
 * saving or filled by restore_control on opening. Both choose the widget class from the member's
 * kind and confirm it with qobject_cast, so a null or mismatched widget is tolerated. What a
 * stored JSON value means as text, number or flag is decided by the stored_* functions, not here.
 */
#include "ui/project/project_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <array>
#include <utility>

#include "ui/panel/sidebar_ui.h"

namespace kovra::project {

namespace {

using Accessor = QWidget* (*)(const SidebarUI&);

// Each instantiation is a plain function of one signature, so pointers to members of different
// widget types fit in one table. The member's pointer converts to QWidget* on return, which needs
// the widget classes to be complete here.
template <auto M>
QWidget* get(const SidebarUI& s) {
    return s.*M;
}

// Every stored control by name. A member the environment lacks is nullptr and counts as absent:
// its stored value is carried through, or its default written.
const std::array<std::pair<std::string_view, Accessor>, 40> CONTROLS = {{
    {"graph_type", &get<&SidebarUI::graph_type>},
    {"expression_entry", &get<&SidebarUI::expression_entry>},
    {"params_box", &get<&SidebarUI::params_box>},
    {"xmin", &get<&SidebarUI::xmin>},
    {"xmax", &get<&SidebarUI::xmax>},
    {"ymin", &get<&SidebarUI::ymin>},
    {"ymax", &get<&SidebarUI::ymax>},
    {"title_entry", &get<&SidebarUI::title_entry>},
    {"xlabel_entry", &get<&SidebarUI::xlabel_entry>},
    {"ylabel_entry", &get<&SidebarUI::ylabel_entry>},
    {"zlabel_entry", &get<&SidebarUI::zlabel_entry>},
    {"cmap_selector", &get<&SidebarUI::cmap_selector>},
    {"font_size_slider", &get<&SidebarUI::font_size_slider>},
    {"linewidth_slider", &get<&SidebarUI::linewidth_slider>},
    {"alpha_slider", &get<&SidebarUI::alpha_slider>},
    {"alpha_floor_slider", &get<&SidebarUI::alpha_floor_slider>},
    {"azim_slider", &get<&SidebarUI::azim_slider>},
    {"elev_slider", &get<&SidebarUI::elev_slider>},
    {"resolution_slider", &get<&SidebarUI::resolution_slider>},
    {"dark_mode", &get<&SidebarUI::dark_mode>},
    {"show_grid", &get<&SidebarUI::show_grid>},
    {"box_style", &get<&SidebarUI::box_style>},
    {"overlay_mode", &get<&SidebarUI::overlay_mode>},
    {"fix_axis_window", &get<&SidebarUI::fix_axis_window>},
    {"show_x_labels", &get<&SidebarUI::show_x_labels>},
    {"show_y_labels", &get<&SidebarUI::show_y_labels>},
    {"show_z_labels", &get<&SidebarUI::show_z_labels>},
    {"norm_type", &get<&SidebarUI::norm_type>},
    {"fit_type", &get<&SidebarUI::fit_type>},
    {"apply_smooth", &get<&SidebarUI::apply_smooth>},
    {"smooth_window", &get<&SidebarUI::smooth_window>},
    {"show_cross_sections", &get<&SidebarUI::show_cross_sections>},
    {"cross_section_count", &get<&SidebarUI::cross_section_count>},
    {"cross_positions", &get<&SidebarUI::cross_positions>},
    {"axis_3d_style", &get<&SidebarUI::axis_3d_style>},
    {"curve_colors_entry", &get<&SidebarUI::curve_colors_entry>},
    {"exp_line_style", &get<&SidebarUI::exp_line_style>},
    {"exp_marker", &get<&SidebarUI::exp_marker>},
    {"exp_marker_size", &get<&SidebarUI::exp_marker_size>},
    {"exp_color_entry", &get<&SidebarUI::exp_color_entry>},
}};

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// findText matches the whole text, case included, and gives -1 when there is no such item; only an
// editable box can then take the text as typed.
void restore_combo(QComboBox& box, const QString& text) {
    const int at = box.findText(text);
    if (at >= 0) {
        box.setCurrentIndex(at);
    } else if (box.isEditable()) {
        box.setEditText(text);
    }
    // A fixed list keeps its value rather than picking something the file did not ask for.
}

}  // namespace

// An unknown name and a null panel member give the same nullptr. The accessor test covers table
// rows left unfilled, which std::array would give a null function pointer.
QWidget* control_of(const SidebarUI& panel, std::string_view control) {
    for (const auto& [name, accessor] : CONTROLS)
        if (name == control) return accessor ? accessor(panel) : nullptr;
    return nullptr;
}

Value written_value(const Member& m, const QWidget* control, const std::map<std::string, Value>& carried) {
    // A failed cast breaks out of the switch, so a widget of the wrong class is treated like an
    // absent one.
    if (control) {
        switch (m.kind) {
            case ControlKind::Entry:
                if (auto* e = qobject_cast<const QLineEdit*>(control)) return e->text().toStdString();
                break;
            case ControlKind::Combo:
                if (auto* c = qobject_cast<const QComboBox*>(control)) return c->currentText().toStdString();
                break;
            case ControlKind::TextBox:
                if (auto* t = qobject_cast<const TextBox*>(control)) return t->text();
                break;
            case ControlKind::Slider:
                if (auto* s = qobject_cast<const SliderRow*>(control)) return s->value();
                break;
            case ControlKind::Check:
                // Written as the integer 1 or 0, not as true or false; stored_flag reads both
                // forms.
                if (auto* b = qobject_cast<const QCheckBox*>(control)) return b->isChecked() ? 1LL : 0LL;
                break;
        }
    }
    // Carried values are keyed by the member's JSON key, not by its control name, matching how
    // load_project stores them.
    if (const auto it = carried.find(std::string(m.key)); it != carried.end()) return it->second;
    return m.absent;
}

void restore_control(const Member& m, QWidget* control, const Json* stored) {
    if (!control) return;
    // The blocker puts the previous signal state back when the function returns, on any path.
    const QSignalBlocker block(control);
    switch (m.kind) {
        case ControlKind::Entry:
            if (auto* e = qobject_cast<QLineEdit*>(control))
                if (const auto t = stored_text(stored)) e->setText(qtext(*t));
            break;
        // A missing key arrives as empty text: an editable box is blanked, while a fixed list
        // without an empty item stays as it was.
        case ControlKind::Combo:
            if (auto* c = qobject_cast<QComboBox*>(control))
                if (const auto t = stored_text(stored)) restore_combo(*c, qtext(*t));
            break;
        case ControlKind::TextBox:
            if (auto* t = qobject_cast<TextBox*>(control))
                if (const auto s = stored_text(stored)) t->setPlainText(qtext(*s));
            break;
        // Sliders keep their position when the value is missing or is not a number.
        case ControlKind::Slider:
            if (auto* s = qobject_cast<SliderRow*>(control))
                if (const auto v = stored_number(stored)) s->set_value(*v);
            break;
        case ControlKind::Check:
            // Unlike the other kinds this has no "leave alone" case: a missing key unticks the
            // box, even for members whose written default is true, since Member::absent plays no
            // part in restoring.
            if (auto* b = qobject_cast<QCheckBox*>(control)) b->setChecked(stored_flag(stored));
            break;
    }
}

}  // namespace kovra::project
