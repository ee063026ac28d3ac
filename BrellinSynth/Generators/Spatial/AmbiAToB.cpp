#include "BrellinSynth/Generators/Spatial/AmbiAToB.h"

#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "Platform/Vector.h"

namespace brellin {

AmbiAToB::AmbiAToB(const Parameters& parameters) : AudioGenerator(4), _input(parameters.input), _mulAdd(parameters.mul, parameters.add) {
    bformat::checkFourChannels(_input, "AmbiAToB");
}

BlockResult AmbiAToB::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::array<double*, 4> out = {_result.channel(0), _result.channel(1), _result.channel(2), _result.channel(3)};
    const std::array<const double*, 4> in = bformat::fourChannels(_input->calculatedSamples(graph, count), count);
    if (in[0] == nullptr) {
        for (double* channel : out) platform::vec::clear(channel, count);
    } else {
        bformat::tetrahedralMatrix(in, out, count);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
