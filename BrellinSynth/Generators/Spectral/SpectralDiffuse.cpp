/*
 * Moves the phases of a frame's interior bins toward random ones. process() reads the amount once
 * and hands diffusePhases() the stage's generator state, which carries on from frame to frame, so
 * the same seed, amounts and frames repeat the same result.
 */
#include "BrellinSynth/Generators/Spectral/SpectralDiffuse.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "BrellinSynth/Random/SeedTicks.h"

namespace brellin {

namespace spectral {

void diffusePhases(const float* in, float* out, int count, float amount, std::uint64_t& state) noexcept {
    std::uint64_t s = state;
    for (int k = 0; k < count; ++k) {
        const float p = in[k];
        // Wrapping the difference picks the shorter way round, and the sum can leave the range
        // again. From 3.0 toward -2.8, d is about 0.48; at amount 0.5 the sum 3.24 wraps to -3.04.
        const float d = wrappedOnce(randomPhase(s) - p);
        out[k] = wrappedOnce(p + d * amount);
    }
    state = s;
}

}  // namespace spectral

namespace {

constexpr std::uint64_t mixing = 0x9e3779b97f4a7c15ULL;

}  // namespace

SpectralDiffuse::SpectralDiffuse(int fftSize, double amount, std::optional<std::uint64_t> seed)
    : _fftSize(fftSize),
      _halfSize(spectral::checkedHalfSize(fftSize, "SpectralDiffuse: the FFT size must be a power of two of at least 4")),
      _binCount(_halfSize - 1),
      _rngState(initialState(seed ? *seed : seedTicks())) {
    setAmount(amount);
}

// Zero must not come out of here, since a xorshift stays at 0 for good, and the mixing constant
// XORed with itself would be 0.
std::uint64_t SpectralDiffuse::initialState(std::uint64_t seed) noexcept {
    if (seed == 0) return 0x409ac756b5b46f22ULL;
    if (seed == mixing) return mixing;
    return seed ^ mixing;
}

void SpectralDiffuse::setAmount(double amount) noexcept {
    _amount.store(spectral::diffusionAmount(amount), std::memory_order_relaxed);
}

void SpectralDiffuse::process(SpectralBuffer& frame, const SynthGraph&) {
    if (frame.fftSize() != _fftSize || !frame.isValid()) return;
    const float a = _amount.load(std::memory_order_relaxed);
    if (a == 0.0f) return;
    float* phases = frame.phases() + 1;
    spectral::diffusePhases(phases, phases, _binCount, a, _rngState);
}

}  // namespace brellin
