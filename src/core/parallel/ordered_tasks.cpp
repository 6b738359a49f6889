/*
 * Runs numbered tasks on the calling thread and pool helpers, while their outcomes are judged
 * strictly in index order. Each thread claims an index, runs the task unlocked, then records the
 * outcome and judges the finished prefix under the mutex. A refusal or an exception ends the
 * judging.
 */
#include "core/parallel/ordered_tasks.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "core/parallel/worker_pool.h"

namespace kovra::parallel {

namespace {

// The state of one run, on the caller's stack.
struct Run {
    std::size_t count;
    const OrderedTask& task;
    const OrderedAccept& accept;
    std::atomic<std::size_t> next{0};
    OrderedStop stop;
    std::mutex mutex;  // guards the rest
    std::vector<char> finished;
    std::vector<std::exception_ptr> errors;
    std::size_t judged = 0;
    bool ended = false;
    std::exception_ptr failure;
};

// Judges the finished prefix, in order; under run.mutex.
void judge_prefix(Run& run) {
    // If 0 and 2 are finished but 1 is not, judging halts at 1; the thread that finishes 1 then
    // judges both 1 and 2.
    while (!run.ended && run.judged < run.count && run.finished[run.judged]) {
        const std::size_t k = run.judged++;
        bool go_on = false;
        if (run.errors[k]) {
            // A task's exception counts only when its turn comes, so one from an index after the
            // end is never rethrown.
            run.failure = run.errors[k];
        } else {
            try {
                go_on = run.accept(k);
            } catch (...) {
                run.failure = std::current_exception();
            }
        }
        if (!go_on) {
            run.ended = true;
            run.stop.end_at(k);
        }
    }
}

void work(Run& run) {
    while (true) {
        const std::size_t k = run.next.fetch_add(1);
        if (k >= run.count || run.stop.moot(k)) return;
        std::exception_ptr error;
        try {
            run.task(k, run.stop);
        } catch (...) {
            error = std::current_exception();
        }
        // Holding the lock through judging keeps accept calls from overlapping, but a slow accept
        // delays the other threads' recording.
        const std::lock_guard lock(run.mutex);
        run.finished[k] = 1;
        run.errors[k] = error;
        judge_prefix(run);
    }
}

// What a helper posted to the pool needs after the caller has gone: whether it may still
// enter the run.
struct Door {
    std::mutex mutex;
    std::condition_variable left;
    Run* run = nullptr;  // null once closed
    unsigned inside = 0;
};

}  // namespace

void run_in_order(std::size_t count, unsigned threads, const OrderedTask& task,
                  const OrderedAccept& accept) {
    if (count == 0) return;
    Run run{count, task, accept};
    run.finished.assign(count, 0);
    run.errors.resize(count);

    WorkerPool& pool = WorkerPool::shared();
    const std::size_t wanted = threads == 0 ? available_cores() : threads;
    // The caller works too, hence the minus one: 8 threads, 3 tasks and a pool of 4 give min(7, 2,
    // 4) = 2 helpers.
    const std::size_t helpers = std::min<std::size_t>({wanted - 1, count - 1, pool.threads()});
    std::shared_ptr<Door> door;
    if (helpers > 0) {
        // Shared ownership keeps the door alive for a helper that starts after this function has
        // returned.
        door = std::make_shared<Door>();
        door->run = &run;
        for (std::size_t h = 0; h < helpers; ++h) {
            pool.post([door] {
                Run* joined = nullptr;
                {
                    const std::lock_guard lock(door->mutex);
                    if (!door->run) return;  // the run is over
                    joined = door->run;
                    // Counted under the same lock as the check, so the caller cannot close the
                    // door unaware of this helper.
                    ++door->inside;
                }
                work(*joined);
                const std::lock_guard lock(door->mutex);
                if (--door->inside == 0) door->left.notify_all();
            });
        }
    }
    work(run);
    if (door) {
        std::unique_lock lock(door->mutex);
        // Late helpers now find null and leave; those inside must finish first, because run lives
        // on this stack frame.
        door->run = nullptr;
        door->left.wait(lock, [&] { return door->inside == 0; });
    }
    // Rethrown only after the wait, so unwinding cannot destroy run under a working helper.
    if (run.failure) std::rethrow_exception(run.failure);
}

}  // namespace kovra::parallel
