#pragma once
// Where unseeded random generators take their seed: one 64-bit tick count
// read when they are built. The steady clock by default; a test installs a
// source of its own so that "unseeded" is deterministic too.
#include <cstdint>

namespace brellin {

using SeedTickSource = std::uint64_t (*)() noexcept;

/// The current value of the installed tick source.
std::uint64_t seedTicks() noexcept;

/// Installs `source` (null restores the steady clock) and returns the one it
/// replaces. Control side only, any thread.
SeedTickSource setSeedTickSource(SeedTickSource source) noexcept;

/// Installs a source for a scope and puts the previous one back.
class ScopedSeedTickSource {
public:
    explicit ScopedSeedTickSource(SeedTickSource source) noexcept : _previous(setSeedTickSource(source)) {}
    ~ScopedSeedTickSource() { setSeedTickSource(_previous); }
    ScopedSeedTickSource(const ScopedSeedTickSource&) = delete;
    ScopedSeedTickSource& operator=(const ScopedSeedTickSource&) = delete;

private:
    SeedTickSource _previous;
};

}  // namespace brellin
