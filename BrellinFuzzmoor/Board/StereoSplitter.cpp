/*
 * Fans one input node out to three buses with no gain, so both lanes and the dry tap start from
 * identical samples, each at the full input level.
 */
#include "BrellinFuzzmoor/Board/StereoSplitter.h"

#include "BrellinSynth/Buses/AudioBus.h"

namespace fuzzmoor {

StereoSplitter::StereoSplitter(int inputBus, int outputBusLeft, int outputBusRight, int dryTapBus)
    : _inputBus(inputBus), _outputBusLeft(outputBusLeft), _outputBusRight(outputBusRight), _dryTapBus(dryTapBus) {}

void StereoSplitter::build() {
    const brellin::ValidGeneratorInput x = input(brellin::AudioBus{_inputBus, 1});
    output(brellin::AudioBus{_outputBusLeft, 1}, x);
    output(brellin::AudioBus{_outputBusRight, 1}, x);
    output(brellin::AudioBus{_dryTapBus, 1}, x);
}

}  // namespace fuzzmoor
