/*
 * Pulls the signal, delay and decay time of a ring filter for one block and hands them on
 * together. Each control comes out either as a pointer to per-sample values or as one scalar. The
 * cached gain is refreshed only while both are scalars; otherwise forEachRingStep works the gain
 * out per sample.
 */
#include "BrellinSynth/Generators/Delays/RingFilterSupport.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"

namespace brellin {

// The flags are read from the resolved members, so _delay and _decayTime must stay declared ahead
// of them.
RingFilterInputs::RingFilterInputs(const ValidGeneratorInput& input, const ValidGeneratorInput& delay,
                                   const ValidGeneratorInput& decayTime)
    : _input(input.resolved()),
      _delay(delay.resolved()),
      _decayTime(decayTime.resolved()),
      _delayIsGenerator(_delay.isGenerator()),
      _decayTimeIsGenerator(_decayTime.isGenerator()),
      _inputScratch(makeSampleBuffer(buildingBlockSize())),
      _delayScratch(makeSampleBuffer(buildingBlockSize())),
      _decayScratch(makeSampleBuffer(buildingBlockSize())) {}

namespace {
// A generator's channel 0 spelled out over the block (null without one, its
// scalar then counting as 0), or a non-generator's scalar.
void readControl(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count,
                 double* scratch, const double*& samples, double& scalar) {
    if (isGenerator) {
        const InputSamples pulled = input.readAllowingShortPull(graph, count, true);
        if (pulled.pulledChannel(0) != nullptr) {
            samples = wholeChannel(pulled, count, scratch);
            return;
        }
        // samples stays null here, so constant() can still hold and the cached gain applies.
        scalar = 0.0;
        return;
    }
    scalar = input.floatValue(graph);
}
}  // namespace

RingFilterInputs::Block RingFilterInputs::read(const SynthGraph& graph, int count) {
    Block block{};
    block.in = wholeChannel(_input.readAllowingShortPull(graph, count, true), count, _inputScratch.data());
    RingFilterControls& c = block.controls;
    readControl(_delay, _delayIsGenerator, graph, count, _delayScratch.data(), c.delaySeconds, c.delayScalar);
    readControl(_decayTime, _decayTimeIsGenerator, graph, count, _decayScratch.data(), c.decayTimes, c.decayScalar);
    // Controls that really are -1 match the starting values, and the starting gain of 0 is right
    // for them.
    if (c.constant() && !(c.delayScalar == _prevDelaySecs && c.decayScalar == _prevDecayTime)) {
        // A delay of 0.1 s with a decay time of 1 s gives 0.001^0.1, about 0.501.
        _cachedGain = decayFeedbackGain(c.delayScalar, c.decayScalar);
        _prevDelaySecs = c.delayScalar;
        _prevDecayTime = c.decayScalar;
    }
    block.gain = _cachedGain;
    return block;
}

}  // namespace brellin
