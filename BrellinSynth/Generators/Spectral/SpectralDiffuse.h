#pragma once
// A chain stage that pulls every interior bin's phase part of the way toward
// a random phase (amount 0: none of the way, 1: all of it), smearing
// transients into a wash. Magnitudes, DC and Nyquist stay. At amount 0 the
// frame is left alone and the generator does not move. Frames of another FFT
// size, and invalidated frames, pass untouched.
//
// The random phases come from a 64-bit xorshift (13, 7, 17), one draw per
// bin, (2u - 1) π for the draw u in 0...1. Without a seed it is seeded from
// the seed tick source when built.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace brellin {

class SpectralDiffuse final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4 (else the program stops).
    SpectralDiffuse(int fftSize, double amount, std::optional<std::uint64_t> seed = std::nullopt);

    /// The generator's first state for `seed`: 0 and the mixing constant
    /// itself have fixed states of their own, every other seed is mixed.
    static std::uint64_t initialState(std::uint64_t seed) noexcept;

    /// Any thread; clamped to 0...1 (NaN as 0).
    void setAmount(double amount) noexcept;
    double amount() const noexcept { return _amount.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    std::atomic<float> _amount{0.0f};
    std::uint64_t _rngState;
};

namespace spectral {

/// The next state of a 64-bit xorshift (13 left, 7 right, 17 left).
inline std::uint64_t xorshiftStep(std::uint64_t state) noexcept {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

/// Advances `state` and gives its random phase: (2u - 1) π, u = state / 2^64.
inline float randomPhase(std::uint64_t& state) noexcept {
    state = xorshiftStep(state);
    const double u = static_cast<double>(state) * 0x1p-64;
    return static_cast<float>((2.0 * u - 1.0) * 3.141592653589793);
}

/// A 0...1 amount as the diffusers store it: clamped, NaN as 0.
inline float diffusionAmount(double amount) noexcept {
    return amount > 0.0 ? (amount < 1.0 ? static_cast<float>(amount) : 1.0f) : 0.0f;
}

/// Each of `count` phases moved by `amount` of its shortest arc toward a
/// fresh random phase, `in` to `out` (which may be the same array).
void diffusePhases(const float* in, float* out, int count, float amount, std::uint64_t& state) noexcept;

}  // namespace spectral

}  // namespace brellin
