#pragma once
// A bank of two-pole resonators summed, described frame by frame as
// (frequency in Hz, amplitude, 60 dB decay time in seconds), with every
// frequency scaled and offset and every decay time scaled: f x freqScale +
// freqOffset (0.1 Hz at least), T x decayScale. The three are read once per
// block (a generator's last sample). See ResonatorBankBase.h for the swap
// and the section.
#include "BrellinSynth/Generators/Filters/ResonatorBankBase.h"

#include <memory>

namespace brellin::Klank {

/// Where each value sits in a frame of partials.
inline constexpr int partialChannels = 3;
inline constexpr int frequencyChannel = 0;
inline constexpr int amplitudeChannel = 1;
inline constexpr int decayTimeChannel = 2;

struct Parameters {
    ValidGeneratorInput input;
    /// 3 channels, at least one frame; its frame count is the bank's size for good.
    std::shared_ptr<BrellinBuffer> buffer;
    ValidGeneratorInput freqScale = 1.0;
    ValidGeneratorInput freqOffset = 0.0;
    ValidGeneratorInput decayScale = 1.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public ResonatorBankBase {
public:
    /// A buffer of another shape (or none) stops the program.
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _freqScale;
    bool _freqScaleIsGenerator;
    ValidGeneratorInput _freqOffset;
    bool _freqOffsetIsGenerator;
    ValidGeneratorInput _decayScale;
    bool _decayScaleIsGenerator;
};

}  // namespace brellin::Klank
