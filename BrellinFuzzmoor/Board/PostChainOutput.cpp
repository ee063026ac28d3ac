/*
 * The graph holds two separate mono paths with no gain and no parameter, so each tail reaches its
 * output unscaled and the sides never mix.
 */
#include "BrellinFuzzmoor/Board/PostChainOutput.h"

#include "BrellinSynth/Buses/AudioBus.h"

namespace fuzzmoor {

PostChainOutput::PostChainOutput(int leftInputBus, int rightInputBus)
    : _leftInputBus(leftInputBus), _rightInputBus(rightInputBus) {}

void PostChainOutput::build() {
    output(brellin::AudioBus{leftOutputBus(), 1}, input(brellin::AudioBus{_leftInputBus, 1}));
    output(brellin::AudioBus{rightOutputBus(), 1}, input(brellin::AudioBus{_rightInputBus, 1}));
}

}  // namespace fuzzmoor
