// libFuzzer target: the delimited-text reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/data/data_file.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const kovra::DataTable table =
            kovra::read_text_table(std::string_view(reinterpret_cast<const char*>(data), size));
        // Every column has the same length and a name.
        for (const auto& column : table.columns)
            if (column.size() != table.row_count() || table.names.size() != table.columns.size()) __builtin_trap();
    } catch (const kovra::Error&) {
    }
    return 0;
}
