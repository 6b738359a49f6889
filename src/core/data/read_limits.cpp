/*
 * Refuses a table by its dimensions alone, so callers can check before allocating.
 */
#include "core/data/read_limits.h"

#include <string>

#include "core/error.h"
#include "core/numerics/text_format.h"

namespace kovra {

void require_table_fits(std::uint64_t rows, std::uint64_t cols) {
    constexpr std::uint64_t CELLS = MAX_TABLE_BYTES / sizeof(double);
    // Dividing avoids the overflow that rows * cols could cause. With 10 columns, 13421772 rows
    // pass and one more throws.
    if (cols == 0 || rows <= CELLS / cols) return;
    const double gib = static_cast<double>(rows) * static_cast<double>(cols) * sizeof(double) / (1ull << 30);
    throw Error("a tabela de dados teria " + std::to_string(rows) + " linhas × " + std::to_string(cols) +
                " colunas (" + fmt_f(gib, 1) + " GiB); o limite é 1 GiB.");
}

}  // namespace kovra
