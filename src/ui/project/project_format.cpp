/*
 * Defines the project file's members and converts between their values and JSON text. On saving,
 * project_text joins the entries through json_string and json_value into an ASCII-only object. On
 * opening, parse_project checks the bytes and yields an object, find picks out a key, and the
 * stored_* functions coerce the result to what a control needs, while carried_value turns it into
 * a Value for members without a control. A null pointer stands for a missing key throughout, and
 * each reader decides what that means. The member table and the restore order must name the same
 * controls.
 */
#include "ui/project/project_format.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/expression/unicode_letters.h"
#include "core/numerics/text_format.h"

namespace kovra::project {

namespace {

using K = ControlKind;
using S = std::string;

// Offset of the first byte that is not valid UTF-8, or nullopt.
std::optional<std::size_t> invalid_utf8_at(std::string_view s) {
    // The offset is kept before decoding because decode_utf8 moves `i` on past the character it
    // reads.
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        if (!decode_utf8(s, i)) return at;
    }
    return std::nullopt;
}

void append_escape(std::string& out, unsigned unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(unit >> shift) & 0xF];
}

// 1-based line and column of a byte offset.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view s, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < s.size(); ++i) {
        // The comma keeps both assignments under the `if`; the line break itself belongs to the
        // line it ends.
        if (s[i] == '\n') ++line, column = 1;
        else if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++column;
    }
    return {line, column};
}

}  // namespace

// Each row holds the JSON key, the control name, the kind and the value written when there is
// neither a control nor a carried value. Row order is the order in the file. Key and control name
// can differ, as in "cross_count" and "cross_section_count", so they are not interchangeable. The
// literal's type picks the Value alternative: 14LL is written as an integer, 2.0 as a double.
const std::array<Member, 40>& members() {
    static const std::array<Member, 40> table = {{
        {"graph_type", "graph_type", K::Combo, S()},
        {"expression", "expression_entry", K::Entry, S()},
        {"params_box", "params_box", K::TextBox, S()},
        {"xmin", "xmin", K::Entry, S("-10")},
        {"xmax", "xmax", K::Entry, S("10")},
        {"ymin", "ymin", K::Entry, S("-10")},
        {"ymax", "ymax", K::Entry, S("10")},
        {"title", "title_entry", K::Entry, S()},
        {"xlabel", "xlabel_entry", K::Entry, S()},
        {"ylabel", "ylabel_entry", K::Entry, S()},
        {"zlabel", "zlabel_entry", K::Entry, S()},
        {"cmap", "cmap_selector", K::Combo, S("viridis")},
        {"font_size", "font_size_slider", K::Slider, 14LL},
        {"linewidth", "linewidth_slider", K::Slider, 2.0},
        {"alpha", "alpha_slider", K::Slider, 0.9},
        {"alpha_floor", "alpha_floor_slider", K::Slider, 0.85},
        {"azim", "azim_slider", K::Slider, 250LL},
        {"elev", "elev_slider", K::Slider, 30LL},
        {"resolution", "resolution_slider", K::Slider, 200LL},
        {"dark_mode", "dark_mode", K::Check, false},
        {"show_grid", "show_grid", K::Check, false},
        {"box_style", "box_style", K::Check, false},
        {"overlay_mode", "overlay_mode", K::Check, false},
        {"fix_axis_window", "fix_axis_window", K::Check, false},
        {"show_x_labels", "show_x_labels", K::Check, true},
        {"show_y_labels", "show_y_labels", K::Check, true},
        {"show_z_labels", "show_z_labels", K::Check, true},
        {"norm_type", "norm_type", K::Combo, S("Nenhuma")},
        {"fit_type", "fit_type", K::Combo, S("Nenhum")},
        {"apply_smooth", "apply_smooth", K::Check, false},
        {"smooth_window", "smooth_window", K::Slider, 11LL},
        {"cross_sections", "show_cross_sections", K::Check, false},
        {"cross_count", "cross_section_count", K::Slider, 3LL},
        {"cross_positions", "cross_positions", K::Entry, S("20, 50, 80")},
        {"style_3d", "axis_3d_style", K::Combo, S("Cubo Completo")},
        {"curve_colors", "curve_colors_entry", K::Entry, S()},
        {"exp_line_style", "exp_line_style", K::Combo, S("Contínua   ────")},
        {"exp_marker", "exp_marker", K::Combo, S("Nenhum")},
        {"exp_marker_size", "exp_marker_size", K::Slider, 6LL},
        {"exp_color", "exp_color_entry", K::Entry, S()},
    }};
    return table;
}

// Lists control names, not JSON keys. load_project looks each one up with member_for_control and
// skips a name it cannot find, so a member left out here would be written but not restored.
const std::array<std::string_view, 40>& restore_order() {
    // Texts and combo boxes, then sliders, then check boxes.
    static constexpr std::array<std::string_view, 40> order = {
        "graph_type",         "expression_entry",   "params_box",       "xmin",
        "xmax",               "ymin",               "ymax",             "title_entry",
        "xlabel_entry",       "ylabel_entry",       "zlabel_entry",     "cmap_selector",
        "axis_3d_style",      "norm_type",          "fit_type",         "cross_positions",
        "curve_colors_entry", "exp_line_style",     "exp_marker",       "exp_color_entry",
        "font_size_slider",   "linewidth_slider",   "alpha_slider",     "alpha_floor_slider",
        "azim_slider",        "elev_slider",        "resolution_slider", "smooth_window",
        "cross_section_count", "exp_marker_size",   "dark_mode",        "show_grid",
        "box_style",          "overlay_mode",       "fix_axis_window",  "show_x_labels",
        "show_y_labels",      "show_z_labels",      "apply_smooth",     "show_cross_sections",
    };
    return order;
}

// The pointer refers to the static table and stays valid for the rest of the program; nullptr
// means no member uses that control.
const Member* member_for_control(std::string_view control) {
    for (const Member& m : members())
        if (m.control == control) return &m;
    return nullptr;
}

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::optional<char32_t> decoded = decode_utf8(utf8, i);
        // Without this step a bad byte would be decoded again and again and the loop would not
        // end.
        if (!decoded) ++i;  // skip the bad byte, write the replacement character
        const char32_t cp = decoded.value_or(0xFFFD);
        // `continue` inside the switch goes on with the while loop, so characters with a short
        // escape skip the range tests below.
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (cp < 0x20) {
            append_escape(out, unsigned(cp));
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            append_escape(out, unsigned(cp));
        } else {
            const char32_t v = cp - 0x10000;
            append_escape(out, unsigned(0xD800 + (v >> 10)));
            append_escape(out, unsigned(0xDC00 + (v & 0x3FF)));
        }
    }
    return out + "\"";
}

std::string json_value(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return json_string(*s);
    if (const auto* i = std::get_if<long long>(&value)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    const double d = std::get<double>(value);
    // JSON has no form for infinity or NaN, so the save fails here rather than producing a file
    // that parse_project would refuse.
    if (!std::isfinite(d)) throw Error("Valor numérico inválido no projeto: " + repr(d));
    return repr(d);
}

// Writes one entry per line, indented by two blanks, in the order given and without looking for
// repeated keys. An empty list gives "{", a line break and "}"; there is no line break after the
// closing brace.
std::string project_text(const std::vector<std::pair<std::string, Value>>& entries) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "  " + json_string(entries[i].first) + ": " + json_value(entries[i].second);
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    return out + "}";
}

Json parse_project(std::string_view bytes) {
    if (bytes.empty()) throw Error("O arquivo de projeto está vazio.");
    // Tested ahead of the JSON parser so that bad encoding gets its own message with a position.
    if (const auto bad = invalid_utf8_at(bytes)) {
        const auto [line, column] = line_and_column(bytes, *bad);
        throw Error("O arquivo de projeto não está codificado em UTF-8 (byte inválido na linha " +
                    std::to_string(line) + ", coluna " + std::to_string(column) + ").");
    }
    Json parsed;
    // The specific handlers must come before Json::exception, their base class, or it would catch
    // everything. out_of_range is what the parser throws for a number too large for a double, such
    // as 1e999.
    try {
        parsed = Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::parse_error& e) {
        // e.byte counts from 1 and points at the character where reading failed.
        const std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        const auto [line, column] = line_and_column(bytes, at);
        throw Error("O arquivo de projeto não é um JSON válido (erro na linha " + std::to_string(line) +
                    ", coluna " + std::to_string(column) + ").");
    } catch (const Json::out_of_range&) {
        throw Error("O arquivo de projeto contém um número grande demais para ser lido.");
    } catch (const Json::exception&) {
        throw Error("O arquivo de projeto não é um JSON válido.");
    }
    // A bare array, string or number is valid JSON but has no keys to look up.
    if (!parsed.is_object()) throw Error("O arquivo de projeto não contém um objeto JSON.");
    return parsed;
}

// The result points into `project` and is valid only while that object lives unchanged. A key
// holding JSON null gives a non-null pointer, so it is not the same as a missing key.
const Json* find(const Json& project, std::string_view key) {
    if (!project.is_object()) return nullptr;
    const auto it = project.find(key);
    return it == project.end() ? nullptr : &*it;
}

// A missing key reads as empty text, which clears the control; null, booleans, arrays and objects
// give nullopt, which leaves it alone.
std::optional<std::string> stored_text(const Json* value) {
    if (!value) return std::string();
    if (value->is_string()) return value->get<std::string>();
    // The unsigned test must come first, because is_number_integer is also true for unsigned
    // values. Read as int64, 18446744073709551615 would turn into -1.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    if (value->is_number_float()) return repr(value->get<double>());
    return std::nullopt;
}

std::optional<double> stored_number(const Json* value) {
    if (!value || !value->is_number()) return std::nullopt;  // booleans are not numbers here
    const double d = value->get<double>();
    if (std::isnan(d)) return std::nullopt;
    return d;
}

// Follows truthiness rather than strict booleans: nonzero numbers and non-empty strings, arrays
// and objects are true. The texts "0" and "false" therefore count as true, while null and a
// missing key are false.
bool stored_flag(const Json* value) {
    if (!value) return false;
    switch (value->type()) {
        case Json::value_t::boolean: return value->get<bool>();
        case Json::value_t::number_integer: return value->get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned: return value->get<std::uint64_t>() != 0;
        case Json::value_t::number_float: return value->get<double>() != 0.0;
        case Json::value_t::string: return !value->get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !value->empty();
        default: return false;
    }
}

// Returns nullopt for what a Value cannot hold, namely null, arrays, objects and oversized
// numbers; the next save then writes the member's default.
std::optional<Value> carried_value(const Json* value) {
    if (!value) return std::nullopt;
    switch (value->type()) {
        case Json::value_t::string: return Value(value->get<std::string>());
        case Json::value_t::boolean: return Value(value->get<bool>());
        case Json::value_t::number_integer: return Value(static_cast<long long>(value->get<std::int64_t>()));
        case Json::value_t::number_unsigned: {
            const auto u = value->get<std::uint64_t>();
            // Value holds signed integers, so 9223372036854775807 is the largest that can be
            // carried; one more would wrap to a negative number in the cast.
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return Value(static_cast<long long>(u));
        }
        case Json::value_t::number_float: {
            const double d = value->get<double>();
            // Carrying a non-finite number would make json_value throw on each later save.
            if (!std::isfinite(d)) return std::nullopt;
            return Value(d);
        }
        default: return std::nullopt;
    }
}

}  // namespace kovra::project
