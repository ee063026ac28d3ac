/*
 * Validates a live channel and then maps it to an engine bus, so an index is returned only for an
 * input the engine has.
 */
#include "BrellinFuzzmoor/Board/LiveInputChannel.h"

#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"

namespace fuzzmoor {

void checkLiveInputChannel(int channel, int numInputChannels) {
    if (numInputChannels < 1) throw FuzzmoorError::liveInputRequiresInputChannels();
    if (channel < 0 || channel >= numInputChannels)
        throw FuzzmoorError::inputChannelOutOfRange(channel, numInputChannels);
}

int liveInputBusIndex(const brellin::SynthesisEngine& engine, int channel) {
    checkLiveInputChannel(channel, engine.numInputChannels());
    // With 2 outputs and 2 inputs, channel 1 is bus 3.
    return engine.numOutputChannels() + channel;
}

}  // namespace fuzzmoor
