#pragma once
// The modal progress of a batch fit: a dialog "amostra k de n" with Cancel, a wait cursor, and
// no other input to the program while the samples are fitted. The window repaints as each
// sample finishes; Escape asks for the rebuild, which waits until the fit has ended.
#include <QObject>

#include <functional>
#include <memory>

#include "core/batch/batch_engine.h"

namespace kovra {

class Dialogs;
class ProgressDialog;

class BatchFitProgress : public QObject {
public:
    BatchFitProgress(Dialogs& dialogs, int samples, std::function<void()> on_escape);
    ~BatchFitProgress() override;
    BatchFitProgress(const BatchFitProgress&) = delete;
    BatchFitProgress& operator=(const BatchFitProgress&) = delete;

    // Callbacks for BatchEngine::fit_all (called on this thread).
    BatchProgress callbacks();

    static std::string label(int sample, int total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int done, int total);

    std::unique_ptr<ProgressDialog> dialog_;
    std::function<void()> on_escape_;
};

}  // namespace kovra
