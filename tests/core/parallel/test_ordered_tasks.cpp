// Tasks run side by side and judged in index order: the judging sees the sequence of one task
// after another, a stop leaves the later tasks moot, and a failure ends the run where it fell.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel/ordered_tasks.h"

namespace kovra::parallel {
namespace {

TEST(OrderedTasks, OneThreadRunsEachTaskThenJudgesIt) {
    std::vector<std::string> calls;
    run_in_order(
        10, 1, [&](std::size_t k, const OrderedStop&) { calls.push_back("task " + std::to_string(k)); },
        [&](std::size_t k) {
            calls.push_back("accept " + std::to_string(k));
            return k < 2;
        });
    EXPECT_EQ(calls, (std::vector<std::string>{"task 0", "accept 0", "task 1", "accept 1", "task 2", "accept 2"}));
}

// Early tasks take longest, so later ones finish first; each is judged only once it and all
// before it are done.
TEST(OrderedTasks, JudgesInIndexOrderWhateverFinishesFirst) {
    constexpr std::size_t COUNT = 40;
    std::vector<std::atomic<bool>> done(COUNT);
    std::vector<std::size_t> judged;
    bool prefix_done = true;
    run_in_order(
        COUNT, 4,
        [&](std::size_t k, const OrderedStop&) {
            std::this_thread::sleep_for(std::chrono::microseconds(k % 4 == 0 ? 3000 : 100));
            done[k] = true;
        },
        [&](std::size_t k) {
            for (std::size_t i = 0; i <= k; ++i) prefix_done = prefix_done && done[i];
            judged.push_back(k);
            return true;
        });
    ASSERT_EQ(judged.size(), COUNT);
    for (std::size_t k = 0; k < COUNT; ++k) EXPECT_EQ(judged[k], k);
    EXPECT_TRUE(prefix_done);
}

// The tasks after the stop wait until they see it: those begun before it was known (one per
// other thread at most) give up, and none is begun after.
TEST(OrderedTasks, AStopMakesTheLaterTasksMoot) {
    constexpr unsigned THREADS = 4;
    std::mutex mutex;
    std::vector<std::size_t> judged, begun_late;
    bool all_saw_the_stop = true;
    run_in_order(
        100, THREADS,
        [&](std::size_t k, const OrderedStop& stop) {
            if (k <= 5) return;
            {
                const std::lock_guard lock(mutex);
                begun_late.push_back(k);
            }
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!stop.moot(k) && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            const std::lock_guard lock(mutex);
            all_saw_the_stop = all_saw_the_stop && stop.moot(k);
        },
        [&](std::size_t k) {
            judged.push_back(k);
            return k != 5;
        });
    EXPECT_EQ(judged, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_LE(begun_late.size(), THREADS - 1);
    EXPECT_TRUE(all_saw_the_stop);
}

TEST(OrderedTasks, AFailingTaskEndsTheRunThere) {
    std::vector<std::size_t> judged;
    try {
        run_in_order(
            30, 4,
            [&](std::size_t k, const OrderedStop&) {
                if (k == 3) throw std::runtime_error("task 3 failed");
            },
            [&](std::size_t k) {
                judged.push_back(k);
                return true;
            });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 3 failed");
    }
    EXPECT_EQ(judged, (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace kovra::parallel
