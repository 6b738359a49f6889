/*
 * Finds the repeat length of a sampled signal, cuts the signal into windows of that length and
 * averages them on a common grid. average_decay calls average_cycles, which calls find_period,
 * which searches the autocorrelation of the mean-free signal for its first usable peak. The code
 * keeps no state of its own between calls, but autocorrelation goes through FFTW's planner, so
 * callers on several threads must share a lock. A signal without a usable period or without a
 * filled window ends in an Error, not in an empty result.
 */
#include "core/analysis/tl_averaging.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "core/error.h"
#include "core/numerics/text_format.h"

namespace kovra::tl {

namespace {

const char* NO_PERIOD =
    "Não foi possível detectar períodos no sinal.\nVerifique se o sinal possui ciclos repetitivos.";

// The products stay below 2·target because a power of two always lies between target and 2·target,
// so best is always set. For n = 100 the target is 199 and the result is 200 = 2^3·5^2.
std::size_t fft_size(std::size_t n) {
    // Smallest 2^a·3^b·5^c at or above 2n − 1, sizes FFTW handles fastest.
    const std::size_t target = 2 * n - 1;
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (std::size_t p2 = 1; p2 < 2 * target; p2 *= 2)
        for (std::size_t p3 = p2; p3 < 2 * target; p3 *= 3)
            for (std::size_t p5 = p3; p5 < 2 * target; p5 *= 5)
                if (p5 >= target && p5 < best) best = p5;
    return best;
}

// Exact-order direct sum at one lag.
double direct_sum(const Array& y, std::size_t k) {
    double s = 0.0;
    for (std::size_t i = 0; i + k < y.size(); ++i) s += y[i] * y[i + k];
    return s;
}

}  // namespace

// Below 64 points the sums are taken directly, without FFTW. Above that the signal is zero-padded
// to m ≥ 2n − 1, transformed, squared in magnitude and transformed back. The padding matters
// because an FFT correlation is circular: lag m − k would fold onto lag k, and with this m it is
// at least n, where the true sum is zero.
Array autocorrelation(const Array& y) {
    const std::size_t n = y.size();
    Array a(n, 0.0);
    if (n == 0) return a;
    if (n < 64) {
        for (std::size_t k = 0; k < n; ++k) a[k] = direct_sum(y, k);
        return a;
    }
    const std::size_t m = fft_size(n);
    double* in = fftw_alloc_real(m);
    fftw_complex* spectrum = fftw_alloc_complex(m / 2 + 1);
    if (!in || !spectrum) {
        fftw_free(in);
        fftw_free(spectrum);
        throw std::bad_alloc();
    }
    const int im = static_cast<int>(m);
    // FFTW_ESTIMATE plans without touching the arrays. Planning and destroying plans are not
    // thread-safe in FFTW; only executing them is.
    fftw_plan forward = fftw_plan_dft_r2c_1d(im, in, spectrum, FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_dft_c2r_1d(im, spectrum, in, FFTW_ESTIMATE);
    std::copy(y.begin(), y.end(), in);
    std::fill(in + n, in + m, 0.0);
    fftw_execute(forward);
    for (std::size_t i = 0; i < m / 2 + 1; ++i) {
        const double re = spectrum[i][0], imv = spectrum[i][1];
        // The squared magnitude has no phase, so its inverse transform is the autocorrelation
        // rather than the signal.
        spectrum[i][0] = re * re + imv * imv;
        spectrum[i][1] = 0.0;
    }
    fftw_execute(backward);
    // FFTW leaves its transforms unscaled, so a forward and backward pass multiplies by m; the
    // division undoes that.
    for (std::size_t k = 0; k < n; ++k) a[k] = in[k] / static_cast<double>(m);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(in);
    fftw_free(spectrum);
    return a;
}

// Removes the mean, since a constant offset would keep the sums positive and hide the cycles, then
// takes the first interior peak of the autocorrelation beyond the slope around lag 0. NaN in y
// makes the comparisons false, so no peak is found and the error is thrown.
PeriodSearch find_period(const Array& x, const Array& y) {
    const std::size_t n = y.size();
    if (x.size() != n) throw Error("Os vetores x e y devem ter o mesmo tamanho.");
    if (n < 3) throw Error(NO_PERIOD);
    const double mean = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(n);
    Array yc(n);
    for (std::size_t i = 0; i < n; ++i) yc[i] = y[i] - mean;
    const Array fa = autocorrelation(yc);

    // The FFT sums carry rounding of order eps·a[0]·log n; decisions closer than `tol` are
    // taken again on the direct sums, so the lag found is the one the direct sums give.
    const double tol = std::isfinite(fa[0]) ? 1e-9 * std::abs(fa[0]) : 0.0;
    std::map<std::size_t, double> exact;
    // Each direct sum costs up to n products, so at most 256 are spent per call. After that, close
    // decisions rest on the FFT values.
    std::size_t exact_budget = 256;
    auto value = [&](std::size_t k) -> double {
        auto it = exact.find(k);
        return it != exact.end() ? it->second : fa[k];
    };
    auto settle = [&](std::size_t k) {
        if (exact.count(k) || exact_budget == 0) return;
        --exact_budget;
        exact[k] = direct_sum(yc, k);
    };
    // Both sides are settled before a near tie is decided; otherwise FFT rounding could turn a
    // flat top into a false peak or split a real one.
    auto compare = [&](std::size_t i, std::size_t j) {  // sign of a[i] − a[j]
        if (std::abs(value(i) - value(j)) <= tol) {
            settle(i);
            settle(j);
        }
        const double d = value(i) - value(j);
        return d > 0 ? 1 : (d < 0 ? -1 : 0);
    };
    auto negative = [&](std::size_t k) {
        if (std::abs(value(k)) <= tol) settle(k);
        return value(k) < 0.0;
    };

    PeriodSearch r;
    // With n = 1000, k_min is 50. A first negative sum at lag 12 moves the start to 12, one at lag
    // 3 moves it to 5, and with none below 50 the start stays at 50.
    r.k_min = std::max<std::size_t>(5, n / 20);
    r.k_start = r.k_min;
    for (std::size_t k = 1; k < r.k_min && k < n; ++k)
        if (negative(k)) {
            r.k_start = std::max<std::size_t>(5, k);
            break;
        }
    // First local maximum of value ≥ 0 in a[k_start ...]; flat tops count at their middle and
    // the ends of that part never count.
    bool found = false;
    // A peak needs a neighbour on both sides, hence at least three lags from k_start on.
    if (r.k_start + 2 < n) {
        std::size_t i = r.k_start + 1;
        const std::size_t i_max = n - 1;
        while (i < i_max && !found) {
            if (compare(i - 1, i) < 0) {
                std::size_t ahead = i + 1;
                while (ahead < i_max && compare(ahead, i) == 0) ++ahead;
                if (compare(ahead, i) < 0) {
                    // ahead is the first lag after the top. A top on lags 10 to 12 has i = 10 and
                    // ahead = 13, giving 11; a single-lag top gives i itself.
                    const std::size_t mid = (i + ahead - 1) / 2;
                    if (!negative(mid)) {
                        r.p = mid;
                        found = true;
                    }
                    i = ahead;
                }
            }
            ++i;
        }
    }
    if (!found) throw Error(NO_PERIOD);
    r.period = x[r.p] - x[0];
    // The negated comparison also refuses NaN, and a descending x, whose difference is negative.
    if (!(r.period > 0.0) || !std::isfinite(r.period)) throw Error(NO_PERIOD);
    return r;
}

// t must be ascending for the binary search. With t = 0, 1, 2 and v = 0, 10, 30, tq = 3 uses the
// last segment: 20·(3 − 1) + 10 = 50.
double interp_extrapolate(const Array& t, const Array& v, double tq) {
    const std::size_t m = t.size();
    std::size_t i = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), tq) - t.begin());
    i = std::clamp<std::size_t>(i, 1, m - 1);
    return (v[i] - v[i - 1]) / (t[i] - t[i - 1]) * (tq - t[i - 1]) + v[i - 1];
}

// Window k covers x0 + k·T up to but excluding x0 + (k + 1)·T. Each window with enough samples is
// resampled onto the grid, and mean and deviation are then taken point by point across the
// windows.
CycleAverage average_cycles(const Array& x, const Array& y, std::optional<int> n_cycles,
                            bool normalize) {
    const PeriodSearch search = find_period(x, y);
    const double T = search.period;
    const std::size_t n = x.size();
    const double span = (x[n - 1] - x[0]) / T;
    const double n_max = std::floor(span);
    // An absent or zero n_cycles means all whole periods, and a larger request is capped. A span
    // of 5.25 periods gives 5; asking for 3 gives 3, asking for 8 gives 5.
    double n_use = n_max;
    if (n_cycles && *n_cycles != 0 && static_cast<double>(*n_cycles) < n_max) n_use = *n_cycles;
    if (!(n_use >= 1.0))
        throw Error("Período detectado (" + fmt_g(T, 4) + ") maior que o sinal total.");

    CycleAverage out;
    out.period = T;
    out.t.resize(GRID_POINTS);
    // The grid stops one step short of T, because T is already point 0 of the next cycle.
    // average_decay relies on this when it wraps around.
    const double step = T / static_cast<double>(GRID_POINTS);
    for (std::size_t j = 0; j < GRID_POINTS; ++j) out.t[j] = static_cast<double>(j) * step;

    // Samples in time order (x is ascending for the callers; a stable sort keeps it so).
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (!std::is_sorted(x.begin(), x.end()))
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });

    // Only windows that hold samples are visited, so a long gap in time costs nothing.
    std::vector<Array> cycles;
    const double x0 = x[0];
    auto lo_of = [&](double k) { return x0 + k * T; };
    std::size_t pos = 0;
    while (pos < n && x[order[pos]] < x0) ++pos;  // before the first window
    while (pos < n) {
        const double xv = x[order[pos]];
        if (!std::isfinite(xv)) break;
        double k = std::floor((xv - x0) / T);
        // Below 4e15 both k and k + 1 are exact doubles, so the window edges can be counted
        // reliably.
        if (!(k < 4e15) || k >= n_use) break;  // beyond the cycles in use (or beyond counting)
        // The division may round a sample near an edge into the neighbouring window. These steps
        // move k until lo_of itself agrees, which can push k past the last window, hence the
        // second test.
        for (int guard = 0; guard < 4 && k > 0 && lo_of(k) > xv; ++guard) k -= 1;
        for (int guard = 0; guard < 4 && lo_of(k + 1) <= xv; ++guard) k += 1;
        if (k >= n_use) break;
        const double lo = lo_of(k), hi = lo_of(k + 1);
        std::size_t end = pos;
        while (end < n && x[order[end]] < hi) ++end;
        if (end == pos) {  // rounding left the sample outside: step past it
            ++pos;
            continue;
        }
        // Sparser windows are dropped, so the reported n_cycles can be smaller than the number
        // requested.
        if (end - pos >= 4) {
            Array ct, cv;
            ct.reserve(end - pos);
            cv.reserve(end - pos);
            for (std::size_t q = pos; q < end; ++q) {
                ct.push_back(x[order[q]] - lo);
                cv.push_back(y[order[q]]);
            }
            if (normalize) {
                const auto [mn, mx] = std::minmax_element(cv.begin(), cv.end());
                // The extremes are copied out because the iterators point into cv, which the loop
                // rewrites. A constant cycle is left as it is, avoiding a division by zero.
                const double vmin = *mn, vmax = *mx;
                if (vmax > vmin)
                    for (double& v : cv) v = (v - vmin) / (vmax - vmin);
            }
            Array grid(GRID_POINTS);
            for (std::size_t j = 0; j < GRID_POINTS; ++j) grid[j] = interp_extrapolate(ct, cv, out.t[j]);
            cycles.push_back(std::move(grid));
        }
        pos = end;
    }
    if (cycles.empty()) throw Error("Nenhum ciclo completo encontrado no sinal.");

    const std::size_t c = cycles.size();
    out.n_cycles = static_cast<int>(c);
    out.mean.assign(GRID_POINTS, 0.0);
    out.std.assign(GRID_POINTS, 0.0);
    for (std::size_t j = 0; j < GRID_POINTS; ++j) {
        double s = 0.0;
        for (const auto& cy : cycles) s += cy[j];
        const double m = s / static_cast<double>(c);
        out.mean[j] = m;
        // Sample deviation with c − 1; values 1 and 3 give mean 2 and deviation √2. A single cycle
        // keeps 0.
        if (c >= 2) {
            double ss = 0.0;
            for (const auto& cy : cycles) ss += (cy[j] - m) * (cy[j] - m);
            out.std[j] = std::sqrt(ss / static_cast<double>(c - 1));
        }
    }
    return out;
}

// Rotates the average cycle so that its maximum comes first, keeps it up to the minimum and
// divides by the peak.
Decay average_decay(const Array& x, const Array& y, std::optional<int> n_cycles) {
    const CycleAverage avg = average_cycles(x, y, n_cycles, false);
    const std::size_t g = avg.mean.size();
    const std::size_t i_max =
        static_cast<std::size_t>(std::max_element(avg.mean.begin(), avg.mean.end()) - avg.mean.begin());
    Array mean(g), sd(g);
    for (std::size_t j = 0; j < g; ++j) {
        // Wrapping is valid because the grid covers exactly one period: with i_max = 150 and 200
        // points, j = 60 reads point 10.
        mean[j] = avg.mean[(j + i_max) % g];
        sd[j] = avg.std[(j + i_max) % g];
    }
    std::size_t i_min = static_cast<std::size_t>(std::min_element(mean.begin(), mean.end()) - mean.begin());
    // A minimum this close to the peak, as in a flat average where both sit at 0, would leave too
    // few points, so half the cycle is kept.
    if (i_min < 3) i_min = g / 2;

    // dt: the median of the grid steps.
    Array steps(g - 1);
    for (std::size_t j = 0; j + 1 < g; ++j) steps[j] = avg.t[j + 1] - avg.t[j];
    std::sort(steps.begin(), steps.end());
    const std::size_t h = steps.size() / 2;
    const double dt = steps.size() % 2 ? steps[h] : (steps[h - 1] + steps[h]) / 2.0;

    double y0 = mean[0];
    // A peak at practically zero cannot serve as divisor; with 1 the values stay unscaled.
    if (std::abs(y0) <= 1e-30) y0 = 1.0;
    Decay out;
    out.n_cycles = avg.n_cycles;
    out.period = avg.period;
    for (std::size_t j = 0; j <= i_min; ++j) {
        out.t.push_back(static_cast<double>(j) * dt);
        out.y.push_back(mean[j] / y0);
        out.std.push_back(sd[j] / std::abs(y0));
    }
    return out;
}

}  // namespace kovra::tl
