#include "core/numerics/savitzky_golay.h"

#include <algorithm>
#include <cstring>

#include <Eigen/Dense>

#include "core/error.h"
#include "core/numerics/simd4.h"

namespace kovra::numerics {

namespace {

// Vandermonde matrix of the window positions, scaled to -1 ... 1 for a well-conditioned fit.
Eigen::MatrixXd window_vandermonde(std::size_t window, int polyorder) {
    const double half = static_cast<double>(window / 2);
    Eigen::MatrixXd a(static_cast<Eigen::Index>(window), polyorder + 1);
    for (std::size_t i = 0; i < window; ++i) {
        const double t = (static_cast<double>(i) - half) / half;
        double p = 1.0;
        for (int k = 0; k <= polyorder; ++k) {
            a(static_cast<Eigen::Index>(i), k) = p;
            p *= t;
        }
    }
    return a;
}

// Fits the polynomial to y[first ... first+window-1] and writes its values at the
// positions [from, to) of that window into out.
void fit_edge(const Array& y, std::size_t first, std::size_t window, int polyorder,
              const Eigen::HouseholderQR<Eigen::MatrixXd>& qr, const Eigen::MatrixXd& a,
              std::size_t from, std::size_t to, Array& out) {
    Eigen::VectorXd values(static_cast<Eigen::Index>(window));
    for (std::size_t i = 0; i < window; ++i) values(static_cast<Eigen::Index>(i)) = y[first + i];
    const Eigen::VectorXd coef = qr.solve(values);
    for (std::size_t i = from; i < to; ++i)
        out[first + i] = a.row(static_cast<Eigen::Index>(i)).dot(coef);
}

using simd::Double4;
using simd::load4;
using simd::store4;

// out[i] = Σ_k c[k]·y[i - half + k] for i in [first, last). Sixteen outputs at a time in four
// vectors; each output still sums its terms from 0 in window order, as the plain loop does,
// so the lanes give the same values as the scalar tail.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void convolve(const double* y, const double* c, std::size_t window, std::size_t first, std::size_t last,
              double* out) {
    const std::size_t half = window / 2;
    std::size_t i = first;
    for (; i + 16 <= last; i += 16) {
        const double* yy = y + (i - half);
        Double4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
        for (std::size_t k = 0; k < window; ++k) {
            const double ck = c[k];
            const Double4 cv = {ck, ck, ck, ck};
            s0 += cv * load4(yy + k);
            s1 += cv * load4(yy + k + 4);
            s2 += cv * load4(yy + k + 8);
            s3 += cv * load4(yy + k + 12);
        }
        store4(out + i, s0);
        store4(out + i + 4, s1);
        store4(out + i + 8, s2);
        store4(out + i + 12, s3);
    }
    for (; i < last; ++i) {
        const double* yy = y + (i - half);
        double s = 0.0;
        for (std::size_t k = 0; k < window; ++k) s += c[k] * yy[k];
        out[i] = s;
    }
}

}  // namespace

Array savitzky_golay_coefficients(std::size_t window, int polyorder) {
    if (window % 2 == 0 || polyorder < 0 || static_cast<std::size_t>(polyorder) >= window)
        throw Error("Janela de suavização inválida.");
    const Eigen::MatrixXd a = window_vandermonde(window, polyorder);
    // Value at the centre: e0 · (AᵀA)⁻¹ Aᵀ y, so the weights are A (AᵀA)⁻¹ e0.
    const Eigen::MatrixXd ata = a.transpose() * a;
    Eigen::VectorXd e0 = Eigen::VectorXd::Zero(polyorder + 1);
    e0(0) = 1.0;
    const Eigen::VectorXd g = ata.ldlt().solve(e0);
    const Eigen::VectorXd c = a * g;
    return Array(c.data(), c.data() + c.size());
}

Array savitzky_golay(const Array& y, std::size_t window, int polyorder) {
    const std::size_t n = y.size();
    if (window > n) throw Error("Janela de suavização maior que o sinal.");
    const Array c = savitzky_golay_coefficients(window, polyorder);
    const std::size_t half = window / 2;
    Array out(n);
    convolve(y.data(), c.data(), window, half, n - half, out.data());
    const Eigen::MatrixXd a = window_vandermonde(window, polyorder);
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(a);
    fit_edge(y, 0, window, polyorder, qr, a, 0, half, out);
    fit_edge(y, n - window, window, polyorder, qr, a, window - half, window, out);
    return out;
}

}  // namespace kovra::numerics
