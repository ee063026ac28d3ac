#pragma once
// Quantises a signal to a bit depth of 1 to 16: each sample becomes
// round(x * 2^(n-1)) / 2^(n-1), rounding half away from zero. One bit gives
// the levels -1, 0 and 1 (within +-1.5), 16 bits steps of 1/32768. Nothing is
// clipped: values beyond +-1 stay beyond it.
//
//   auto crushed = std::make_shared<BitReduce>(BitReduce::Parameters{.input = signal, .bits = bitsKnob});
//
// The bit depth is read once per block: not finite, or 1 or below, it counts
// as 1; otherwise the smaller of it and 16, rounded (15.5 gives 16, 2.5 gives 3).
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace fuzzmoor {

class BitReduce final : public brellin::AudioGenerator {
public:
    struct Parameters {
        /// A generator is pulled (samples past a short pull and an input
        /// without a channel read as 0); anything else is read once per block
        /// and serves every sample.
        brellin::ValidGeneratorInput input;
        brellin::ValidGeneratorInput bits;
    };

    static constexpr double minimumBits = 1.0;
    static constexpr double maximumBits = 16.0;

    explicit BitReduce(const Parameters& parameters);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    /// The depth a read of `bits` gives, 1 to 16.
    static int effectiveBits(double bits);

private:
    brellin::ValidGeneratorInput _input;
    bool _inputIsGenerator;
    brellin::ValidGeneratorInput _bits;
};

}  // namespace fuzzmoor
