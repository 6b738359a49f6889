/*
 * Hands out sample indices in ascending order, either in a plain loop or to a pool of threads,
 * while the calling thread makes the callbacks. Workers and caller share a few counters under one
 * mutex and wake each other through one condition variable. A finished sample holds back new
 * starts until the caller has reported it and asked about stopping.
 */
#include "core/batch/parallel/sample_runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/parallel/worker_pool.h"

namespace kovra::batch_parallel {

unsigned default_threads() { return std::min(parallel::available_cores(), 8u); }

void run_samples(std::size_t count, const std::function<void(std::size_t)>& work,
                 const SampleRunOptions& options) {
    const int total = static_cast<int>(count);
    const auto progress = [&](int done) {
        if (options.on_progress) options.on_progress(done, total);
    };
    const auto stop = [&] { return options.stop_requested && options.stop_requested(); };
    progress(0);
    // A thread count of 0 also takes this path, and a single sample is not worth a thread.
    if (options.threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            if (stop()) return;
            work(i);
            progress(static_cast<int>(i) + 1);
        }
        return;
    }

    // A worker takes the next sample only once every finished sample has been reported and the
    // stop request asked, so no sample starts after a stop was asked for.
    std::mutex mutex;
    std::condition_variable changed;
    // Under the mutex, next equals done + running, and reported never exceeds done.
    std::size_t next = 0, done = 0, running = 0, reported = 0;
    // Asked before a thread exists, so it needs no lock.
    bool stopping = stop();
    const auto worker = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stopping || next >= count || reported == done; });
            if (stopping || next >= count) return;
            const std::size_t i = next++;
            ++running;
            // The lock is released during the fit, otherwise the samples would run one by one.
            lock.unlock();
            work(i);
            lock.lock();
            --running;
            ++done;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    const std::size_t threads = std::min<std::size_t>(options.threads, count);
    pool.reserve(threads);
    for (std::size_t k = 0; k < threads; ++k) pool.emplace_back(worker);

    // Progress and stop requests are handled here, on the calling thread, as samples finish.
    std::unique_lock lock(mutex);
    while (true) {
        changed.wait(lock, [&] { return done > reported || (running == 0 && (stopping || next >= count)); });
        while (reported < done) {
            const int now = static_cast<int>(reported + 1);
            // The callbacks run unlocked, so workers can record finished samples meanwhile.
            // Reported rises only after the stop answer is in, which keeps the workers waiting
            // until then.
            lock.unlock();
            progress(now);
            const bool asked = stop();
            lock.lock();
            ++reported;
            stopping = stopping || asked;
        }
        changed.notify_all();
        if (running == 0 && (stopping || next >= count)) break;
    }
    // Waiting workers need the mutex to wake up and return, so joining with it held would hang.
    lock.unlock();
    for (auto& t : pool) t.join();
}

}  // namespace kovra::batch_parallel
