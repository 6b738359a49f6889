#pragma once
// Small text helpers shared by the workspace's drawing actions: trimming, splitting, and reading
// the panel's range entries and counts.
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/numerics/text_format.h"
#include "ui/dialogs.h"
#include "ui/panel/widgets/entry.h"

namespace kovra::plot_ui_support {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Bytes of blanks at the start of `s`.
inline std::size_t leading_blanks(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && is_blank(s[n])) ++n;
    return n;
}

inline std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

// Every piece between separators, empty ones included.
inline std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        out.emplace_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// Lines of a text; a "\r" before each line break is dropped.
inline std::vector<std::string> split_lines(std::string_view s) {
    std::vector<std::string> lines = split(s, '\n');
    for (auto& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    return lines;
}

// The text before the first `sep`, or all of it.
inline std::string before_first(std::string_view s, char sep) {
    const std::size_t at = s.find(sep);
    return std::string(at == std::string_view::npos ? s : s.substr(0, at));
}

// A whole number written with an optional sign and digits, blanks around it allowed.
inline std::optional<long long> parse_integer(std::string_view text) {
    std::string t = trim(text);
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    if (t.empty() || t.front() == '+') return std::nullopt;
    long long v = 0;
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, v);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

// A whole number held at the ends of int (a column position beyond int stays beyond every column
// count; a cycle count beyond int stays above every count of cycles).
inline std::optional<int> parse_int(std::string_view text) {
    const auto v = parse_integer(text);
    if (!v) return std::nullopt;
    if (*v > INT_MAX) return INT_MAX;
    if (*v < INT_MIN) return INT_MIN;
    return static_cast<int>(*v);
}

// The type menu of every data file dialog.
inline const std::vector<FileType>& data_file_types() {
    static const std::vector<FileType> types = {{"Dados", "*.txt *.csv *.dat *.xlsx *.xls"}, {"Todos", "*.*"}};
    return types;
}

// A range entry read as a finite double; an absent entry, empty text, inf and nan are no number.
inline std::optional<double> finite_entry(const Entry* entry) {
    if (!entry) return std::nullopt;
    return parse_finite(entry->text().toStdString());
}

// At most `n` characters (code points) of a UTF-8 text.
inline std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return std::string(s.substr(0, i));
}

}  // namespace kovra::plot_ui_support
