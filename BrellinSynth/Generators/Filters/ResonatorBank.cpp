/*
 * Runs the shared bank with its default scales, so a frame's frequency and decay time are used as
 * stored, apart from the minimums computeBank applies.
 */
#include "BrellinSynth/Generators/Filters/ResonatorBank.h"

namespace brellin::ResonatorBank {

Audio::Audio(const Parameters& p)
    : ResonatorBankBase(p.input, p.buffer, p.mul, p.add,
                        Layout{.frequency = frequencyChannel, .decayTime = decayTimeChannel, .amplitude = amplitudeChannel},
                        "ResonatorBank") {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) { return computeBank(graph, count, Scales{}); }

}  // namespace brellin::ResonatorBank
