#pragma once
// Bits into bytes, lowest bit first, as deflate packs them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kovra::fig {

class BitWriter {
public:
    // Appends to `out`.
    explicit BitWriter(std::vector<unsigned char>& out) : out_(out), size_(out.size()) {}
    ~BitWriter() { finish(); }
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    // Makes room for `bytes` more bytes of output: put() writes only into room made before.
    void reserve(std::size_t bytes) {
        if (size_ + bytes + 8 > out_.size()) out_.resize(std::max(2 * out_.size(), size_ + bytes + 8 + 4096));
    }

    // The low `count` bits of `bits` (count <= 32; the bits above must be zero).
    void put(std::uint64_t bits, unsigned count) {
        buffer_ |= bits << pending_;
        pending_ += count;
        if (pending_ >= 32) {
            auto word = static_cast<std::uint32_t>(buffer_);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
            std::memcpy(out_.data() + size_, &word, 4);
            size_ += 4;
            buffer_ >>= 32;
            pending_ -= 32;
        }
    }

    // Pads with zero bits to the next byte boundary.
    void align() {
        put(0, (8 - pending_ % 8) % 8);
        while (pending_ >= 8) {
            out_[size_++] = static_cast<unsigned char>(buffer_);
            buffer_ >>= 8;
            pending_ -= 8;
        }
    }

    // Whole bytes, from a byte boundary (after align()).
    void put_bytes(const unsigned char* data, std::size_t n) {
        reserve(n);
        if (n) std::memcpy(out_.data() + size_, data, n);
        size_ += n;
    }

    // Writes out what is pending (padded to a byte) and trims the vector to the bytes written.
    void finish() {
        reserve(8);
        align();
        out_.resize(size_);
    }

private:
    std::vector<unsigned char>& out_;
    std::size_t size_;
    std::uint64_t buffer_ = 0;
    unsigned pending_ = 0;
};

}  // namespace kovra::fig
