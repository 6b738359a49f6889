#include "figure/output/png_encoding/parallel_strips.h"

#include <QThreadPool>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace kovra::fig {

namespace {

// What the pool threads share with the caller. A pool thread may start only after the caller has
// returned: it then finds no piece left and touches nothing but this.
struct Pieces {
    std::atomic<int> next{0}, finished{0};
    int count = 0;
    const std::function<void(int)>* job = nullptr;  // valid while pieces are left
    std::mutex mutex;
    std::exception_ptr error;

    void work() {
        for (int i; (i = next.fetch_add(1)) < count;) {
            try {
                (*job)(i);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!error) error = std::current_exception();
            }
            if (finished.fetch_add(1) + 1 == count) finished.notify_all();
        }
    }
};

QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* created = new QThreadPool;  // never destroyed: pool threads may outlive static destruction
        created->setMaxThreadCount(64);
        return created;
    }();
    return *p;
}

}  // namespace

void run_strips(int count, int threads, const std::function<void(int)>& job) {
    if (count <= 0) return;
    auto pieces = std::make_shared<Pieces>();
    pieces->count = count;
    pieces->job = &job;
    const int helpers = std::min(threads, count) - 1;
    for (int t = 0; t < helpers; ++t) pool().start([pieces] { pieces->work(); });
    pieces->work();
    for (int f; (f = pieces->finished.load()) < count;) pieces->finished.wait(f);
    if (pieces->error) std::rethrow_exception(pieces->error);
}

}  // namespace kovra::fig
