// libFuzzer target: the .xls reader (FreeXL reads from a path, so each input is written to a
// scratch file first).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/data/data_file.h"
#include "core/error.h"
#include "core/data/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kovra_fuzz_xls_" + std::to_string(::getpid()) + ".xls";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        kovra::table_from_cells(kovra::read_xls_file(path));
    } catch (const kovra::Error&) {
    }
    std::remove(path.c_str());
    return 0;
}
