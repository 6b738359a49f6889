#pragma once
// Readable names for parameterised cases: a failing case reads as its input, not as its bytes.
#include <cctype>
#include <string>

namespace kovra::testing_names {

// Letters and digits of `text` kept, operators spelled as words, anything else one '_'; the
// case index follows, so names stay distinct.
inline std::string readable(const std::string& text, size_t index) {
    auto word = [](char c) -> const char* {
        switch (c) {
            case '+': return "plus";  case '-': return "minus"; case '*': return "times";
            case '/': return "over";  case '(': return "lp";    case ')': return "rp";
            case '.': return "dot";   case ',': return "comma"; case '^': return "caret";
            case ';': return "semi";  case '=': return "eq";    default: return nullptr;
        }
    };
    std::string out;
    auto sep = [&] { if (!out.empty() && out.back() != '_') out += '_'; };
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (const char* w = word(static_cast<char>(c))) {
            sep();
            out += w;
            out += '_';
        } else {
            sep();
        }
        if (out.size() >= 48) break;
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    if (out.empty()) out = "empty";
    return out + "_" + std::to_string(index);
}

}  // namespace kovra::testing_names
