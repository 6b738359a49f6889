/*
 * Maps a match's length and distance to the deflate symbols and extra bits that encode them. The
 * base and extra-bit arrays hold the format's ranges; LENGTH_CODE and DIST_CODE are computed from
 * the bases at compile time, so that an encoder looks a symbol up instead of searching. What
 * remains after subtracting the symbol's base goes out as its extra bits.
 */
#pragma once
// The fixed tables of deflate (RFC 1951, 3.2.5-3.2.7): lengths 3..258 as symbols 257..285 and
// distances 1..32768 as codes 0..29, each with extra bits above a base.
#include <array>
#include <cstdint>

namespace kovra::fig::deflate_tables {

inline constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, 30> DIST_BASE = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                                            33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                                            1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> DIST_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
inline constexpr std::array<std::uint8_t, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length (3..258) -> its symbol less 257.
inline constexpr std::array<std::uint8_t, 259> LENGTH_CODE = [] {
    std::array<std::uint8_t, 259> t{};
    for (unsigned c = 0; c < 29; ++c) {
        // Length 258 has a symbol to itself: 227 plus 5 extra bits could reach it too, but the
        // range of c = 27 ends at 257.
        const unsigned end = c + 1 < 29 ? LENGTH_BASE[c + 1] : 259;
        for (unsigned l = LENGTH_BASE[c]; l < end; ++l) t[l] = static_cast<std::uint8_t>(c);
    }
    return t;
}();

// Distance codes: of (distance - 1) below 256, then of 256 + ((distance - 1) >> 7).
inline constexpr std::array<std::uint8_t, 512> DIST_CODE = [] {
    std::array<std::uint8_t, 512> t{};
    for (unsigned c = 0; c < 30; ++c) {
        const unsigned end = c + 1 < 30 ? DIST_BASE[c + 1] : 32769;
        // Above 256 a slot stands for 128 distances, which works because each range from 257 on
        // starts one past a multiple of 128. Distance 300 uses slot 256 + (299 >> 7) = 258, shared
        // by 257..384, all code 16.
        for (unsigned d = DIST_BASE[c]; d < end; ++d) t[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(c);
    }
    return t;
}();

// The distance must be in 1..32768; the largest uses the last slot, 511.
constexpr unsigned dist_code(unsigned distance) {
    return distance <= 256 ? DIST_CODE[distance - 1] : DIST_CODE[256 + ((distance - 1) >> 7)];
}

}  // namespace kovra::fig::deflate_tables
