#include "Platform/RealtimeThread.h"

#include "Platform/FlushToZero.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace platform {
namespace {
// constinit: no TLS initialiser runs, so reading the mark on a fresh
// real-time thread allocates nothing.
constinit thread_local bool tRealtime = false;
}  // namespace

bool isRealtimeThread() noexcept { return tRealtime; }
void setRealtimeThreadMark(bool marked) noexcept { tRealtime = marked; }

bool requestRealtimePriority(int priority) noexcept {
    const int lowest = ::sched_get_priority_min(SCHED_FIFO);
    const int highest = ::sched_get_priority_max(SCHED_FIFO);
    if (lowest < 0 || highest < 0) return false;
    sched_param param{};
    param.sched_priority = std::clamp(priority, lowest, highest);
    // EPERM without CAP_SYS_NICE or an rtprio limit: the thread simply runs
    // at normal priority, as it would under a desktop session without setup.
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
}

bool setupRealtimeThread(int priority) noexcept {
    setRealtimeThreadMark(true);
    enableFlushToZero();
    return requestRealtimePriority(priority);
}

}  // namespace platform
