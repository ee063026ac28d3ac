#include "Platform/RealtimeThread.h"

namespace platform {
namespace {
// constinit: no TLS initialiser runs, so reading the mark on a fresh
// real-time thread allocates nothing.
constinit thread_local bool tRealtime = false;
}  // namespace

bool isRealtimeThread() noexcept { return tRealtime; }
void setRealtimeThreadMark(bool marked) noexcept { tRealtime = marked; }

}  // namespace platform
