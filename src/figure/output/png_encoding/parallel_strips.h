#pragma once
// Independent pieces of one job run side by side on the calling thread and on threads of a pool
// that is kept between calls (so their buffers stay allocated, and no thread is started per call):
// the PNG strips of BM_Png300Cropped and BM_Png300EncodeOnly (bench_figure).
#include <functional>

namespace kovra::fig {

// Runs job(0) ... job(count - 1), each once, on the calling thread and up to `threads` - 1 pool
// threads; a thread takes the next piece when it is done with one, so a thread that waits for a
// core holds nobody up. Returns when all are done; the first exception thrown by a piece is
// thrown here then.
void run_strips(int count, int threads, const std::function<void(int)>& job);

}  // namespace kovra::fig
