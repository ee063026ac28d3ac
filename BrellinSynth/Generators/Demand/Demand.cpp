#include "BrellinSynth/Generators/Demand/Demand.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <array>

namespace brellin::Demand {

namespace {

// Stands in for an input that delivers no channel: made once, never written.
const std::array<double, blockResultCapacity> zeroBlock{};

}  // namespace

Base::Base(const Parameters& parameters)
    : _trigInput(parameters.trig.resolved()),
      _resetInput(parameters.reset.resolved()),
      _demand(parameters.demand) {
    platform::precondition(_demand != nullptr, "Demand: null source");
}

const double* Base::readChannel(const ValidGeneratorInput& input, const SynthGraph& graph, int count) const {
    const InputSamples samples = input.read(graph, count, true);
    const double* channel = samples.pulledChannel(0);
    return channel != nullptr ? channel : zeroBlock.data();
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return _result.view(0);
    const double* trig = readChannel(_trigInput, graph, count);
    const double* reset = readChannel(_resetInput, graph, count);
    double* out = _result.channel(0);
    double prevTrig = _prevTrig;
    double prevReset = _prevReset;
    double held = _heldValue;
    DemandGenerator& demand = *_demand;
    for (int i = 0; i < count; ++i) {
        // Reset first, so that a reset and a trigger on one sample give the first value.
        if (isRisingEdge(reset[i], prevReset)) {
            demand.reset();
            held = 0.0;
        }
        prevReset = reset[i];
        if (isRisingEdge(trig[i], prevTrig)) {
            if (const std::optional<double> value = demand.nextValue()) held = *value;
        }
        prevTrig = trig[i];
        out[i] = held;
    }
    _prevTrig = prevTrig;
    _prevReset = prevReset;
    _heldValue = held;
    return finish(graph, count);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) {
        _previousOutputValue = _heldValue;
        return finish(graph, 0);
    }
    const double* trig = readChannel(_trigInput, graph, count);
    const double* reset = readChannel(_resetInput, graph, count);
    double prevTrig = _prevTrig;
    double prevReset = _prevReset;
    double held = _heldValue;
    bool triggerTaken = false;
    DemandGenerator& demand = *_demand;
    for (int i = 0; i < count; ++i) {
        const bool resetEdge = isRisingEdge(reset[i], prevReset);
        prevReset = reset[i];
        if (resetEdge) {
            demand.reset();
            held = 0.0;
        }
        const bool trigEdge = isRisingEdge(trig[i], prevTrig);
        prevTrig = trig[i];
        if (trigEdge && (!triggerTaken || resetEdge)) {
            if (const std::optional<double> value = demand.nextValue()) held = *value;
            triggerTaken = true;
        } else if (resetEdge && !trigEdge) {
            triggerTaken = false;
        }
    }
    _prevTrig = prevTrig;
    _prevReset = prevReset;
    _heldValue = held;
    fillRamp(_result.channel(0), _rampTarget, held, count);
    _rampTarget = held;
    _previousOutputValue = held;
    return finish(graph, count);
}

}  // namespace brellin::Demand
