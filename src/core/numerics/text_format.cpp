/*
 * Turns doubles into text and text back into doubles, keeping no state between calls. Both
 * general-purpose writers first produce scientific notation, read the decimal exponent out of that
 * string and then choose between a fixed and an exponent layout. One rounds to a requested number
 * of significant digits, the other keeps the shortest digits that read back to the same double.
 * Reading goes the other way: the text is trimmed, its sign and special words are handled, its
 * grammar is checked by hand, and only then does from_chars convert it.
 */
#include "core/numerics/text_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace kovra {

std::string format_number(double value, char type, int precision) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (precision < 0) precision = 6;
    switch (type) {
    case 'e': return fmt::format("{:.{}e}", value, precision);
    case 'f': return fmt::format("{:.{}f}", value, precision);
    case 'g': {
        // printf's %g: P significant digits (P = 0 counts as 1), trailing zeros removed.
        const int p = precision == 0 ? 1 : precision;
        if (value == 0.0) return std::signbit(value) ? "-0" : "0";
        // The exponent is read after rounding, because rounding can raise it: 9.9996 with p = 4
        // becomes 1.000e+01, so exp10 is 1, two decimals are printed and "10.00" is trimmed to
        // "10".
        std::string sci = fmt::format("{:.{}e}", value, p - 1);
        const auto epos = sci.find('e');
        const int exp10 = std::atoi(sci.c_str() + epos + 1);
        std::string out;
        if (exp10 < -4 || exp10 >= p) {
            std::string mant = sci.substr(0, epos);
            if (mant.find('.') != std::string::npos) {
                while (!mant.empty() && mant.back() == '0') mant.pop_back();
                if (!mant.empty() && mant.back() == '.') mant.pop_back();
            }
            out = mant + sci.substr(epos);
        } else {
            out = fmt::format("{:.{}f}", value, std::max(0, p - 1 - exp10));
            // Without a point the zeros are significant: 100 with p = 3 prints as "100" and must
            // not shrink to "1".
            if (out.find('.') != std::string::npos) {
                while (!out.empty() && out.back() == '0') out.pop_back();
                if (!out.empty() && out.back() == '.') out.pop_back();
            }
        }
        return out;
    }
    default: return fmt::format("{}", value);
    }
}

std::string repr(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // With no precision given, to_chars writes the shortest digits that round-trip, at most 24
    // characters for a double.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto epos = sci.find('e');
    const int exp10 = std::atoi(sci.c_str() + epos + 1);
    std::string mant = sci.substr(0, epos);
    const bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    std::string out = neg ? "-" : "";
    // 0.00012 has digits "12" and exp10 = -4, giving three zeros after "0."; 1500 has digits "15"
    // and int_len = 4, so it is padded to "1500.0". From 1e16 upwards the exponent form is used.
    if (exp10 >= -4 && exp10 < 16) {
        if (exp10 < 0) {
            out += "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
        } else {
            const auto int_len = static_cast<std::size_t>(exp10 + 1);
            if (digits.size() <= int_len) {
                out += digits + std::string(int_len - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, int_len) + "." + digits.substr(int_len);
            }
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += fmt::format("e{}{:02d}", exp10 < 0 ? '-' : '+', std::abs(exp10));
    }
    return out;
}

namespace {

// Only a is lowered, so b must already be lower case.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<double> parse_double(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    // from_chars accepts no leading '+', so the sign is removed here and put back at the end. A
    // second sign fails the digit check below.
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (iequals(s, "inf") || iequals(s, "infinity"))
        return neg ? -HUGE_VAL : HUGE_VAL;
    if (iequals(s, "nan")) return std::nan("");

    // Validate digits[.digits][(e|E)[sign]digits], at least one mantissa digit.
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    long exp_val = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // The cap stops the exponent from overflowing however many digits follow; they are
            // still consumed so that the syntax check can finish.
            if (exp_val < 100000) exp_val = exp_val * 10 + (s[i] - '0');
            ++i;
        }
        if (i == start) return std::nullopt;
        if (eneg) exp_val = -exp_val;
    }
    if (i != s.size()) return std::nullopt;

    double v = 0.0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // from_chars leaves v untouched when out of range and does not tell which way. The value is
    // written as 0.d... times 10^lead: "1e400" gives lead = 401 and becomes infinity, "0.001e-400"
    // gives -402 and becomes zero.
    if (res.ec == std::errc::result_out_of_range) {
        // Position of the first significant digit decides overflow against underflow.
        long lead = 0;
        bool found = false;
        std::size_t k = 0;
        long pos = static_cast<long>(int_digits);
        for (; k < s.size() && s[k] != 'e' && s[k] != 'E'; ++k) {
            if (s[k] == '.') continue;
            if (s[k] != '0') { found = true; break; }
            --pos;
        }
        lead = pos + exp_val;
        v = (found && lead > 0) ? HUGE_VAL : 0.0;
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

// Also rejects numbers that overflowed to infinity, such as "1e400", while underflow to zero
// passes.
std::optional<double> parse_finite(std::string_view text) {
    auto v = parse_double(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace kovra
