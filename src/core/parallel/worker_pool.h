#pragma once
// A process-wide set of worker threads that the engines share: work split from several threads
// at once (the trials of an automatic choice, the samples of a batch) then never runs more
// threads than the process has cores.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kovra::parallel {

// The cores this process may run on (its CPU affinity where the system tells it), at least 1.
unsigned available_cores();

class WorkerPool {
public:
    // The shared pool: available_cores() − 1 threads (the caller is the last core), started on
    // first use and joined at exit.
    static WorkerPool& shared();

    // Fewer threads than asked where the system refuses more.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    // Queues job for the next free thread, jobs in the order posted. A job must not throw, and
    // nobody may wait for a job that has not begun: a pool without threads, or one destroyed
    // first, never runs it.
    void post(std::function<void()> job);

    // Runs the oldest queued job on the calling thread, if there is one: a thread that would
    // otherwise wait lends itself to the pool.
    bool run_one();

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::atomic<std::size_t> queued_{0};  // jobs_.size(), read without the lock
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kovra::parallel
