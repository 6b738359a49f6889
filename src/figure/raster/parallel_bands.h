#pragma once
// Work over the rows of a large grid (or over many items) split into bands run side by side on
// threads of their own; small jobs stay on the calling thread.
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace kovra::fig {

// The most bands (threads) one job is split into; 1 keeps all work on the calling thread. The
// results never depend on it.
inline std::atomic<int>& max_bands_setting() {
    static std::atomic<int> value{8};
    return value;
}
inline int max_bands() { return max_bands_setting().load(std::memory_order_relaxed); }
inline void set_max_bands(int n) { max_bands_setting().store(std::clamp(n, 1, 64), std::memory_order_relaxed); }

// Bounds of bands of rows (b[0] = 0 <= b[1] <= ... <= b.back() = rows) for work over rows x cols
// items side by side: one band unless there is enough work to be worth the threads.
inline std::vector<int> row_bands(int rows, int cols) {
    constexpr long MIN_CELLS = 20000;  // per band
    const long cells = static_cast<long>(rows) * cols;
    static const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int n = static_cast<int>(std::clamp<long>(cells / MIN_CELLS, 1, std::min({max_bands(), hardware, std::max(rows, 1)})));
    std::vector<int> bounds(static_cast<std::size_t>(n) + 1);
    for (int b = 0; b <= n; ++b) bounds[static_cast<std::size_t>(b)] = static_cast<int>(static_cast<long>(rows) * b / n);
    return bounds;
}

// Runs f(band, first row, end row) for every band, the first on the calling thread and the others
// on threads of their own; an exception in any of them is thrown here once all are done.
template <class F>
void run_bands(const std::vector<int>& bounds, F&& f) {
    const int n = static_cast<int>(bounds.size()) - 1;
    if (n <= 1) {
        if (n == 1) f(0, bounds[0], bounds[1]);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
    auto run = [&](int b) {
        try {
            f(b, bounds[static_cast<std::size_t>(b)], bounds[static_cast<std::size_t>(b) + 1]);
        } catch (...) {
            errors[static_cast<std::size_t>(b)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(n) - 1);
    int started = 1;
    try {
        for (; started < n; ++started) workers.emplace_back(run, started);
    } catch (...) {
        // No more threads to be had: the bands not started run here.
    }
    for (int b = started; b < n; ++b) run(b);
    run(0);
    for (auto& w : workers) w.join();
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace kovra::fig
