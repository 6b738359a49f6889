#include "figure/output/png_encoding/huffman_lengths.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace kovra::fig {

namespace {

constexpr int MAX_SYMBOLS = 320;
constexpr int MAX_DEPTH = MAX_SYMBOLS;  // a Huffman tree of n leaves is at most n - 1 deep

// Huffman code lengths for weights sorted ascending, computed in place: on return a[i] is the
// length of the i-th symbol. Moffat and Katajainen, "In-place calculation of minimum-redundancy
// codes" (WADS 1995): the first pass pairs weights into internal nodes, storing parent indices;
// the second turns parent indices into internal depths; the third hands out leaf depths.
void in_place_lengths(std::uint32_t* a, int n) {
    if (n == 1) {
        a[0] = 1;
        return;
    }
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = static_cast<std::uint32_t>(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = static_cast<std::uint32_t>(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    int available = 1, used = 0;
    std::uint32_t depth = 0;
    int r = n - 2, next = n - 1;
    while (available > 0) {
        while (r >= 0 && a[r] == depth) ++used, --r;
        while (available > used) a[next--] = depth, --available;
        available = 2 * used;
        ++depth;
        used = 0;
    }
}

}  // namespace

void limited_code_lengths(std::span<const std::uint32_t> freq, int max_bits, std::span<std::uint8_t> lengths) {
    const int n = static_cast<int>(freq.size());
    assert(n <= MAX_SYMBOLS && lengths.size() == freq.size() && n <= (1 << max_bits) && n >= 2);
    std::array<std::uint32_t, MAX_SYMBOLS> f{};
    std::copy(freq.begin(), freq.end(), f.begin());
    int used = static_cast<int>(std::count_if(f.begin(), f.begin() + n, [](std::uint32_t v) { return v > 0; }));
    for (int s = 0; s < n && used < 2; ++s)
        if (f[s] == 0) f[s] = 1, ++used;

    // Symbols by ascending frequency (ties by symbol, for a result that does not depend on the sort).
    std::array<std::uint16_t, MAX_SYMBOLS> order{};
    int m = 0;
    for (int s = 0; s < n; ++s)
        if (f[s]) order[m++] = static_cast<std::uint16_t>(s);
    std::sort(order.begin(), order.begin() + m,
              [&](std::uint16_t x, std::uint16_t y) { return f[x] != f[y] ? f[x] < f[y] : x < y; });
    std::array<std::uint32_t, MAX_SYMBOLS> a{};
    for (int i = 0; i < m; ++i) a[i] = f[order[i]];
    in_place_lengths(a.data(), m);

    // Too long codes: the adjustment of ITU-T T.81, Annex K.3 (figure K.3). Two leaves at the
    // deepest level are removed; one takes their parent's place, the other becomes the sibling
    // of a leaf moved one level down from the deepest level above the pair that still has one.
    std::array<int, MAX_DEPTH + 2> count{};
    int deepest = 0;
    for (int i = 0; i < m; ++i) ++count[a[i]], deepest = std::max(deepest, static_cast<int>(a[i]));
    for (int i = deepest; i > max_bits; --i) {
        while (count[i] > 0) {
            int j = i - 2;
            while (count[j] == 0) --j;
            count[i] -= 2;
            count[i - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    }
    // The longest codes go to the rarest symbols.
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    int i = 0;
    for (int bits = std::min(deepest, max_bits); bits >= 1; --bits)
        for (int k = 0; k < count[bits]; ++k) lengths[order[i++]] = static_cast<std::uint8_t>(bits);
}

void canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::array<std::uint16_t, 17> count{}, next{};
    for (const std::uint8_t l : lengths) ++count[l];
    count[0] = 0;
    std::uint16_t code = 0;
    for (int bits = 1; bits <= 16; ++bits) {
        code = static_cast<std::uint16_t>((code + count[bits - 1]) << 1);
        next[bits] = code;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int l = lengths[s];
        if (l == 0) {
            codes[s] = 0;
            continue;
        }
        const std::uint16_t c = next[l]++;
        std::uint16_t reversed = 0;
        for (int b = 0; b < l; ++b) reversed = static_cast<std::uint16_t>(reversed | (((c >> b) & 1u) << (l - 1 - b)));
        codes[s] = reversed;
    }
}

}  // namespace kovra::fig
