#pragma once
// The Butterworth band-reject of order 1 to 8: a low-pass at lowFreq and a
// high-pass at highFreq, both of the given order and both fed the input,
// summed (phases and all). With lowFreq above highFreq it is still their sum:
// the edges are never reordered.
//
//   auto band = std::make_shared<ButterworthBandReject::Audio>(
//       ButterworthBandParameters{.input = voice, .lowFreq = 200.0, .highFreq = 2000.0, .order = 4});
//
// Each edge picks its own path (see ButterworthCascadeBase): one may move
// while the other stays put. Each stage owns a section engine and its setup
// thread.
#include "BrellinSynth/Generators/Filters/ButterworthBandBase.h"

namespace brellin::ButterworthBandReject {

using Parameters = ButterworthBandParameters;

class Audio final : public ButterworthBandBase {
public:
    explicit Audio(const Parameters& parameters);

    /// The low-pass stage is the low edge's, the high-pass stage the high edge's.
    const ButterworthSectionEngine& lowPassEngine() const { return lowEdge(); }
    const ButterworthSectionEngine& highPassEngine() const { return highEdge(); }

private:
    void runStages(const ButterworthCutoff& low, const ButterworthCutoff& high, const double* input, int held,
                   double* output, int count, double sampleRate) override;
};

}  // namespace brellin::ButterworthBandReject
