#pragma once
// A bowed string as a digital waveguide: a bridge-side and a neck-side delay
// line meet at the bow, where a bow table turns the difference between the
// bow's and the string's velocity into the velocity the bow injects. The
// bridge reflection passes a loss filter (0.6 / 0.4 one-pole). Frequency and
// the three bow inputs may change every sample.
//
//   auto cello = std::make_shared<BowedString::Audio>(BowedString::Parameters{
//       .freq = 110.0, .bowVelocity = 0.3, .bowForce = 3.0, .bowPosition = 0.1,
//       .sampleRate = 48000.0, .maxDelay = 0.05});
//
// Tuning is by the two lines alone: the period is P = sampleRate / freq
// samples (1 Hz and below, and NaN, play as 1 Hz), at most 2L - 2 and at
// least 2, with L = ceil(maxDelay x sampleRate), split at the bow position
// (0.02 ... 0.5 of the string from the bridge, NaN as 0.5). The loss filter
// adds its phase delay (about 1.5 samples) to the loop, so the string sounds
// that much flat. Each line holds 2L samples, so every delay the period
// allows is read where it was written, down to the lowest frequencies.
// Builders pass the engine's sample rate. Values are bounded as
// `Waveguide.h` says: the output stays within ±1000.
#include "BrellinSynth/Generators/PhysicalModels/Waveguide.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin::BowedString {

struct Parameters {
    /// Hz.
    ValidGeneratorInput freq = 220.0;
    ValidGeneratorInput bowVelocity = 0.3;
    /// The slope of the bow table: how firmly the bow grips.
    ValidGeneratorInput bowForce = 3.0;
    /// A fraction of the string from the bridge, used within 0.02 ... 0.5.
    ValidGeneratorInput bowPosition = 0.1;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Hz, the rate the string is tuned for.
    double sampleRate = 48000.0;
    /// Seconds: half the longest period, which sets L.
    double maxDelay = 0.05;
};

/// One output channel: the bridge line's output before the loss filter.
/// Generator inputs are read sample by sample from their first channel (0
/// past a short pull or without a channel); other inputs once per compute.
class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// L, from the maximum delay; each line holds 2L samples.
    std::int64_t lineLength() const noexcept { return _lineLength; }
    /// The period in samples at `frequency`.
    double periodFor(double frequency) const noexcept;
    /// The bridge and neck delays in samples at `frequency` and bow position `position`.
    struct Delays {
        double bridge;
        double neck;
    };
    Delays delaysFor(double frequency, double position) const noexcept;

    const std::vector<double>& bridgeLine() const noexcept { return _bridge.samples(); }
    const std::vector<double>& neckLine() const noexcept { return _neck.samples(); }
    double bridgeFilterMemory() const noexcept { return _bridgeLpPrev; }

private:
    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
    ValidGeneratorInput _bowVelocity;
    bool _bowVelocityIsGenerator;
    ValidGeneratorInput _bowForce;
    bool _bowForceIsGenerator;
    ValidGeneratorInput _bowPosition;
    bool _bowPositionIsGenerator;
    double _sampleRate;
    std::int64_t _lineLength;
    waveguides::Line _bridge;
    waveguides::Line _neck;
    double _bridgeLpPrev = 0.0;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::BowedString
