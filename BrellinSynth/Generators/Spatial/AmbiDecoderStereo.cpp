/*
 * Turns a block of B-format into a left and right block. The constructor refuses an input of the
 * wrong width, then computeSamples pulls it, mixes it sample by sample into the shared _result and
 * ends in finish with _mulAdd.
 */
#include "BrellinSynth/Generators/Spatial/AmbiDecoderStereo.h"

#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "Platform/Vector.h"

namespace brellin {

AmbiDecoderStereo::AmbiDecoderStereo(const Parameters& parameters)
    : AudioGenerator(2), _input(parameters.input), _mulAdd(parameters.mul, parameters.add) {
    bformat::checkFourChannels(_input, "AmbiDecoderStereo");
}

BlockResult AmbiDecoderStereo::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* left = _result.channel(0);
    double* right = _result.channel(1);
    const std::array<const double*, 4> b = bformat::fourChannels(_input->calculatedSamples(graph, count), count);
    // fourChannels gives four pointers or four nulls, so testing the first is enough.
    if (b[0] == nullptr) {
        platform::vec::clear(left, count);
        platform::vec::clear(right, count);
    } else {
        for (int i = 0; i < count; ++i) {
            const double front = b[0][i] + 0.35 * b[1][i];
            left[i] = front + 0.61 * b[2][i];
            right[i] = front - 0.61 * b[2][i];
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
