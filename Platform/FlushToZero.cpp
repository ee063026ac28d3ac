/*
 * Switches the calling thread's floating-point control register to flush denormals, with one
 * version for x86-64, one for ARM64 and an empty one for other targets. The scope object saves
 * only the flush bits before setting them and puts them back at its end, so rounding and other
 * modes changed meanwhile are kept. The register belongs to the thread, so a scope has to end on
 * the thread that began it.
 */
#include "Platform/FlushToZero.h"

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace platform {

#if defined(__x86_64__) || defined(_M_X64)

namespace {
constexpr unsigned flushToZeroBit = 1u << 15;       // MXCSR.FTZ
constexpr unsigned denormalsAreZeroBit = 1u << 6;  // MXCSR.DAZ
}  // namespace

void enableFlushToZero() noexcept { _mm_setcsr(_mm_getcsr() | flushToZeroBit | denormalsAreZeroBit); }

bool isFlushToZeroEnabled() noexcept {
    const unsigned both = flushToZeroBit | denormalsAreZeroBit;
    return (_mm_getcsr() & both) == both;
}

ScopedFlushToZero::ScopedFlushToZero() noexcept : _previous(_mm_getcsr() & (flushToZeroBit | denormalsAreZeroBit)) {
    enableFlushToZero();
}

ScopedFlushToZero::~ScopedFlushToZero() {
    const unsigned both = flushToZeroBit | denormalsAreZeroBit;
    // Both bits are cleared before the saved ones are added, so a mode that was off goes off
    // again: with only FTZ set earlier, _previous is 0x8000 and DAZ ends up clear.
    _mm_setcsr((_mm_getcsr() & ~both) | static_cast<unsigned>(_previous));
}

#elif defined(__aarch64__)

namespace {
// FPCR.FZ flushes denormal inputs and outputs alike: it is FTZ and DAZ in one.
constexpr std::uint64_t flushToZeroBit = std::uint64_t{1} << 24;

std::uint64_t readFpcr() noexcept {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
}  // namespace

void enableFlushToZero() noexcept {
    const std::uint64_t value = readFpcr() | flushToZeroBit;
    asm volatile("msr fpcr, %0" : : "r"(value));
}

bool isFlushToZeroEnabled() noexcept { return (readFpcr() & flushToZeroBit) != 0; }

ScopedFlushToZero::ScopedFlushToZero() noexcept : _previous(readFpcr() & flushToZeroBit) { enableFlushToZero(); }

ScopedFlushToZero::~ScopedFlushToZero() {
    const std::uint64_t value = (readFpcr() & ~flushToZeroBit) | _previous;
    asm volatile("msr fpcr, %0" : : "r"(value));
}

#else

void enableFlushToZero() noexcept {}
bool isFlushToZeroEnabled() noexcept { return false; }
ScopedFlushToZero::ScopedFlushToZero() noexcept : _previous(0) {}
ScopedFlushToZero::~ScopedFlushToZero() = default;

#endif

}  // namespace platform
