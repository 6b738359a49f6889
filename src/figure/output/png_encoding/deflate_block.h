#pragma once
// Deflate blocks (RFC 1951, 3.2.3-3.2.7) from literals and matches: each block is written in
// whichever form is smallest for it, with dynamic Huffman codes, the fixed codes, or stored.
#include <array>
#include <cstdint>
#include <vector>

#include "figure/output/png_encoding/bit_writer.h"
#include "figure/output/png_encoding/deflate_tables.h"

namespace kovra::fig {

class DeflateBlockWriter {
public:
    static constexpr unsigned MIN_MATCH = 3, MAX_MATCH = 258, MAX_DISTANCE = 32768;

    explicit DeflateBlockWriter(BitWriter& bits);

    void add_literal(unsigned char byte) {
        tokens_.push_back(byte);
        ++litlen_freq_[byte];
    }
    // A copy of `length` bytes from `distance` back (MIN_MATCH..MAX_MATCH, 1..MAX_DISTANCE).
    void add_match(unsigned length, unsigned distance) {
        tokens_.push_back((distance << 9) | length);
        ++litlen_freq_[257 + deflate_tables::LENGTH_CODE[length]];
        ++dist_freq_[deflate_tables::dist_code(distance)];
    }
    // `count` copies of MAX_MATCH bytes from one byte back: a long run of one byte.
    void add_runs(std::size_t count) {
        tokens_.insert(tokens_.end(), count, (1u << 9) | MAX_MATCH);
        litlen_freq_[285] += static_cast<std::uint32_t>(count);
        dist_freq_[0] += static_cast<std::uint32_t>(count);
    }

    // Tokens collected since the last block.
    std::size_t pending() const { return tokens_.size(); }

    // Writes the collected tokens as one block (or several stored ones); `raw` holds the `raw_size`
    // input bytes they stand for. `last`: it ends the stream.
    void write_block(const unsigned char* raw, std::size_t raw_size, bool last);

    // An empty stored block that is not the last: the stream continues on a byte boundary.
    void write_sync_block();

private:
    void write_stored(const unsigned char* raw, std::size_t raw_size, bool last);
    void write_tokens(const std::uint16_t* litlen_codes, const std::uint8_t* litlen_lengths,
                      const std::uint16_t* dist_codes, const std::uint8_t* dist_lengths);

    BitWriter& bits_;
    // A literal is its byte; a match is (distance << 9) | length.
    std::vector<std::uint32_t> tokens_;
    std::array<std::uint32_t, 286> litlen_freq_{};
    std::array<std::uint32_t, 30> dist_freq_{};
};

}  // namespace kovra::fig
