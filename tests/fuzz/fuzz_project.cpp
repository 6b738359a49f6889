// libFuzzer target: the project file reader and its restore rules on arbitrary bytes. Either
// the reader refuses the bytes with kovra::Error (the error box), or every member gives a
// control value by the rules, and writing those values again gives a file that reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "ui/project/project_format.h"

using namespace kovra::project;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json stored;
    try {
        stored = parse_project(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kovra::Error&) {
        return 0;
    }
    if (!stored.is_object()) __builtin_trap();

    std::vector<std::pair<std::string, Value>> entries = {{"mode", std::string("theoretical")}};
    for (const Member& m : members()) {
        const Json* v = find(stored, m.key);
        const auto text = stored_text(v);
        if (!v && (!text || !text->empty())) __builtin_trap();  // a missing key empties the text
        if (const auto n = stored_number(v); n && std::isnan(*n)) __builtin_trap();
        (void)stored_flag(v);
        // Odd members write their text as an entry would (strings of any content).
        entries.emplace_back(std::string(m.key), text ? Value(*text) : carried_value(v).value_or(m.absent));
    }
    const std::string again = project_text(entries);
    try {
        const Json back = parse_project(again);
        if (back.size() != members().size() + 1) __builtin_trap();
    } catch (const kovra::Error&) {
        __builtin_trap();  // what the program writes it must read
    }
    return 0;
}
