// The deflate encoder for filtered rows, read back by zlib and by libdeflate, and the
// length-limited prefix codes its blocks use.
#include <libdeflate.h>
#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <numeric>
#include <queue>
#include <random>

#include "figure/figure.h"
#include "figure/output/png_encoding/deflate_encoder.h"
#include "figure/output/png_encoding/huffman_lengths.h"
#include "figure/output/png_encoding/row_filter.h"
#include "param_names.h"

using namespace kovra::fig;

namespace {

using Bytes = std::vector<unsigned char>;

// Raw deflate data inflated by zlib; nullopt when zlib finds it broken or unfinished.
std::optional<Bytes> inflate_with_zlib(const Bytes& deflated, std::size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    Bytes out(expected + 1);
    z.next_in = const_cast<unsigned char*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int ret = inflate(&z, Z_FINISH);
    const bool whole = ret == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

std::optional<Bytes> inflate_with_libdeflate(const Bytes& deflated, std::size_t expected) {
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    Bytes out(expected);
    std::size_t in_used = 0, got = 0;
    if (libdeflate_deflate_decompress_ex(d.get(), deflated.data(), deflated.size(), out.data(), out.size(), &in_used,
                                         &got) != LIBDEFLATE_SUCCESS ||
        in_used != deflated.size())
        return std::nullopt;
    out.resize(got);
    return out;
}

Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<unsigned char>(gen());
    return b;
}

// Filtered rows of a rendered figure: long zero runs with the residues of curves, text and grid.
Bytes figure_rows(std::size_t& row_length) {
    Figure fig(6.0, 4.0, 100.0);
    auto ax = fig.add_subplot();
    std::vector<double> x(400), y(400);
    for (int i = 0; i < 400; ++i) x[i] = i * 0.025, y[i] = std::sin(2.5 * x[i]);
    ax->plot(x, y, {.linewidth = 2.0, .label = "seno"});
    ax->grid(true, {.linestyle = "--", .alpha = 0.5, .color = "black"});
    ax->set_title("Filtros");
    ax->legend();
    const QImage img = fig.render(2.0);
    row_length = static_cast<std::size_t>(img.width()) * 3 + 1;
    Bytes rows(row_length * static_cast<std::size_t>(img.height()));
    filter_png_rows(img, false, 0, img.height(), rows.data());
    return rows;
}

struct Input {
    std::string name;
    std::function<Bytes()> make;
    std::size_t row_length = 0;
};

void PrintTo(const Input& in, std::ostream* os) { *os << in.name; }

std::vector<Input> inputs() {
    std::vector<Input> v;
    v.push_back({"empty", [] { return Bytes{}; }});
    v.push_back({"one byte", [] { return Bytes{0x5A}; }});
    for (const std::size_t n : {1u, 2u, 3u, 4u, 257u, 258u, 259u, 260u, 261u, 516u, 517u, 518u, 32767u, 32768u, 32769u,
                                100003u, 1u << 20})
        v.push_back({"zeros " + std::to_string(n), [n] { return Bytes(n, 0); }});
    v.push_back({"byte 0xFF in runs with gaps", [] {
                     Bytes b(70000, 0xFF);
                     for (std::size_t i = 0; i < b.size(); i += 997) b[i] = static_cast<unsigned char>(i);
                     return b;
                 }});
    v.push_back({"random bytes", [] { return random_bytes(200000, 7); }});
    // The same random kilobyte again at distances just inside and just past the window.
    v.push_back({"repeat at 32768", [] {
                     Bytes b = random_bytes(1000, 3), gap(32768 - 1000, 0);
                     b.insert(b.end(), gap.begin(), gap.end());
                     const Bytes again(b.begin(), b.begin() + 1000);
                     b.insert(b.end(), again.begin(), again.end());
                     return b;
                 }});
    v.push_back({"repeat at 32769", [] {
                     Bytes b = random_bytes(1000, 3), gap = random_bytes(32769 - 1000, 4);
                     b.insert(b.end(), gap.begin(), gap.end());
                     const Bytes again(b.begin(), b.begin() + 1000);
                     b.insert(b.end(), again.begin(), again.end());
                     return b;
                 }});
    v.push_back({"short pattern repeated", [] {
                     Bytes b;
                     for (int i = 0; i < 50000; ++i) b.push_back(static_cast<unsigned char>("abcabd"[i % 6]));
                     return b;
                 }});
    // Rows that repeat the one above but for a mark that moves along them.
    v.push_back({"rows with a moving mark", [] {
                     Bytes b;
                     for (int r = 0; r < 300; ++r) {
                         Bytes row(301, 0);
                         row[0] = 2;
                         for (int k = 0; k < 6; ++k) row[1 + (r * 7 + k) % 300] = static_cast<unsigned char>(17 * k + r);
                         b.insert(b.end(), row.begin(), row.end());
                     }
                     return b;
                 },
                 301});
    std::size_t row_length = 0;
    const Bytes rows = figure_rows(row_length);
    v.push_back({"filtered rows of a figure", [rows] { return rows; }, row_length});
    return v;
}

class DeflateRoundTrip : public ::testing::TestWithParam<Input> {};

TEST_P(DeflateRoundTrip, ZlibAndLibdeflateReadBackTheInput) {
    const Input& in = GetParam();
    const Bytes data = in.make();
    Bytes deflated;
    deflate_rows(data, in.row_length, true, deflated);
    const auto by_zlib = inflate_with_zlib(deflated, data.size());
    ASSERT_TRUE(by_zlib.has_value());
    EXPECT_TRUE(*by_zlib == data);
    const auto by_libdeflate = inflate_with_libdeflate(deflated, data.size());
    ASSERT_TRUE(by_libdeflate.has_value());
    EXPECT_TRUE(*by_libdeflate == data);
    // Never much more than stored blocks would take (5 bytes a block).
    EXPECT_LE(deflated.size(), data.size() + data.size() / 1000 + 16);
}

// The pieces of a stream written by separate calls, all but the last left open, read as one.
TEST_P(DeflateRoundTrip, PiecesJoinIntoOneStream) {
    const Input& in = GetParam();
    const Bytes data = in.make();
    Bytes deflated;
    const std::size_t cuts[] = {0, data.size() / 3, data.size() / 3, data.size() * 3 / 4, data.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
        deflate_rows(std::span(data).subspan(cuts[i], cuts[i + 1] - cuts[i]), in.row_length, i + 2 == std::size(cuts),
                     deflated);
    const auto back = inflate_with_zlib(deflated, data.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == data);
}

// Bytes handed over a few at a time, as the PNG writer does with its rows: the same stream as all
// at once, since no match is cut short at the end of what has come so far.
TEST_P(DeflateRoundTrip, BytesHandedOverAsTheyComeGiveTheSameStream) {
    const Input& in = GetParam();
    const Bytes data = in.make();
    Bytes whole, streamed;
    deflate_rows(data, in.row_length, true, whole);
    {
        RowDeflater deflater(data.data(), in.row_length, streamed);
        std::size_t available = 0;
        for (const std::size_t step : {1u, 300u, 7u, 65536u, 5000u, 258u, 1u << 20}) {
            available = std::min(data.size(), available + step);
            deflater.add(available);
        }
        deflater.finish(data.size(), true);
    }
    EXPECT_TRUE(streamed == whole) << streamed.size() << " vs " << whole.size();
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeflateRoundTrip, ::testing::ValuesIn(inputs()),
                         [](const auto& info) { return kovra::testing_names::readable(info.param.name, info.index); });

TEST(DeflateRows, ZeroRunsCostAlmostNothingAndNoiseStaysStored) {
    Bytes out;
    deflate_rows(Bytes(1u << 22, 0), 0, true, out);
    EXPECT_LT(out.size(), 5000u);  // 4 MiB of zeros: copies of 258 at about 2 bits each
    out.clear();
    const Bytes noise = random_bytes(300000, 11);
    deflate_rows(noise, 0, true, out);
    EXPECT_LE(out.size(), noise.size() + noise.size() / 1000 + 16);  // stored blocks: 5 bytes a block
}

// Total bits of a code for `freq` under `lengths`.
std::uint64_t cost(const std::vector<std::uint32_t>& freq, const std::vector<std::uint8_t>& lengths) {
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < freq.size(); ++s) bits += std::uint64_t{freq[s]} * lengths[s];
    return bits;
}

// Huffman's own cost (no length limit): the sum of the merged weights.
std::uint64_t huffman_cost(const std::vector<std::uint32_t>& freq) {
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> q;
    for (const auto f : freq)
        if (f) q.push(f);
    std::uint64_t total = 0;
    while (q.size() > 1) {
        const auto a = q.top();
        q.pop();
        const auto b = q.top();
        q.pop();
        total += a + b;
        q.push(a + b);
    }
    return total;
}

// Kraft's sum times 2^max: exactly 2^max for a complete code.
std::uint64_t kraft(const std::vector<std::uint8_t>& lengths, int max_bits) {
    std::uint64_t sum = 0;
    for (const auto l : lengths)
        if (l) sum += std::uint64_t{1} << (max_bits - l);
    return sum;
}

TEST(LimitedCodeLengths, OptimalUnderTheLimitCompleteAndWithinItAbove) {
    std::mt19937 gen(5);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint32_t> freq(286);
        // Weights within a factor of ten of each other: Huffman's tree stays within 15 levels.
        for (auto& f : freq) f = gen() % 4 == 0 ? 0 : 500 + gen() % 5000;
        std::vector<std::uint8_t> lengths(freq.size());
        limited_code_lengths(freq, 15, lengths);
        EXPECT_EQ(kraft(lengths, 15), 1u << 15);
        EXPECT_EQ(cost(freq, lengths), huffman_cost(freq));
        for (std::size_t s = 0; s < freq.size(); ++s) EXPECT_EQ(lengths[s] == 0, freq[s] == 0);
    }
    // Fibonacci weights make a Huffman tree as deep as it gets: 30 symbols, 29 levels.
    std::vector<std::uint32_t> fib(30);
    fib[0] = fib[1] = 1;
    for (std::size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
    for (const int max_bits : {15, 7, 5}) {
        std::vector<std::uint8_t> lengths(fib.size());
        limited_code_lengths(fib, max_bits, lengths);
        EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), max_bits);
        EXPECT_EQ(kraft(lengths, max_bits), std::uint64_t{1} << max_bits) << max_bits;
        // The commonest symbols keep the shortest codes.
        for (std::size_t i = 1; i < fib.size(); ++i) EXPECT_LE(lengths[i], lengths[i - 1]);
    }
    // None or one symbol used: still a complete code of two.
    for (const std::size_t used : {0u, 1u}) {
        std::vector<std::uint32_t> freq(19, 0);
        if (used) freq[18] = 9;
        std::vector<std::uint8_t> lengths(freq.size());
        limited_code_lengths(freq, 7, lengths);
        EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 1), 2);
        EXPECT_EQ(kraft(lengths, 7), 1u << 7);
        if (used) {
            EXPECT_EQ(lengths[18], 1);
        }
    }
}

TEST(CanonicalCodes, FollowTheDeflateRuleBitReversed) {
    // The example of RFC 1951, 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) give the codes 010, 011,
    // 100, 101, 110, 00, 1110, 1111.
    const std::vector<std::uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
    const std::vector<unsigned> msb_first = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
    std::vector<std::uint16_t> codes(lengths.size());
    canonical_codes(lengths, codes);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        unsigned reversed = 0;
        for (int b = 0; b < lengths[s]; ++b) reversed |= ((msb_first[s] >> b) & 1u) << (lengths[s] - 1 - b);
        EXPECT_EQ(codes[s], reversed) << s;
    }
}

}  // namespace
