#pragma once
// Four doubles as one value (GCC/clang vector extension); without wide registers the compiler
// splits the operations. These vectors stay inside inlined helpers of one file, so the note about
// passing 32-byte vectors between separately built code does not concern them.
#include <cstring>

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace kovra::simd {

using Double4 = double __attribute__((vector_size(32)));
using Long4 = long long __attribute__((vector_size(32)));

// Four consecutive doubles of an array, at any alignment.
inline Double4 load4(const double* p) {
    Double4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(double* p, const Double4& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace kovra::simd

namespace kovra::simd {

// Eight doubles as one value, and eight 64-bit integers for the masks of their comparisons
// (−1 where true).
using Double8 = double __attribute__((vector_size(64)));
using Long8 = long long __attribute__((vector_size(64)));

inline Double8 load8(const double* p) {
    Double8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store8(double* p, const Double8& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace kovra::simd
