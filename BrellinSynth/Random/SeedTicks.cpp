/*
 * Keeps the tick source in one atomic function pointer, so it can be swapped while other threads
 * read ticks.
 */
#include "BrellinSynth/Random/SeedTicks.h"

#include <atomic>
#include <chrono>

namespace brellin {

namespace {

std::uint64_t steadyClockTicks() noexcept {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::atomic<SeedTickSource> installedSource{&steadyClockTicks};

}  // namespace

std::uint64_t seedTicks() noexcept { return installedSource.load(std::memory_order_acquire)(); }

SeedTickSource setSeedTickSource(SeedTickSource source) noexcept {
    // Null is replaced before the exchange, so seedTicks() can call the pointer without a check.
    return installedSource.exchange(source != nullptr ? source : &steadyClockTicks, std::memory_order_acq_rel);
}

}  // namespace brellin
