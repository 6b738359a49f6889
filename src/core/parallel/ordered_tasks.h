#pragma once
// Tasks taken in index order by several threads and judged in that order, so that the outcome
// is the one of running them one after another: a search over a list of starts that may end at
// any of them, run side by side.
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>

namespace kovra::parallel {

// Tells a running task whether an earlier task has ended the run, making its outcome moot.
class OrderedStop {
public:
    bool moot(std::size_t k) const { return k > last_.load(std::memory_order_relaxed); }
    void end_at(std::size_t k) { last_.store(k, std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> last_{std::numeric_limits<std::size_t>::max()};
};

using OrderedTask = std::function<void(std::size_t k, const OrderedStop& stop)>;
// Returns false to end the run at k.
using OrderedAccept = std::function<bool(std::size_t k)>;

// Runs task(0), task(1), … on the calling thread and on up to threads − 1 threads of the
// shared pool (0: as many as the process has cores), each thread taking the next index when it
// is free. accept(k) is called for k = 0, 1, … in order, one call at a time, once task(k) and
// every task before it have finished; when it returns false, no later task is begun, and the
// running ones see stop.moot(their index) and may give up (their outcome is never judged).
// With one thread this is the loop task(0), accept(0), task(1), accept(1), …
// An exception from task(k) or accept(k) ends the run at k and is rethrown once every thread
// has left the run; nothing runs past the return.
void run_in_order(std::size_t count, unsigned threads, const OrderedTask& task,
                  const OrderedAccept& accept);

}  // namespace kovra::parallel
