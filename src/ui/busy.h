#pragma once
// Tracks whether a modal dialog or a user action is running, so that a rebuild of the
// environment asked for meanwhile waits until they have ended.
#include <QObject>

namespace kovra {

class BusyMonitor : public QObject {
    Q_OBJECT
public:
    static BusyMonitor& instance();
    bool busy() const { return depth_ > 0; }
    int depth() const { return depth_; }

signals:
    // Emitted when the last running dialog or action has ended.
    void became_idle();

private:
    friend class BusyScope;
    int depth_ = 0;
};

// Marks the UI busy for its lifetime; nests.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace kovra
