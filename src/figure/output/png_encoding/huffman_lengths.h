#pragma once
// Code lengths of length-limited prefix codes and their canonical codes, as deflate blocks need.
#include <cstdint>
#include <span>

namespace kovra::fig {

// Lengths (in bits, 0 for unused symbols) of a minimum-redundancy prefix code for `freq`, none
// longer than `max_bits`. A code gets at least two symbols, so it is always complete: with fewer
// than two used, the first unused ones get frequency 1. `freq.size()` must not exceed 2^max_bits
// and 320; `lengths` has the same size.
void limited_code_lengths(std::span<const std::uint32_t> freq, int max_bits, std::span<std::uint8_t> lengths);

// Canonical codes for `lengths` (RFC 1951, 3.2.2), bit-reversed for a writer that sends the
// lowest bit first.
void canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace kovra::fig
