#include "ui/long_work.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/busy.h"
#include "ui/dialogs.h"
#include "ui/user_input.h"

namespace kovra {

std::function<void()> LongWork::worker_prologue;

namespace {

constexpr int POLL_MS = 5;
// Short work is awaited without an event loop: within this time nothing needs repainting.
constexpr auto QUICK_WAIT = std::chrono::milliseconds(20);

bool running = false;

// What the worker shares with the interface thread: nothing else crosses between them.
struct WorkState {
    std::atomic<bool> done{false};
    std::exception_ptr error;  // written before `done`, read after it
    std::mutex mutex;
    std::condition_variable finished;

    void finish() {
        std::lock_guard lock(mutex);
        done.store(true, std::memory_order_release);
        finished.notify_all();
    }
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, limit, [this] { return done.load(std::memory_order_acquire); });
    }
};

// Pointer motion, drops and closing the window are held off too.
bool is_user_input(QEvent::Type t) {
    return is_key_event(t) || is_pointer_input(t) || t == QEvent::MouseMove || t == QEvent::DragEnter ||
           t == QEvent::DragMove || t == QEvent::Drop || t == QEvent::Close;
}

bool is_escape(QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride &&
        event->type() != QEvent::KeyRelease)
        return false;
    return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

// Drops user input everywhere but in the busy indicator while work runs. Escape passes: its
// rebuild waits until the UI is idle again, that is until the work has ended or been cancelled.
class InputBlocker : public QObject {
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!is_user_input(event->type()) || is_escape(event)) return false;
        // Input reaches only the busy indicator, the modal window on top, once it is shown.
        const QWidget* modal = QApplication::activeModalWidget();
        if (shown && modal) {
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == modal) return false;
            if (auto* win = qobject_cast<QWindow*>(watched); win && win == modal->windowHandle()) return false;
        }
        event->ignore();
        return true;
    }
};

}  // namespace

bool LongWork::active() { return running; }

bool LongWork::run_job(Dialogs& dialogs, const std::string& title, const std::string& label,
                       std::function<void()> job) {
    if (running) return false;
    BusyScope busy;
    running = true;
    struct Reset {
        ~Reset() { running = false; }
    } reset;

    auto state = std::make_shared<WorkState>();
    QThreadPool::globalInstance()->start([state, job = std::move(job), prologue = worker_prologue]() mutable {
        try {
            if (prologue) prologue();
            job();
        } catch (...) {
            state->error = std::current_exception();
        }
        job = nullptr;  // the job's copies go on the worker, before the result is announced
        state->finish();
    });
    if (state->wait_for(QUICK_WAIT)) {
        if (state->error) std::rethrow_exception(state->error);
        return true;
    }

    InputBlocker blocker;
    std::unique_ptr<ProgressDialog> progress;
    bool cancelled = false;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(POLL_MS);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (state->done.load(std::memory_order_acquire)) {
            loop.quit();
        } else if (progress && progress->was_cancelled()) {
            cancelled = true;
            loop.quit();
        }
    });
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &loop, [&] {
        if (state->done.load(std::memory_order_acquire)) return;
        progress = dialogs.progress(title, label, 0, "Cancelar");
        blocker.shown = progress != nullptr;
    });
    show.start(SHOW_DELAY_MS);
    poll.start();
    if (!state->done.load(std::memory_order_acquire)) loop.exec();
    poll.stop();
    show.stop();
    progress.reset();

    if (cancelled) return false;
    if (state->error) std::rethrow_exception(state->error);
    return true;
}

}  // namespace kovra
