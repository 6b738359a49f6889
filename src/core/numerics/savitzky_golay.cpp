#include "core/numerics/savitzky_golay.h"

#include <algorithm>

#include <Eigen/Dense>

#include "core/error.h"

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
    // Eight outputs at a time in independent accumulators; each output still sums its terms
    // in window order, as the plain loop would.
    const double* cw = c.data();
    const double* yd = y.data();
    std::size_t i = half;
    for (; i + 7 + half < n; i += 8) {
        const double* yy = yd + (i - half);
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
        for (std::size_t k = 0; k < window; ++k) {
            const double ck = cw[k];
            s0 += ck * yy[k];
            s1 += ck * yy[k + 1];
            s2 += ck * yy[k + 2];
            s3 += ck * yy[k + 3];
            s4 += ck * yy[k + 4];
            s5 += ck * yy[k + 5];
            s6 += ck * yy[k + 6];
            s7 += ck * yy[k + 7];
        }
        out[i] = s0;
        out[i + 1] = s1;
        out[i + 2] = s2;
        out[i + 3] = s3;
        out[i + 4] = s4;
        out[i + 5] = s5;
        out[i + 6] = s6;
        out[i + 7] = s7;
    }
    for (; i + half < n; ++i) {
        const double* yy = yd + (i - half);
        double s = 0.0;
        for (std::size_t k = 0; k < window; ++k) s += cw[k] * yy[k];
        out[i] = s;
    }
    const Eigen::MatrixXd a = window_vandermonde(window, polyorder);
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(a);
    fit_edge(y, 0, window, polyorder, qr, a, 0, half, out);
    fit_edge(y, n - window, window, polyorder, qr, a, window - half, window, out);
    return out;
}

}  // namespace kovra::numerics
