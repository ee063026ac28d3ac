#pragma once
// A clarinet as a digital waveguide: one bore line closed by a reed table,
// with breath noise from a private xorshift source and a 0.5 / 0.5 one-pole
// on the bore's output; the output is 0.3 times the filtered bore signal.
//
//   auto reed = std::make_shared<Clarinet::Audio>(Clarinet::Parameters{
//       .freq = 220.0, .breathPressure = 0.8, .reedStiffness = -0.5, .noiseGain = 0.1});
//
// The bore delay is D = sampleRate / (2 freq) samples (1 Hz and below, and
// NaN, play as 1 Hz), within 1 ... L - 1, L = ceil(maxDelay x sampleRate);
// the tone's period is 2 (D + 1), the filter adding its sample, so it sounds
// that much flat. The noise is seeded once from the seed tick source and
// draws every sample, also at a noise gain of 0. Builders pass the engine's
// sample rate. Values are bounded as `Waveguide.h` says: the output stays
// within ±300.
#include "BrellinSynth/Generators/PhysicalModels/Waveguide.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin::Clarinet {

struct Parameters {
    /// Hz.
    ValidGeneratorInput freq = 220.0;
    ValidGeneratorInput breathPressure = 0.8;
    /// The slope of the reed table.
    ValidGeneratorInput reedStiffness = -0.5;
    /// Breath noise relative to the pressure.
    ValidGeneratorInput noiseGain = 0.1;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Hz, the rate the bore is tuned for.
    double sampleRate = 48000.0;
    /// Seconds: the longest bore delay, which sets L.
    double maxDelay = 0.05;
};

inline constexpr std::uint64_t noiseSalt = 0x2a3b4c5d6e7f8091ULL;
inline constexpr std::uint64_t noiseFallback = 0xf496f2b2a48193a6ULL;

/// The reed table: k x delta + 0.7 within -1 ... 1.
inline double reed(double k, double delta) noexcept {
    const double r = k * delta + 0.7;
    return r > 1.0 ? 1.0 : (r < -1.0 ? -1.0 : r);
}

/// One output channel. Generator inputs are read sample by sample from their
/// first channel (0 past a short pull or without a channel); other inputs
/// once per compute.
class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    std::int64_t lineLength() const noexcept { return _bore.length(); }
    /// The bore delay in samples at `frequency`.
    double boreDelayFor(double frequency) const noexcept;
    const std::vector<double>& boreLine() const noexcept { return _bore.samples(); }
    std::uint64_t noiseState() const noexcept { return _noise.state(); }

private:
    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
    ValidGeneratorInput _breathPressure;
    bool _breathPressureIsGenerator;
    ValidGeneratorInput _reedStiffness;
    bool _reedStiffnessIsGenerator;
    ValidGeneratorInput _noiseGain;
    bool _noiseGainIsGenerator;
    double _sampleRate;
    waveguides::Line _bore;
    double _boreLpPrev = 0.0;
    waveguides::BreathNoise _noise;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::Clarinet
