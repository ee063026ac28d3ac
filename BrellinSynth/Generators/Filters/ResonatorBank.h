#pragma once
// A bank of two-pole resonators summed, for modal sounds (bells, bars,
// plates), described frame by frame as (frequency in Hz, 60 dB decay time in
// seconds, amplitude). See ResonatorBankBase.h for the swap and the section.
#include "BrellinSynth/Generators/Filters/ResonatorBankBase.h"

#include <memory>

namespace brellin::ResonatorBank {

/// Where each value sits in a frame of partials.
inline constexpr int partialChannels = 3;
inline constexpr int frequencyChannel = 0;
inline constexpr int decayTimeChannel = 1;
inline constexpr int amplitudeChannel = 2;

struct Parameters {
    ValidGeneratorInput input;
    /// 3 channels, at least one frame; its frame count is the bank's size for good.
    std::shared_ptr<BrellinBuffer> buffer;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public ResonatorBankBase {
public:
    /// A buffer of another shape (or none) stops the program.
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::ResonatorBank
