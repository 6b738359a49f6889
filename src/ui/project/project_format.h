#pragma once
// The project file (.kvr): its 41 members, the exact text they are written as, and how each
// stored value is turned back into a control value. No widgets here: the loader's parsing and
// restore rules run (and are fuzzed) without a display.
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/project/project_value.h"

namespace kovra::project {

using Json = nlohmann::ordered_json;

enum class ControlKind { Entry, Combo, TextBox, Slider, Check };

// One stored member after "mode": its key, the panel control it comes from and what is written
// when the environment has no such control.
struct Member {
    std::string_view key;
    std::string_view control;
    ControlKind kind;
    Value absent;
};

// The members in file order, "mode" (always first) excluded.
const std::array<Member, 40>& members();

// The controls in the order in which opening a project restores them.
const std::array<std::string_view, 40>& restore_order();

// The member stored from `control`, or nullptr.
const Member* member_for_control(std::string_view control);

// A JSON string of UTF-8 text: ASCII only, every other character as lowercase \uXXXX escapes
// (a surrogate pair beyond U+FFFF). Invalid UTF-8 bytes are written as U+FFFD.
std::string json_string(std::string_view utf8);
// A value as JSON: doubles in their shortest round-trip form with ".0" or an exponent.
// A double that is not finite has no JSON form: Error.
std::string json_value(const Value& value);
// The whole file: one member per line, two-blank indent, no line break after the closing brace.
std::string project_text(const std::vector<std::pair<std::string, Value>>& members);

// Reads a project file's bytes: valid UTF-8, valid JSON, an object at the top. Error with a
// Portuguese description otherwise.
Json parse_project(std::string_view bytes);

// The stored value of `key`, or nullptr when the key is missing.
const Json* find(const Json& project, std::string_view key);

// What an entry, combo box or params_box becomes: the stored text, a number's shortest text,
// "" for a missing key; nullopt (leave the control alone) for true, false, null, arrays, objects.
std::optional<std::string> stored_text(const Json* value);
// What a slider is set to: any number (±inf included, held at an end later); nullopt for a
// missing key, NaN, booleans, strings and anything else.
std::optional<double> stored_number(const Json* value);
// Whether a check box is ticked: true, a non-zero number, a non-empty string, array or object.
bool stored_flag(const Json* value);
// A value read from a project that is written again while the environment lacks its control:
// strings, integers, finite doubles and booleans; nullopt otherwise (the default is written).
std::optional<Value> carried_value(const Json* value);

}  // namespace kovra::project
