/*
 * Hands queued jobs to a set of threads started in the constructor, oldest first, and lets other
 * threads run one themselves. The queue and the closing flag are guarded by one mutex, while an
 * atomic copy of the queue length lets run_one turn away without locking. Jobs run with the mutex
 * released, so a job may post others.
 */
#include "core/parallel/worker_pool.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kovra::parallel {

unsigned available_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    // hardware_concurrency returns 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(available_cores() - 1);
    return pool;
}

WorkerPool::WorkerPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned k = 0; k < threads; ++k) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> job) {
    if (threads_.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        queued_.store(jobs_.size(), std::memory_order_relaxed);
    }
    wake_.notify_one();
}

bool WorkerPool::run_one() {
    // A cheap hint that may be stale, so emptiness is tested again under the lock.
    if (queued_.load(std::memory_order_relaxed) == 0) return false;
    std::function<void()> job;
    {
        const std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        queued_.store(jobs_.size(), std::memory_order_relaxed);
    }
    job();
    return true;
}

void WorkerPool::serve() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        // Closing wins over queued jobs: those not yet begun are dropped, and the destructor waits
        // only for running ones.
        if (closing_) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        queued_.store(jobs_.size(), std::memory_order_relaxed);
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace kovra::parallel
