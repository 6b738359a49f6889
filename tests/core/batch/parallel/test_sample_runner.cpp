// Samples side by side against one after another: the same work, a prefix of samples run when
// stopped, and progress reported on the calling thread in order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/batch/parallel/sample_runner.h"

namespace kovra::batch_parallel {
namespace {

struct Outcome {
    std::vector<int> ran;                  // 1 where work(i) ran
    std::vector<int> progress;             // the `done` counts reported
    bool progress_on_caller = true;
};

Outcome run(std::size_t count, unsigned threads, int stop_after) {
    Outcome out;
    out.ran.assign(count, 0);
    std::vector<std::atomic<int>> ran(count);
    const auto caller = std::this_thread::get_id();
    SampleRunOptions o;
    o.threads = threads;
    o.on_progress = [&](int done, int total) {
        EXPECT_EQ(total, static_cast<int>(count));
        out.progress.push_back(done);
        out.progress_on_caller = out.progress_on_caller && std::this_thread::get_id() == caller;
    };
    o.stop_requested = [&] { return stop_after >= 0 && static_cast<int>(out.progress.size()) > stop_after; };
    run_samples(count, [&](std::size_t i) {
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 3)));
        ran[i]++;
    }, o);
    for (std::size_t i = 0; i < count; ++i) out.ran[i] = ran[i];
    return out;
}

TEST(SampleRunner, SideBySideRunsEverySampleOnceLikeOneAfterAnother) {
    for (const unsigned threads : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        const Outcome o = run(37, threads, -1);
        EXPECT_EQ(o.ran, std::vector<int>(37, 1));
        std::vector<int> want(38);
        for (int k = 0; k <= 37; ++k) want[k] = k;
        EXPECT_EQ(o.progress, want);
        EXPECT_TRUE(o.progress_on_caller);
    }
}

TEST(SampleRunner, StopLeavesAPrefixOfFinishedSamples) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const Outcome o = run(40, threads, 5);
        std::size_t k = 0;
        while (k < o.ran.size() && o.ran[k] == 1) ++k;
        for (std::size_t i = k; i < o.ran.size(); ++i) EXPECT_EQ(o.ran[i], 0) << i;
        EXPECT_GE(k, 5u);
        EXPECT_LE(k, 5u + threads);
        EXPECT_EQ(o.progress.back(), static_cast<int>(k));  // every finished sample reported
        if (threads == 1) {
            EXPECT_EQ(k, 5u);
        }
    }
    EXPECT_EQ(run(10, 4, 0).ran, std::vector<int>(10, 0));  // asked before the first
}

}  // namespace
}  // namespace kovra::batch_parallel
