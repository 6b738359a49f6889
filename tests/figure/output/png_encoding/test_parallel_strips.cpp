// Pieces of a job run side by side on a pool kept between calls.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "figure/output/png_encoding/parallel_strips.h"

using namespace kovra::fig;

// Covers a pool of one thread, fewer threads than pieces, and more threads than pieces (40 against
// 1 or 7).
TEST(RunStrips, EveryPieceRunsOnceAndAFailureComesBackAfterAllAreDone) {
    for (const int threads : {1, 3, 40}) {
        for (const int count : {1, 7, 100}) {
            // Atomic because pieces may run at the same moment on different threads.
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            run_strips(count, threads, [&](int i) { ++runs[static_cast<std::size_t>(i)]; });
            for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << threads << " " << count << " " << i;
        }
        std::atomic<int> done{0};
        EXPECT_THROW(run_strips(20, threads,
                                [&](int i) {
                                    if (i == 3) throw std::runtime_error("piece 3");
                                    ++done;
                                }),
                     std::runtime_error);
        // Piece 3 throws before its increment, so 20 pieces leave 19. The count is read once the
        // exception is caught, so a piece still running then could be missed.
        EXPECT_EQ(done, 19) << threads;
    }
}
