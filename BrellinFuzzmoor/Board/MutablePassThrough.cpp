/*
 * Builds a mono graph that multiplies the input bus by a mute gain and writes the product to the
 * output bus, and keeps construction and the value accessors on the main thread through a debug
 * assertion.
 */
#include "BrellinFuzzmoor/Board/MutablePassThrough.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "input nodes are used on the main thread only"); }

}  // namespace

MutablePassThrough::MutablePassThrough(Parameters parameters)
    : _inputBusIndex(parameters.inputBusIndex), _outputBusIndex(parameters.outputBusIndex) {
    assertMainThread();
}

double MutablePassThrough::inputMute() const {
    assertMainThread();
    return _inputMute.value();
}

void MutablePassThrough::setInputMute(double value) {
    assertMainThread();
    _inputMute.set(value);
}

void MutablePassThrough::build() {
    // (mute - 1) x -1 is exactly 1 at mute 0, so an open tap copies bit for bit.
    const auto gain = (_inputMute.node() - 1.0) * -1.0;
    // A mute of 0.25 gives (0.25 - 1) x -1 = 0.75 of the input.
    output(brellin::AudioBus{_outputBusIndex, 1}, input(brellin::AudioBus{_inputBusIndex, 1}) * gain);
}

}  // namespace fuzzmoor
