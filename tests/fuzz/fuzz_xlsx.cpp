// libFuzzer target: the .xlsx reader on arbitrary bytes (damaged zips, hostile XML). The table
// built while the sheet streams must equal the table of its sorted cells, or fail alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/data/data_file.h"
#include "core/error.h"
#include "core/data/xlsx_reader.h"

namespace {

template <class Read>
std::pair<std::vector<kovra::Array>, std::string> outcome(Read&& read) {
    try {
        return {read().columns, ""};
    } catch (const kovra::Error& e) {
        return {{}, e.what()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Smaller caps keep each run short; the limits themselves are what is exercised.
    const kovra::SheetLimits limits{8u << 20, 200'000};
    const auto streamed = outcome([&] { return kovra::read_xlsx_table(bytes, limits); });
    const auto sorted = outcome([&] { return kovra::table_from_cells(kovra::read_xlsx_bytes(bytes, limits)); });
    if (streamed != sorted) __builtin_trap();
    return 0;
}
