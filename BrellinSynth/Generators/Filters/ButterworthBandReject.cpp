/*
 * Runs the low-pass and the high-pass side by side on the same input and adds them, so neither
 * stage sees the other's output.
 */
#include "BrellinSynth/Generators/Filters/ButterworthBandReject.h"

#include "Platform/Vector.h"

namespace brellin::ButterworthBandReject {

Audio::Audio(const Parameters& parameters)
    : ButterworthBandBase(parameters, {butterworthLowPassDesigners, butterworthThreadNames::bandRejectLowPass},
                          {butterworthHighPassDesigners, butterworthThreadNames::bandRejectHighPass}) {}

void Audio::runStages(const ButterworthCutoff& low, const ButterworthCutoff& high, const double* input, int held,
                      double* output, int count, double sampleRate) {
    // The low-pass goes to the stage block because the high-pass fills the output next, and the
    // sum needs both.
    low.run(lowEdge(), input, held, stageBlock(), count, sampleRate);
    high.run(highEdge(), input, held, output, count, sampleRate);
    // The two stages' sum, phases and all.
    platform::vec::add(output, stageBlock(), output, count);
}

}  // namespace brellin::ButterworthBandReject
