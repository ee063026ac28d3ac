#pragma once
// Imitates a lower sample rate: every n-th input sample is held for n
// samples. The hold counts from the first sample after construction and runs
// on across blocks and segments; a change of n takes effect when the current
// hold ends.
//
//   auto held = std::make_shared<SampleRateDecimate>(SampleRateDecimate::Parameters{
//       .input = signal, .downsample = crushKnob});
//
// The factor is read once per block: not finite, or 1 or below, it counts as
// 1 (the input passes through); otherwise the smaller of it and 2^20, rounded
// half away from zero (2.5 holds for 3 samples).
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace fuzzmoor {

class SampleRateDecimate final : public brellin::AudioGenerator {
public:
    struct Parameters {
        /// A generator is pulled (samples past a short pull and an input
        /// without a channel read as 0); anything else is read once per block
        /// and serves every sample.
        brellin::ValidGeneratorInput input;
        brellin::ValidGeneratorInput downsample;
    };

    static constexpr std::int64_t minimumFactor = 1;
    static constexpr double maximumFactor = 1048576.0;

    explicit SampleRateDecimate(const Parameters& parameters);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    /// The hold length a read of `downsample` gives, 1 to 2^20.
    static std::int64_t effectiveFactor(double downsample);

private:
    brellin::ValidGeneratorInput _input;
    bool _inputIsGenerator;
    brellin::ValidGeneratorInput _downsample;
    /// Samples left before the next fresh one is taken.
    std::int64_t _countdown = 0;
    double _held = 0.0;
};

}  // namespace fuzzmoor
