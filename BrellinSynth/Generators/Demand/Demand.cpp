#include "BrellinSynth/Generators/Demand/Demand.h"

#include "BrellinSynth/Generators/Demand/DemandEdges.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>

namespace brellin::Demand {

using namespace demandedges;

Base::Base(const Parameters& parameters)
    : _trigInput(parameters.trig.resolved()),
      _resetInput(parameters.reset.resolved()),
      _demand(parameters.demand) {
    platform::precondition(_demand != nullptr, "Demand: null source");
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return _result.view(0);
    const EdgeInput trig = readEdges(_trigInput, graph, count);
    const EdgeInput reset = readEdges(_resetInput, graph, count);
    double* out = _result.channel(0);
    double held = _heldValue;
    DemandGenerator& demand = *_demand;
    // The held value is written in runs from one edge of either input to the next.
    int nextTrig = nextRisingEdge(trig, 0, count, _prevTrig);
    int nextReset = nextRisingEdge(reset, 0, count, _prevReset);
    int i = 0;
    while (i < count) {
        const int edge = std::min(nextTrig, nextReset);
        std::fill(out + i, out + edge, held);
        if (edge == count) break;
        // Reset first, so that a reset and a trigger on one sample give the first value.
        if (edge == nextReset) {
            demand.reset();
            held = 0.0;
            nextReset = nextRisingEdge(reset, edge + 1, count, reset.samples[edge]);
        }
        if (edge == nextTrig) {
            if (const std::optional<double> value = demand.nextValue()) held = *value;
            nextTrig = nextRisingEdge(trig, edge + 1, count, trig.samples[edge]);
        }
        out[edge] = held;
        i = edge + 1;
    }
    _prevTrig = trig.samples[count - 1];
    _prevReset = reset.samples[count - 1];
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
