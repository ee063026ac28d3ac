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

}  // namespace platform
