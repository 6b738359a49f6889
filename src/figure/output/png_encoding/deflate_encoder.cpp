#include "figure/output/png_encoding/deflate_encoder.h"

// Made for BM_Png300Cropped and BM_Png300EncodeOnly (bench_figure). A general compressor spends
// most of its time on the long zero runs of filtered rows, looking every position up in its hash
// chains and storing it there. Here a run of one byte is found with vector compares and sent as
// copies from one byte back, many at once; only the bytes between runs go through the hash chains,
// and positions whose four bytes are all zero are never stored in them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "figure/output/png_encoding/bit_writer.h"
#include "figure/output/png_encoding/deflate_block.h"

namespace kovra::fig {

namespace {

constexpr unsigned WINDOW = DeflateBlockWriter::MAX_DISTANCE;
constexpr unsigned WINDOW_MASK = WINDOW - 1;
constexpr unsigned MAX_MATCH = DeflateBlockWriter::MAX_MATCH;
constexpr unsigned HASH_BITS = 15;
constexpr unsigned MAX_CHAIN = 16;        // candidates looked at per position
constexpr unsigned NICE_LENGTH = 128;     // a match this long is taken without looking further
constexpr unsigned FAR_FOR_THREE = 4096;  // a 3-byte match from further back costs more than 3 literals
constexpr std::size_t BLOCK_TOKENS = 1 << 14;
// Bytes past a position that the masks of remember_range() read.
constexpr unsigned LOOKAHEAD_SCAN = 48;

inline std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline unsigned hash4(std::uint32_t v) { return (v * 0x9E3779B1u) >> (32 - HASH_BITS); }

// Index in memory order of the first non-zero byte of a non-zero word.
inline unsigned first_set_byte(std::uint64_t v) {
    return static_cast<unsigned>(std::endian::native == std::endian::little ? std::countr_zero(v) : std::countl_zero(v)) / 8;
}

// How many bytes from `a` equal those from `b`, up to `max`; sixteen at a time.
inline unsigned match_length(const unsigned char* a, const unsigned char* b, unsigned max) {
    unsigned n = 0;
#if defined(__SSE2__)
    for (; n + 16 <= max; n += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        const auto differ = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        if (differ) return n + static_cast<unsigned>(std::countr_zero(differ));
    }
#endif
    for (; n + 8 <= max; n += 8) {
        const std::uint64_t x = load64(a + n) ^ load64(b + n);
        if (x) return n + first_set_byte(x);
    }
    while (n < max && a[n] == b[n]) ++n;
    return n;
}

// The first byte in [p, end) other than `byte`, or `end`; thirty-two at a time.
inline const unsigned char* first_other(const unsigned char* p, const unsigned char* end, unsigned char byte) {
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi8(static_cast<char>(byte));
    for (; end - p >= 32; p += 32) {
        const __m128i x = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), b);
        const __m128i y = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), b);
        const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(x)) |
                          (static_cast<std::uint32_t>(_mm_movemask_epi8(y)) << 16);
        if (same != 0xFFFFFFFFu) return p + std::countr_one(same);
    }
#endif
    while (p < end && *p == byte) ++p;
    return p;
}

struct Match {
    unsigned length = 0, distance = 0;
};

// Greedy LZ77 parsing (each position takes its longest match) of a buffer that fills as it goes.
class RowMatcher {
public:
    RowMatcher(const unsigned char* data, std::size_t row_length)
        : data_(data), row_(row_length > 0 && row_length <= WINDOW ? static_cast<std::int32_t>(row_length) : 0),
          head_(std::size_t{1} << HASH_BITS, -static_cast<std::int32_t>(WINDOW) - 1), prev_(WINDOW) {}

    // Literals and matches of data[0, available) into `blocks`, a block every BLOCK_TOKENS tokens;
    // unless `to_end`, the last bytes wait for more, so that no match is cut short.
    void parse(DeflateBlockWriter& blocks, std::int32_t available, bool to_end) {
        size_ = available;
        const std::int32_t stop = to_end ? size_ : size_ - static_cast<std::int32_t>(MAX_MATCH + LOOKAHEAD_SCAN);
        std::int32_t pos = pos_;
        while (pos < stop) {
            if (pos > 0 && data_[pos] == data_[pos - 1]) {
                // A long run of the byte before: whole copies of MAX_MATCH at once; the rest of it
                // is matched as usual.
                const unsigned char* run_end = first_other(data_ + pos, data_ + size_, data_[pos]);
                const auto copies = static_cast<std::size_t>(run_end - (data_ + pos)) / MAX_MATCH;
                if (copies > 0) {
                    blocks.add_runs(copies);
                    pos += static_cast<std::int32_t>(copies * MAX_MATCH);
                }
            }
            if (pos < stop) {
                const Match m = longest(pos);
                if (m.length >= DeflateBlockWriter::MIN_MATCH) {
                    blocks.add_match(m.length, m.distance);
                    const auto end = pos + static_cast<std::int32_t>(m.length);
                    // Of a run only the last positions, where the bytes after it begin.
                    remember_range(m.distance == 1 ? std::max(pos, end - 3) : pos, end);
                    pos = end;
                } else {
                    blocks.add_literal(data_[pos]);
                    remember_range(pos, pos + 1);
                    ++pos;
                }
            }
            if (blocks.pending() >= BLOCK_TOKENS) {
                blocks.write_block(data_ + block_start_, static_cast<std::size_t>(pos - block_start_), false);
                block_start_ = pos;
            }
        }
        pos_ = pos;
    }

    // The tokens not yet written as one more block.
    void write_rest(DeflateBlockWriter& blocks, bool last) {
        if (blocks.pending() > 0 || last)
            blocks.write_block(data_ + block_start_, static_cast<std::size_t>(pos_ - block_start_), last);
        block_start_ = pos_;
    }

private:
    // The longest match at `pos`: a run of the byte before it, the same bytes a row above, or the
    // best of a bounded walk along the hash chain; of equal lengths the nearer one.
    Match longest(std::int32_t pos) const {
        const unsigned max = static_cast<unsigned>(std::min<std::int32_t>(size_ - pos, MAX_MATCH));
        Match best;
        if (max < DeflateBlockWriter::MIN_MATCH) return best;
        const unsigned char* here = data_ + pos;
        if (pos >= 1 && here[-1] == here[0]) {
            best = {match_length(here, here - 1, max), 1};
            if (best.length == max) return best;
        }
        if (row_ && pos >= row_) {
            const unsigned l = match_length(here, here - row_, max);
            if (l > best.length) best = {l, static_cast<unsigned>(row_)};
            if (best.length == max) return best;
        }
        if (max >= 4) {
            const std::uint32_t word = load32(here);
            const std::int32_t lowest = pos - static_cast<std::int32_t>(WINDOW);
            std::int32_t c = head_[hash4(word)];
            for (unsigned depth = MAX_CHAIN; depth > 0 && c >= lowest; --depth) {
                const unsigned char* there = data_ + c;
                if (there[best.length] == here[best.length] && load32(there) == word) {
                    const unsigned l = match_length(here, there, max);
                    if (l > best.length) {
                        best = {l, static_cast<unsigned>(pos - c)};
                        if (l >= NICE_LENGTH || l == max) break;
                    }
                }
                // Entries only ever point back; one that does not was overwritten by a newer
                // position, which ends the chain.
                const std::int32_t next = prev_[static_cast<unsigned>(c) & WINDOW_MASK];
                if (next >= c) break;
                c = next;
            }
        }
        if (best.length == 3 && best.distance > FAR_FOR_THREE) best.length = 0;
        return best;
    }

    // Stores the positions of [from, to) whose four bytes are not all zero in the hash chains,
    // found from masks of the non-zero bytes of 32 positions at a time (and the bytes after them).
    void remember_range(std::int32_t from, std::int32_t to) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; to - from >= 4 && from + static_cast<std::int32_t>(LOOKAHEAD_SCAN) <= size_; from += 32) {
            const unsigned char* p = data_ + from;
            const auto zeros = [&](int at) {
                return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), zero)))};
            };
            const std::uint64_t nonzero = ~(zeros(0) | zeros(16) << 16 | zeros(32) << 32);
            std::uint64_t starts = (nonzero | nonzero >> 1 | nonzero >> 2 | nonzero >> 3) & 0xFFFFFFFFu;
            if (to - from < 32) starts &= (std::uint64_t{1} << (to - from)) - 1;
            for (; starts; starts &= starts - 1) insert(from + std::countr_zero(starts));
        }
#endif
        for (; from < to; ++from)
            if (from + 4 <= size_ && load32(data_ + from) != 0) insert(from);
    }

    void insert(std::int32_t pos) {
        std::int32_t& h = head_[hash4(load32(data_ + pos))];
        prev_[static_cast<unsigned>(pos) & WINDOW_MASK] = h;
        h = pos;
    }

    const unsigned char* data_;
    std::int32_t size_ = 0, row_;
    std::int32_t pos_ = 0, block_start_ = 0;  // next position to parse, start of the open block
    std::vector<std::int32_t> head_, prev_;
};

}  // namespace

struct RowDeflater::State {
    State(const unsigned char* data, std::size_t row_length, std::vector<unsigned char>& out)
        : bits(out), blocks(bits), matcher(data, row_length) {}
    BitWriter bits;
    DeflateBlockWriter blocks;
    RowMatcher matcher;
};

RowDeflater::RowDeflater(const unsigned char* data, std::size_t row_length, std::vector<unsigned char>& out)
    : state_(std::make_unique<State>(data, row_length, out)) {}

RowDeflater::~RowDeflater() = default;

void RowDeflater::add(std::size_t available) {
    state_->matcher.parse(state_->blocks, static_cast<std::int32_t>(std::min(available, LARGEST_INPUT)), false);
}

void RowDeflater::finish(std::size_t size, bool final) {
    State& s = *state_;
    s.matcher.parse(s.blocks, static_cast<std::int32_t>(std::min(size, LARGEST_INPUT)), true);
    s.matcher.write_rest(s.blocks, final);
    if (!final) s.blocks.write_sync_block();
    s.bits.finish();
}

void deflate_rows(std::span<const unsigned char> input, std::size_t row_length, bool final,
                  std::vector<unsigned char>& out) {
    // Longer inputs in pieces, each with a fresh window.
    std::size_t done = 0;
    do {
        const std::size_t n = std::min(input.size() - done, RowDeflater::LARGEST_INPUT);
        const bool last = done + n == input.size();
        RowDeflater piece(input.data() + done, row_length, out);
        piece.finish(n, final && last);
        done += n;
    } while (done < input.size());
}

}  // namespace kovra::fig
