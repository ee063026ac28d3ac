/*
 * The graph is a single link between two bus indices fixed at construction, with no gain or other
 * parameter in between.
 */
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

FeedPassThrough::FeedPassThrough(Parameters parameters)
    : _inputBusIndex(parameters.inputBusIndex), _outputBusIndex(parameters.outputBusIndex) {
    assert(platform::isMainThread() && "input nodes are made on the main thread");
}

void FeedPassThrough::build() {
    output(brellin::AudioBus{_outputBusIndex, 1}, input(brellin::AudioBus{_inputBusIndex, 1}));
}

}  // namespace fuzzmoor
