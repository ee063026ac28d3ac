/*
 * Makes both channels from one frame: the magnitudes, DC and Nyquist are copied as they are, and
 * only the phases differ, each channel drawing on its own generator state. Those states are seeded
 * once in the constructor and not reset per frame, so a repeatable result needs the same seed and
 * the same sequence of calls.
 */
#include "BrellinSynth/Generators/Spectral/SpectralStereoDiffuse.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralDiffuse.h"
#include "BrellinSynth/Random/SeedTicks.h"

#include <algorithm>

namespace brellin {

namespace {

constexpr std::uint64_t mixing = 0x243f6a8885a308d3ULL;
constexpr std::uint64_t secondChannel = 0x5a82799abb55cd3fULL;

}  // namespace

SpectralStereoDiffuse::SpectralStereoDiffuse(double amount, std::optional<std::uint64_t> seed) {
    const std::uint64_t s = seed ? *seed : seedTicks();
    _rngState0 = initialState(s, 0);
    _rngState1 = initialState(s, 1);
    setAmount(amount);
}

std::uint64_t SpectralStereoDiffuse::initialState(std::uint64_t seed, int channel) noexcept {
    // The exclusive-or would turn a seed equal to the mixing constant into state 0, so that seed
    // keeps the constant itself. Seed 0 would then land on the same state, which is why it gets a
    // separate one.
    const std::uint64_t first = seed == 0 ? 0xfa92d4674f5d1be4ULL : (seed == mixing ? mixing : seed ^ mixing);
    if (channel == 0) return first;
    // A zero xorshift state stays zero: that one seed would pin channel 1's
    // phases to -π for good.
    const std::uint64_t second = first ^ secondChannel;
    return second != 0 ? second : 0x2545f4914f6cdd1dULL;
}

void SpectralStereoDiffuse::setAmount(double amount) noexcept {
    _amount.store(spectral::diffusionAmount(amount), std::memory_order_relaxed);
}

void SpectralStereoDiffuse::process(const SpectralBuffer& frame, SpectralBuffer& destination, int channel) {
    if (destination.fftSize() != frame.fftSize() || !frame.isValid()) return;
    const int count = frame.interiorBinCount();
    destination.setDcValue(frame.dcValue());
    destination.setNyquistValue(frame.nyquistValue());
    std::copy_n(frame.magnitudes() + 1, count, destination.magnitudes() + 1);
    // Read once per channel, so a change made between the two calls reaches channel 1 a frame
    // before channel 0.
    const float a = _amount.load(std::memory_order_relaxed);
    if (a == 0.0f) {
        std::copy_n(frame.phases() + 1, count, destination.phases() + 1);
        return;
    }
    spectral::diffusePhases(frame.phases() + 1, destination.phases() + 1, count, a,
                            channel != 0 ? _rngState1 : _rngState0);
}

}  // namespace brellin
