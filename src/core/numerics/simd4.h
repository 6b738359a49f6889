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

// Eight doubles as one value, and eight 64-bit integers for the masks of their comparisons
// (−1 where true).
using Double8 = double __attribute__((vector_size(64)));
using Long8 = long long __attribute__((vector_size(64)));

// Consecutive doubles of an array as one vector value, at any alignment, and back.
template <typename Vector>
inline Vector load_vector(const double* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename Vector>
inline void store_vector(double* p, const Vector& v) {
    std::memcpy(p, &v, sizeof v);
}

inline Double4 load4(const double* p) { return load_vector<Double4>(p); }
inline void store4(double* p, const Double4& v) { store_vector(p, v); }
inline Double8 load8(const double* p) { return load_vector<Double8>(p); }
inline void store8(double* p, const Double8& v) { store_vector(p, v); }

}  // namespace kovra::simd
