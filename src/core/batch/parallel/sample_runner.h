#pragma once
// Runs the samples of a fit run side by side, for the batch fit benchmark
// (bench_batch: 20 thermal-lens samples of 1000 points within 1.5 s): each sample's fit is
// independent of the others and single-threaded, so the samples share the cores instead.
#include <cstddef>
#include <functional>

namespace kovra::batch_parallel {

struct SampleRunOptions {
    // Called on the calling thread with (0, total) first and then once per finished sample.
    std::function<void(int done, int total)> on_progress;
    // Asked on the calling thread after each finished sample (and before the first); true hands
    // out no further sample. Samples already started finish.
    std::function<bool()> stop_requested;
    // At most this many samples at once; 1 runs them one after another on the calling thread.
    unsigned threads = 1;
};

// Runs work(0), work(1), … in index order of their start, so the samples run form a prefix
// 0 … k−1 of the list. `work` must not throw; it runs on worker threads when threads > 1.
void run_samples(std::size_t count, const std::function<void(std::size_t)>& work,
                 const SampleRunOptions& options);

// The fitting engine's thread count: the cores this process may run on, at most 8.
unsigned default_threads();

}  // namespace kovra::batch_parallel
