/*
 * Adds block-rate scaling of frequency and decay to a resonator bank: each compute gathers the
 * three control values into one Scales and passes it to the base class, which runs the bank.
 */
#include "BrellinSynth/Generators/Filters/Klank.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

namespace brellin::Klank {

// Members initialise in declaration order, so each flag must stay declared after the input it
// asks. The layout names its channels because amplitude comes before decay time in a frame.
Audio::Audio(const Parameters& p)
    : ResonatorBankBase(p.input, p.buffer, p.mul, p.add,
                        Layout{.frequency = frequencyChannel, .decayTime = decayTimeChannel, .amplitude = amplitudeChannel},
                        "Klank"),
      _freqScale(p.freqScale.resolved()),
      _freqScaleIsGenerator(_freqScale.isGenerator()),
      _freqOffset(p.freqOffset.resolved()),
      _freqOffsetIsGenerator(_freqOffset.isGenerator()),
      _decayScale(p.decayScale.resolved()),
      _decayScaleIsGenerator(_decayScale.isGenerator()) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    const Scales scales{.freqScale = lastGeneratorSampleOrFloat(_freqScale, _freqScaleIsGenerator, graph, count),
                        .freqOffset = lastGeneratorSampleOrFloat(_freqOffset, _freqOffsetIsGenerator, graph, count),
                        .decayScale = lastGeneratorSampleOrFloat(_decayScale, _decayScaleIsGenerator, graph, count)};
    return computeBank(graph, count, scales);
}

}  // namespace brellin::Klank
