/*
 * Feeds one mono bus to two outputs, each multiplied by its own smoothed switch. The setters write
 * the switch parameters, and the graph made by build() holds those parameters' nodes rather than
 * their values. The mode is not stored: setMode() writes both switches and mode() works it out
 * from them again.
 */
#include "BrellinFuzzmoor/Board/Splitter.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

namespace {

// Compiled out when NDEBUG is defined, so callers must keep to the main thread themselves.
void assertMainThread() { assert(platform::isMainThread() && "routing nodes are driven from the main thread only"); }

}  // namespace

Splitter::Splitter(int inputBus, int outputBusA, int outputBusB)
    : _inputBus(inputBus), _outputBusA(outputBusA), _outputBusB(outputBusB) {}

void Splitter::setBranchAEnabled(double value) {
    assertMainThread();
    _branchAEnabled.set(value);
}

void Splitter::setBranchBEnabled(double value) {
    assertMainThread();
    _branchBEnabled.set(value);
}

SplitMode Splitter::mode() const {
    const bool aOn = branchAEnabled() >= enableThreshold;
    const bool bOn = branchBEnabled() >= enableThreshold;
    if (aOn && bOn) return SplitMode::both;
    if (bOn) return SplitMode::b;
    // Also the answer when both switches are below the threshold: (0.2, 0.4) reads as a.
    return SplitMode::a;
}

void Splitter::setMode(SplitMode mode) {
    assertMainThread();
    setBranchAEnabled(mode == SplitMode::b ? 0.0 : 1.0);
    setBranchBEnabled(mode == SplitMode::a ? 0.0 : 1.0);
}

void Splitter::build() {
    using brellin::operator*;
    // One input node feeds both products, so the branches differ only by their gains.
    const brellin::ValidGeneratorInput x = input(brellin::AudioBus{_inputBus, 1});
    auto gainA = std::make_shared<brellin::Lag::Control>(
        brellin::Lag::Parameters{.in = _branchAEnabled.node(), .time = switchLagTime});
    auto gainB = std::make_shared<brellin::Lag::Control>(
        brellin::Lag::Parameters{.in = _branchBEnabled.node(), .time = switchLagTime});
    output(brellin::AudioBus{_outputBusA, 1}, x * gainA);
    output(brellin::AudioBus{_outputBusB, 1}, x * gainB);
}

}  // namespace fuzzmoor
