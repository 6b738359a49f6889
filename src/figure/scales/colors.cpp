// Colour specifications: names, hex codes, one-letter codes, the cycle, and opacity.
#include "figure/scales/colors.h"

#include "figure/figure_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace kovra::fig {
namespace {

// Turns colour text into a QColor and back into hex. to_color trims and lowercases the text once,
// and the parsers behind parse_opaque depend on that, since they match lower case only. Opacity is
// applied last, on top of whatever the text gave. Failures travel up as nullopt; require_color is
// the variant that turns them into a FigureError.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// Web/CSS colour names, sorted by name.
constexpr NamedColor NAMED_COLORS[] = {
#include "figure/scales/named_colors.inc"
};

// Blue, orange, bluish green, purple, sky blue, olive, dark grey, mauve, green, grey teal:
// no hue within 35 degrees of red, and every pair stays apart (CIELAB distance > 10) also as seen
// with deuteranopia, protanopia and tritanopia.
constexpr std::array<std::uint32_t, CYCLE_SIZE> CYCLE = {
    0x0072b2, 0xe69f00, 0x009e73, 0x5d3a9b, 0x56b4e9,
    0x999933, 0x555555, 0xb07aa1, 0x59a14f, 0x76b7b2,
};

// Takes 0xRRGGBB, so 0xe69f00 becomes (230, 159, 0), fully opaque.
QColor from_rgb(std::uint32_t rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff),
                  static_cast<int>(rgb & 0xff));
}

std::optional<QColor> from_letter(char c) {
    switch (c) {
    case 'b': return QColor(0, 0, 255);
    case 'g': return QColor(0, 128, 0);
    case 'r': return QColor(255, 0, 0);
    case 'c': return QColor(0, 191, 191);
    case 'm': return QColor(191, 0, 191);
    case 'y': return QColor(191, 191, 0);
    case 'k': return QColor(0, 0, 0);
    case 'w': return QColor(255, 255, 255);
    default: return std::nullopt;
    }
}

// Upper-case digits give -1 as well; they are accepted in colour text only because trimmed_lower
// runs first.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (already lower case, '#' removed).
std::optional<QColor> from_hex(std::string_view digits) {
    std::array<int, 8> d{};
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        d[i] = hex_digit(digits[i]);
        if (d[i] < 0) return std::nullopt;
    }
    const bool short_form = digits.size() <= 4;
    const std::size_t channels = short_form ? digits.size() : digits.size() / 2;
    // Alpha starts at 255, so the three- and six-digit forms, which never write the fourth
    // channel, come out opaque.
    std::array<int, 4> value{0, 0, 0, 255};
    // A short digit stands for itself doubled, and 17 * d equals 16 * d + d: "8" gives 136 (0x88)
    // and "f" gives 255. In the long form "80" gives 8 * 16 + 0 = 128.
    for (std::size_t k = 0; k < channels; ++k)
        value[k] = short_form ? d[k] * 17 : d[2 * k] * 16 + d[2 * k + 1];
    return QColor(value[0], value[1], value[2], value[3]);
}

// "c<n>": the n-th cycle colour.
std::optional<QColor> from_cycle_code(std::string_view text) {
    if (text.size() < 2 || text.front() != 'c') return std::nullopt;
    std::size_t index = 0;
    const char* first = text.data() + 1;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, index);
    // The whole rest must be a number that fits: "c1x" stops early, and "cyan" has no digits at
    // all, so both return nullopt and parse_opaque goes on to the names.
    if (ec != std::errc() || end != last) return std::nullopt;
    return cycle_color(index);
}

std::optional<QColor> from_name(std::string_view name) {
    // The binary search needs the table in ascending byte order; an entry out of place could be
    // missed.
    const auto it = std::lower_bound(std::begin(NAMED_COLORS), std::end(NAMED_COLORS), name,
                                     [](const NamedColor& c, std::string_view n) { return c.name < n; });
    // lower_bound gives the first name not less than the one sought, which may be a different
    // name, hence the equality check.
    if (it == std::end(NAMED_COLORS) || it->name != name) return std::nullopt;
    return from_rgb(it->rgb);
}

std::string trimmed_lower(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string out(text);
    // Only ASCII letters change, whatever the locale; other bytes pass through.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<QColor> parse_opaque(const std::string& color_text) {
    if (color_text.empty()) return std::nullopt;
    if (color_text == "none" || color_text == "transparent") return QColor(0, 0, 0, 0);
    if (color_text.front() == '#') return from_hex(std::string_view(color_text).substr(1));
    // A single character is decided here, so "c" is the letter code and never reaches the cycle
    // parser.
    if (color_text.size() == 1) return from_letter(color_text.front());
    if (auto c = from_cycle_code(color_text)) return c;
    return from_name(color_text);
}

}  // namespace

std::optional<QColor> to_color(std::string_view text, std::optional<double> alpha) {
    if (alpha && !(*alpha >= 0.0 && *alpha <= 1.0)) return std::nullopt;  // also refuses NaN
    const std::string color_text = trimmed_lower(text);
    std::optional<QColor> color = parse_opaque(color_text);
    if (!color) return std::nullopt;
    const bool transparent_name = color_text == "none" || color_text == "transparent";
    // The argument replaces an alpha given in the text: "#ff000080" with 1.0 becomes opaque.
    // "none" and "transparent" stay invisible whatever opacity is asked for.
    if (alpha && !transparent_name) color->setAlphaF(static_cast<float>(*alpha));
    return color;
}

QColor require_color(std::string_view text, std::optional<double> alpha) {
    // Checked before to_color, which answers nullopt for a bad opacity too; otherwise the error
    // would blame the colour text.
    if (alpha && !(*alpha >= 0.0 && *alpha <= 1.0))
        throw FigureError(fmt::format("Opacidade inválida: {} (deve estar entre 0 e 1).", *alpha));
    if (auto color = to_color(text, alpha)) return *color;
    throw FigureError(fmt::format("Cor inválida: \"{}\".", text));
}

// Alpha is dropped, so a translucent colour does not survive a round trip through to_color.
std::string to_hex(const QColor& color) {
    return fmt::format("#{:02x}{:02x}{:02x}", color.red(), color.green(), color.blue());
}

// The index wraps, so any value is valid: CYCLE_SIZE gives the first colour again.
QColor cycle_color(std::size_t i) { return from_rgb(CYCLE[i % CYCLE_SIZE]); }

}  // namespace kovra::fig
