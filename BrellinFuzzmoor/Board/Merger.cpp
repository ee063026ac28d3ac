/*
 * Mixes two mono buses into one, scaling each by its own level. The graph is built from the
 * levels' parameter nodes, not their values, and the setters write to those same parameters.
 */
#include "BrellinFuzzmoor/Board/Merger.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "routing nodes are driven from the main thread only"); }

}  // namespace

Merger::Merger(int inputBusA, int inputBusB, int outputBus)
    : _inputBusA(inputBusA), _inputBusB(inputBusB), _outputBus(outputBus) {}

// The value is passed on as given, with no clamping here.
void Merger::setLevelA(double value) {
    assertMainThread();
    _levelA.set(value);
}

void Merger::setLevelB(double value) {
    assertMainThread();
    _levelB.set(value);
}

void Merger::build() {
    using brellin::operator*;
    using brellin::operator+;
    const brellin::ValidGeneratorInput a = input(brellin::AudioBus{_inputBusA, 1});
    const brellin::ValidGeneratorInput b = input(brellin::AudioBus{_inputBusB, 1});
    // A plain sum: at levels of 1, samples of 0.6 and 0.7 give 1.3.
    output(brellin::AudioBus{_outputBus, 1}, a * _levelA.node() + b * _levelB.node());
}

}  // namespace fuzzmoor
