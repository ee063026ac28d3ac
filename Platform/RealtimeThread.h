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

}  // namespace platform
