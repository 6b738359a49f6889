#pragma once
// Locale-independent number formatting and parsing for every number the user sees or types.
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

// printf-style "%.<precision><type>" for type 'e', 'f' or 'g' (precision < 0: printf's default 6).
// "inf", "-inf" and "nan" as printf writes them on glibc, except that NaN never carries a sign.
std::string format_number(double value, char type, int precision = -1);

inline std::string fmt_e(double v, int precision) { return format_number(v, 'e', precision); }
inline std::string fmt_f(double v, int precision) { return format_number(v, 'f', precision); }
inline std::string fmt_g(double v, int precision = -1) { return format_number(v, 'g', precision); }

// Shortest text that reads back as the same double: fixed notation for decimal exponents
// -4 ... 15, otherwise exponent form with at least two exponent digits; whole numbers get ".0".
std::string repr(double value);

// "Text read as a double": surrounding blanks ignored, then a whole decimal number
// (sign, digits, point, exponent) or inf/infinity/nan in any letter case. Overflow gives ±inf,
// underflow gives ±0. Anything else is not a number.
std::optional<double> parse_double(std::string_view text);

// Same, but inf and nan are refused (ranges, positions and other values that must be finite).
std::optional<double> parse_finite(std::string_view text);

}  // namespace kovra
