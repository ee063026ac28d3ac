#pragma once
// The Butterworth band-pass of order 1 to 8: a high-pass at lowFreq into a
// low-pass at highFreq, each of the given order, through a buffer of its own.
// With lowFreq above highFreq it is still their product, which attenuates
// everywhere: the edges are never reordered.
//
//   auto band = std::make_shared<ButterworthBandPass::Audio>(
//       ButterworthBandParameters{.input = voice, .lowFreq = 200.0, .highFreq = 2000.0, .order = 4});
//
// Each edge picks its own path (see ButterworthCascadeBase): one may move
// while the other stays put. Each stage owns a section engine and its setup
// thread.
#include "BrellinSynth/Generators/Filters/ButterworthBandBase.h"

namespace brellin::ButterworthBandPass {

using Parameters = ButterworthBandParameters;

class Audio final : public ButterworthBandBase {
public:
    explicit Audio(const Parameters& parameters);

    /// The high-pass stage is the low edge's, the low-pass stage the high edge's.
    const ButterworthSectionEngine& highPassEngine() const { return lowEdge(); }
    const ButterworthSectionEngine& lowPassEngine() const { return highEdge(); }

private:
    void runStages(const ButterworthCutoff& low, const ButterworthCutoff& high, const double* input, int held,
                   double* output, int count, double sampleRate) override;
};

}  // namespace brellin::ButterworthBandPass
