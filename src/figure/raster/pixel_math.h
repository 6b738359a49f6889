#pragma once
// Small arithmetic shared by the routines that write straight into 32-bit premultiplied images
// (strokes, polygon cells, glyph outlines).
#include <cstdint>

namespace kovra::fig::pixel {

// x * a / 255 on each byte of a pixel at once, rounded as the painter does (a = 0..255).
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t rb = (x & 0xff00ffu) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    std::uint32_t ag = ((x >> 8) & 0xff00ffu) * a;
    ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return rb | ag;
}

// The premultiplied colour `src` over the pixel `dst`.
inline std::uint32_t over(std::uint32_t dst, std::uint32_t src) { return src + byte_mul(dst, 255u - (src >> 24)); }

// `src` at `coverage` (0..255) over `dst`.
inline std::uint32_t blend(std::uint32_t dst, std::uint32_t src, std::uint32_t coverage) {
    return over(dst, coverage >= 255 ? src : byte_mul(src, coverage));
}

// Floor and ceiling of values well inside the int range (the library calls are slow without
// SSE4.1).
inline int floor_int(double v) {
    const int i = static_cast<int>(v);
    return i - (v < i);
}
inline int ceil_int(double v) {
    const int i = static_cast<int>(v);
    return i + (v > i);
}

}  // namespace kovra::fig::pixel
