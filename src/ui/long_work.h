#pragma once
// Engine work run off the interface thread. The caller waits in a local event loop: the window
// keeps repainting but takes no input, a busy indicator with "Cancelar" appears once the work has
// taken longer than SHOW_DELAY_MS, and user actions asked for meanwhile are dropped, not queued.
// A cancelled run returns nothing and its result is thrown away when it arrives.
//
// The job runs on a worker thread: it must own copies of everything it reads and must never touch
// a widget, the figure or the workspace. Everything drawn from its result is drawn by the caller.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace kovra {

class Dialogs;

class LongWork {
public:
    static constexpr int SHOW_DELAY_MS = 500;

    // True while a run is in progress (on the interface thread).
    static bool active();

    // The job's result, or nothing when the user cancelled. An exception of the job is thrown
    // here, on the interface thread. A run asked for while another is in progress is refused:
    // it returns nothing without running the job.
    template <class Job>
    static auto run(Dialogs& dialogs, const std::string& title, const std::string& label, Job job)
        -> std::optional<std::invoke_result_t<Job&>> {
        using R = std::invoke_result_t<Job&>;
        auto out = std::make_shared<std::optional<R>>();
        const bool finished =
            run_job(dialogs, title, label, [out, job = std::move(job)]() mutable { out->emplace(job()); });
        if (!finished) return std::nullopt;
        return std::move(*out);
    }

    // For tests: runs on the worker before every job (to hold a job back until released).
    static std::function<void()> worker_prologue;

private:
    // True when the job ended (its exception rethrown), false when cancelled or refused.
    static bool run_job(Dialogs& dialogs, const std::string& title, const std::string& label,
                        std::function<void()> job);
};

}  // namespace kovra
