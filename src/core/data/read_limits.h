#pragma once
// Limits that every data reader holds, so that a legal but huge file is refused with a clear
// cause before its table is allocated.
#include <cstddef>
#include <cstdint>

namespace kovra {

inline constexpr std::uint64_t MAX_TABLE_BYTES = 1ull << 30;  // the doubles of one data table
inline constexpr std::size_t MAX_TEXT_COLUMNS = 10'000;

// Throws Error with the cause (without the read-failure prefix) when a table of rows × cols
// doubles would pass MAX_TABLE_BYTES.
void require_table_fits(std::uint64_t rows, std::uint64_t cols);

}  // namespace kovra
