/*
 * Pulls a block from the input, sends it through the tetrahedral matrix straight into the four
 * output channels and then applies mul/add; the input's channel count is checked once, at
 * construction.
 */
#include "BrellinSynth/Generators/Spatial/AmbiAToB.h"

#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"

namespace brellin {

AmbiAToB::AmbiAToB(const Parameters& parameters) : AudioGenerator(4), _input(parameters.input), _mulAdd(parameters.mul, parameters.add) {
    bformat::checkFourChannels(_input, "AmbiAToB");
}

BlockResult AmbiAToB::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    bformat::tetrahedralBlock(_input->calculatedSamples(graph, count),
                              {_result.channel(0), _result.channel(1), _result.channel(2), _result.channel(3)}, count);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
