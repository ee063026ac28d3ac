/*
 * Chains the two stages: the high-pass fills the stage block, and the low-pass reads it into the
 * output.
 */
#include "BrellinSynth/Generators/Filters/ButterworthBandPass.h"

namespace brellin::ButterworthBandPass {

Audio::Audio(const Parameters& parameters)
    : ButterworthBandBase(parameters, {butterworthHighPassDesigners, butterworthThreadNames::bandPassHighPass},
                          {butterworthLowPassDesigners, butterworthThreadNames::bandPassLowPass}) {}

void Audio::runStages(const ButterworthCutoff& low, const ButterworthCutoff& high, const double* input, int held,
                      double* output, int count, double sampleRate) {
    low.run(lowEdge(), input, held, stageBlock(), count, sampleRate);
    // The held count is the full block here, since the first stage can still ring after its input
    // has run short.
    high.run(highEdge(), stageBlock(), count, output, count, sampleRate);
}

}  // namespace brellin::ButterworthBandPass
