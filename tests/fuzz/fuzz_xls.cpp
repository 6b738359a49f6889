// libFuzzer target: the .xls reader, from the compound file to the data table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/data/data_file.h"
#include "core/data/xls_reader.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kovra::table_from_cells(kovra::read_xls_bytes(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const kovra::Error&) {
    }
    return 0;
}
