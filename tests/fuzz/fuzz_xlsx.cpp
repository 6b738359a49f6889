// libFuzzer target: the .xlsx reader on arbitrary bytes (damaged zips, hostile XML).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/data/data_file.h"
#include "core/error.h"
#include "core/data/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        // Smaller caps keep each run short; the limits themselves are what is exercised.
        const kovra::SheetLimits limits{8u << 20, 200'000};
        auto cells = kovra::read_xlsx_bytes(std::string_view(reinterpret_cast<const char*>(data), size), limits);
        kovra::table_from_cells(std::move(cells));
    } catch (const kovra::Error&) {
    }
    return 0;
}
