/*
 * Integrates, differentiates and smooths sampled curves, with no state kept between calls. The
 * integral and the derivative take their spacing from x, so uneven sampling is allowed, and both
 * throw when the lengths differ or there are too few points. Smoothing sees only y, and first
 * turns the requested window into one that suits the number of samples.
 */
#include "core/analysis/signal.h"

#include <cmath>
#include <cstddef>

#include "core/error.h"
#include "core/numerics/savitzky_golay.h"

namespace kovra::signal {

namespace {

void require_same_length(const Array& x, const Array& y) {
    if (x.size() != y.size())
        throw Error("Os vetores x e y devem ter o mesmo tamanho.");
}

// a / b, or 0 when b is 0.
double quotient(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

}  // namespace

double integral(const Array& x, const Array& y) {
    require_same_length(x, y);
    const std::size_t n = y.size();
    if (n == 0) throw Error("Não há pontos para integrar.");
    if (n == 1) return 0.0;
    if (n == 2) return (x[1] - x[0]) * (y[0] + y[1]) / 2.0;

    // Pairs of intervals from the first sample over the first `last` samples (odd count).
    const std::size_t last = (n % 2 == 1) ? n : n - 1;
    double total = 0.0;
    for (std::size_t i = 0; i + 2 < last; i += 2) {
        const double h0 = x[i + 1] - x[i];
        const double h1 = x[i + 2] - x[i + 1];
        const double hsum = h0 + h1;
        const double hprod = h0 * h1;
        // With equal steps of 1 the weights are 2 − 1 = 1, 2·2/1 = 4 and 2 − 1 = 1 under a factor
        // of 2/6, the plain Simpson rule.
        const double w0 = 2.0 - (h0 == 0.0 ? 0.0 : quotient(h1, h0));
        const double w1 = hsum * quotient(hsum, hprod);
        const double w2 = 2.0 - quotient(h0, h1);
        total += hsum / 6.0 * (w0 * y[i] + w1 * y[i + 1] + w2 * y[i + 2]);
    }
    if (n % 2 == 0) {
        // Cartwright's correction for the last interval.
        const double h0 = x[n - 2] - x[n - 3];
        const double h1 = x[n - 1] - x[n - 2];
        // For equal steps of 1 the three weights are 5/12, 2/3 and 1/12, and 5/12 + 2/3 − 1/12 =
        // 1, the width of the interval.
        const double alpha = quotient(2.0 * h1 * h1 + 3.0 * h0 * h1, 6.0 * (h0 + h1));
        const double beta = quotient(h1 * h1 + 3.0 * h0 * h1, 6.0 * h0);
        const double eta = quotient(h1 * h1 * h1, 6.0 * h0 * (h0 + h1));
        total += alpha * y[n - 1] + beta * y[n - 2] - eta * y[n - 3];
    }
    return total;
}

Array derivative(const Array& x, const Array& y) {
    require_same_length(x, y);
    const std::size_t n = y.size();
    if (n < 2) throw Error("São necessários ao menos 2 pontos para calcular a derivada.");
    Array dy(n);
    dy[0] = (y[1] - y[0]) / (x[1] - x[0]);
    dy[n - 1] = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double hs = x[i] - x[i - 1];
        const double hd = x[i + 1] - x[i];
        // Equal steps h reduce this to (y[i + 1] − y[i − 1]) / (2h). Neighbouring x values must
        // differ, since the steps are divisors.
        dy[i] = (hs * hs * y[i + 1] + (hd * hd - hs * hs) * y[i] - hd * hd * y[i - 1]) /
                (hs * hd * (hd + hs));
    }
    return dy;
}

long effective_smoothing_window(double window, std::size_t n) {
    // Integer part, clamped first so that huge or non-finite requests stay representable.
    double w = std::isfinite(window) ? std::trunc(window) : (window > 0 ? 1e9 : 0.0);
    if (w > 1e9) w = 1e9;
    if (w < -1e9) w = -1e9;
    long win = static_cast<long>(w);
    // An even request goes up to the next odd number: 10 becomes 11.
    if (win % 2 == 0) win += 1;
    if (win < 5) win = 5;
    const long largest_odd = (n % 2 == 1) ? static_cast<long>(n) : static_cast<long>(n) - 1;
    // The length has the last word, even over the minimum of 5: a request of 20 for 8 samples
    // becomes 21, then 7.
    if (win > largest_odd) win = largest_odd;
    return win;
}

Array smooth(const Array& y, double window) {
    const std::size_t n = y.size();
    const long win = effective_smoothing_window(window, n);
    // A window as long as the data leaves y unchanged.
    if (n <= 5 || static_cast<long>(n) <= win) return y;
    return numerics::savitzky_golay(y, static_cast<std::size_t>(win), 3);
}

}  // namespace kovra::signal
