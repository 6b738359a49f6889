/*
 * Turns the tokens collected since the last block into deflate bits. write_block() derives Huffman
 * code lengths from the symbol counts, prices the dynamic, fixed and stored forms in bits, and
 * writes the cheapest through the shared BitWriter. Both coded forms go through write_tokens()
 * with different tables, while the stored form ignores the tokens and copies the raw bytes, so
 * tokens, counts and raw bytes must describe the same input. Tokens and counts are reset
 * afterwards, ready for the next block.
 */
#include "figure/output/png_encoding/deflate_block.h"

#include <algorithm>

#include "figure/output/png_encoding/huffman_lengths.h"

namespace kovra::fig {

namespace {

using namespace deflate_tables;

struct FixedCodes {
    std::array<std::uint8_t, 288> litlen{};
    std::array<std::uint16_t, 288> litlen_codes{};
    std::array<std::uint8_t, 30> dist{};
    std::array<std::uint16_t, 30> dist_codes{};

    FixedCodes() {
        // Symbols 286 and 287 never occur in a block, but they count here: without them the
        // canonical 9-bit codes of 144..255 would start at 396 instead of 400.
        for (unsigned s = 0; s < 288; ++s) litlen[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        dist.fill(5);
        canonical_codes(litlen, litlen_codes);
        canonical_codes(dist, dist_codes);
    }
};

const FixedCodes& fixed_codes() {
    static const FixedCodes f;
    return f;
}

// Code lengths as runs: symbols 0..15 are lengths, 16 repeats the previous one 3..6 times, 17 and
// 18 are runs of 3..10 and 11..138 zeros (3.2.7).
struct LengthRun {
    std::uint8_t symbol, extra;
};

// Eight lengths of 5 become {5,0}, {16,3}, {5,0}: the value itself, six repeats and a single left
// over. 150 zeros become {18,127} and {18,1}, for 138 and 12.
std::vector<LengthRun> length_runs(const std::uint8_t* lengths, std::size_t n) {
    std::vector<LengthRun> runs;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t l = lengths[i];
        std::size_t run = 1;
        while (i + run < n && lengths[i + run] == l) ++run;
        i += run;
        if (l == 0) {
            while (run >= 11) {
                const std::size_t r = std::min<std::size_t>(run, 138);
                runs.push_back({18, static_cast<std::uint8_t>(r - 11)});
                run -= r;
            }
            if (run >= 3) {
                runs.push_back({17, static_cast<std::uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            runs.push_back({l, 0});
            --run;
            while (run >= 3) {
                const std::size_t r = std::min<std::size_t>(run, 6);
                runs.push_back({16, static_cast<std::uint8_t>(r - 3)});
                run -= r;
            }
        }
        for (; run > 0; --run) runs.push_back({l, 0});
    }
    return runs;
}

constexpr std::array<std::uint8_t, 19> RUN_EXTRA_BITS = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

}  // namespace

DeflateBlockWriter::DeflateBlockWriter(BitWriter& bits) : bits_(bits) { tokens_.reserve(1 << 16); }

void DeflateBlockWriter::write_block(const unsigned char* raw, std::size_t raw_size, bool last) {
    const FixedCodes& fixed_code = fixed_codes();
    litlen_freq_[256] = 1;  // the end of the block

    std::array<std::uint8_t, 286> litlen_lengths{};
    std::array<std::uint8_t, 30> dist_lengths{};
    // Deflate allows codes of at most 15 bits here; the run code below is limited to 7 because its
    // lengths are sent in 3 bits each.
    limited_code_lengths(litlen_freq_, 15, litlen_lengths);
    limited_code_lengths(dist_freq_, 15, dist_lengths);

    // The dynamic header: both codes' lengths as one run-length coded sequence.
    std::size_t hlit = 286, hdist = 30;
    while (hlit > 257 && litlen_lengths[hlit - 1] == 0) --hlit;
    while (hdist > 1 && dist_lengths[hdist - 1] == 0) --hdist;
    std::array<std::uint8_t, 316> all{};
    std::copy_n(litlen_lengths.begin(), hlit, all.begin());
    std::copy_n(dist_lengths.begin(), hdist, all.begin() + static_cast<std::ptrdiff_t>(hlit));
    const std::vector<LengthRun> runs = length_runs(all.data(), hlit + hdist);
    std::array<std::uint32_t, 19> run_freq{};
    for (const auto& r : runs) ++run_freq[r.symbol];
    std::array<std::uint8_t, 19> run_lengths{};
    std::array<std::uint16_t, 19> run_codes{};
    limited_code_lengths(run_freq, 7, run_lengths);
    canonical_codes(run_lengths, run_codes);
    std::size_t hclen = 19;
    while (hclen > 4 && run_lengths[CODE_LENGTH_ORDER[hclen - 1]] == 0) --hclen;

    // Sizes in bits of the three forms; the extra bits of lengths and distances are the same in
    // both coded forms.
    std::uint64_t extra = 0, dynamic = 3 + 5 + 5 + 4 + 3 * hclen, fixed = 3;
    for (unsigned c = 0; c < 29; ++c) extra += std::uint64_t{litlen_freq_[257 + c]} * LENGTH_EXTRA[c];
    for (unsigned c = 0; c < 30; ++c) extra += std::uint64_t{dist_freq_[c]} * DIST_EXTRA[c];
    for (const auto& r : runs) dynamic += run_lengths[r.symbol] + RUN_EXTRA_BITS[r.symbol];
    for (unsigned s = 0; s < 286; ++s) {
        dynamic += std::uint64_t{litlen_freq_[s]} * litlen_lengths[s];
        fixed += std::uint64_t{litlen_freq_[s]} * fixed_code.litlen[s];
    }
    for (unsigned c = 0; c < 30; ++c) {
        dynamic += std::uint64_t{dist_freq_[c]} * dist_lengths[c];
        fixed += std::uint64_t{dist_freq_[c]} * 5;
    }
    dynamic += extra;
    fixed += extra;
    // A stored piece holds at most 65535 bytes, and empty input still needs one piece; 65536 bytes
    // need 2.
    const std::uint64_t pieces = std::max<std::uint64_t>(1, (raw_size + 65534) / 65535);
    // The 40 bits per piece are 3 header bits, 5 of padding and 32 for the length and its
    // complement; the 7 allows for a first piece that starts off a byte boundary.
    const std::uint64_t stored = pieces * 40 + 8 * std::uint64_t{raw_size} + 7;

    if (stored < dynamic && stored < fixed) {
        write_stored(raw, raw_size, last);
    } else if (fixed <= dynamic) {
        // put() does not check for room, so the whole block is reserved up front; the 16 spare
        // bytes cover the rounding down and bits still pending.
        bits_.reserve(fixed / 8 + 16);
        bits_.put(last ? 1 : 0, 1);
        bits_.put(1, 2);
        write_tokens(fixed_code.litlen_codes.data(), fixed_code.litlen.data(), fixed_code.dist_codes.data(), fixed_code.dist.data());
    } else {
        bits_.reserve(dynamic / 8 + 16);
        bits_.put(last ? 1 : 0, 1);
        bits_.put(2, 2);
        // The counts are sent less their minimum (257, 1 and 4), which is why the trimming above
        // stops there.
        bits_.put(hlit - 257, 5);
        bits_.put(hdist - 1, 5);
        bits_.put(hclen - 4, 4);
        for (std::size_t i = 0; i < hclen; ++i) bits_.put(run_lengths[CODE_LENGTH_ORDER[i]], 3);
        for (const auto& r : runs) {
            bits_.put(run_codes[r.symbol], run_lengths[r.symbol]);
            if (RUN_EXTRA_BITS[r.symbol]) bits_.put(r.extra, RUN_EXTRA_BITS[r.symbol]);
        }
        std::array<std::uint16_t, 286> litlen_codes{};
        std::array<std::uint16_t, 30> dist_codes{};
        canonical_codes(litlen_lengths, litlen_codes);
        canonical_codes(dist_lengths, dist_codes);
        write_tokens(litlen_codes.data(), litlen_lengths.data(), dist_codes.data(), dist_lengths.data());
    }
    tokens_.clear();
    litlen_freq_.fill(0);
    dist_freq_.fill(0);
}

void DeflateBlockWriter::write_tokens(const std::uint16_t* litlen_codes, const std::uint8_t* litlen_lengths,
                                      const std::uint16_t* dist_codes, const std::uint8_t* dist_lengths) {
    for (const std::uint32_t token : tokens_) {
        // The smallest match token is (1 << 9) | 3 = 515, so a value below 256 can only be a
        // literal.
        if (token < 256) {
            bits_.put(litlen_codes[token], litlen_lengths[token]);
            continue;
        }
        const unsigned length = token & 511, distance = token >> 9;
        const unsigned lc = LENGTH_CODE[length], ls = 257 + lc;
        // Code and extra bits go out in one put(): at most 15 + 5 bits here and 15 + 13 for the
        // distance, within its limit of 32. Length 20 is symbol 269 with 20 - 19 = 1 in 2 bits;
        // distance 300 is code 16 with 300 - 257 = 43 in 7 bits.
        bits_.put(litlen_codes[ls] | (std::uint64_t{length - LENGTH_BASE[lc]} << litlen_lengths[ls]),
                  litlen_lengths[ls] + LENGTH_EXTRA[lc]);
        const unsigned dc = dist_code(distance);
        bits_.put(dist_codes[dc] | (std::uint64_t{distance - DIST_BASE[dc]} << dist_lengths[dc]),
                  dist_lengths[dc] + DIST_EXTRA[dc]);
    }
    bits_.put(litlen_codes[256], litlen_lengths[256]);
}

void DeflateBlockWriter::write_stored(const unsigned char* raw, std::size_t raw_size, bool last) {
    // The loop runs at least once, so empty input still gives a block, which write_sync_block()
    // relies on.
    std::size_t done = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw_size - done, 65535);
        const bool final_piece = done + n == raw_size;
        bits_.reserve(16);
        bits_.put(last && final_piece ? 1 : 0, 1);
        bits_.put(0, 2);
        // The length field starts on a byte boundary, and put_bytes() copies straight to the
        // output, so no bits may be left pending.
        bits_.align();
        const unsigned char header[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                         static_cast<unsigned char>(~n), static_cast<unsigned char>(~n >> 8)};
        bits_.put_bytes(header, 4);
        bits_.put_bytes(raw + done, n);
        done += n;
    } while (done < raw_size);
}

// Goes out at once, so tokens still pending would land after it; write them with write_block()
// first.
void DeflateBlockWriter::write_sync_block() { write_stored(nullptr, 0, false); }

}  // namespace kovra::fig
