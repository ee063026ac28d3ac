#pragma once
// The mark real-time code carries: the render thread and the parallel-group
// workers set it so that debug checks (logging, allocation guards) can tell
// them apart from every other thread.

namespace platform {

bool isRealtimeThread() noexcept;
void setRealtimeThreadMark(bool marked) noexcept;

/// Marks the calling thread for the lifetime of the scope and restores the
/// previous mark afterwards.
class ScopedRealtimeMark {
public:
    ScopedRealtimeMark() noexcept : _previous(isRealtimeThread()) { setRealtimeThreadMark(true); }
    ~ScopedRealtimeMark() { setRealtimeThreadMark(_previous); }
    ScopedRealtimeMark(const ScopedRealtimeMark&) = delete;
    ScopedRealtimeMark& operator=(const ScopedRealtimeMark&) = delete;

private:
    bool _previous;
};

/// SCHED_FIFO priority asked for by default: high enough to beat ordinary
/// threads, low enough to stay under the audio server's own threads.
inline constexpr int defaultRealtimePriority = 60;

/// Asks for SCHED_FIFO at `priority` (clamped to the system's range) for the
/// calling thread. Best effort: an unprivileged process is usually refused,
/// which is no error; returns whether the request took.
bool requestRealtimePriority(int priority = defaultRealtimePriority) noexcept;

/// Everything a thread that renders audio needs, called once on that thread:
/// the real-time mark, flush-to-zero with denormals-are-zero, and a
/// best-effort real-time priority. Returns whether the priority took.
bool setupRealtimeThread(int priority = defaultRealtimePriority) noexcept;

}  // namespace platform
