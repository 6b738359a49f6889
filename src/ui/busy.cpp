/*
 * Counts nested BusyScope objects in one shared depth; leaving the outermost one emits
 * became_idle.
 */
#include "ui/busy.h"

namespace kovra {

BusyMonitor& BusyMonitor::instance() {
    static BusyMonitor monitor;
    return monitor;
}

BusyScope::BusyScope() { ++BusyMonitor::instance().depth_; }

BusyScope::~BusyScope() {
    BusyMonitor& m = BusyMonitor::instance();
    if (--m.depth_ == 0) emit m.became_idle();
}

}  // namespace kovra
