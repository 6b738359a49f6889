#pragma once
// The panel side of the project file: which control each stored member belongs to, what it
// gives when written, and how a stored value is put back into it.
#include <map>
#include <string>
#include <string_view>

#include "ui/project/project_format.h"

class QWidget;

namespace kovra {

class SidebarUI;

namespace project {

// The control named `control` on the panel, or nullptr when this environment lacks it (or the
// panel has no such control yet).
QWidget* control_of(const SidebarUI& panel, std::string_view control);

// The value written for `m`: its control's value; for an absent control the value carried from
// the last opened project, else the member's default.
Value written_value(const Member& m, const QWidget* control, const std::map<std::string, Value>& carried);

// Puts a stored value (nullptr: the key is missing) into the control by the restore rules, with
// the control's signals blocked so no pick handler runs.
void restore_control(const Member& m, QWidget* control, const Json* stored);

}  // namespace project
}  // namespace kovra
