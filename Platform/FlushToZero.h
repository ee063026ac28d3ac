#pragma once
// Denormal floats cost a hundred times a normal operation on most cores; a
// decaying reverb tail or filter state can sink into that range and stall the
// render thread. Every real-time thread flushes them to zero.

namespace platform {

/// Sets flush-to-zero and denormals-are-zero for the calling thread's
/// floating-point unit (MXCSR FTZ+DAZ on x86-64, FPCR.FZ on ARM64). A no-op on
/// other targets.
void enableFlushToZero() noexcept;

/// Whether the calling thread flushes denormal results to zero.
bool isFlushToZeroEnabled() noexcept;

/// Flushes denormals on the calling thread for the lifetime of the scope, then
/// puts the thread's own modes back exactly. For rendering on a thread that is
/// not the audio code's own: a device that calls back on its caller's thread
/// must not leave that thread computing differently afterwards.
class ScopedFlushToZero {
public:
    ScopedFlushToZero() noexcept;
    ~ScopedFlushToZero();
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    unsigned long _previous;  // the mode bits as they were, nothing else
};

}  // namespace platform
