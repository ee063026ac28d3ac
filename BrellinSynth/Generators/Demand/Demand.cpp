/*
 * Turns trigger and reset edges into a held output. The audio form writes the held value sample by
 * sample, while the control form works through the whole pull first and then ramps to the value
 * held at its end. Both carry the last trigger and reset samples and the held value into the next
 * pull, so an edge that falls between two pulls is still found.
 */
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
    // The hold reads sample count - 1 to carry it over, so an empty pull has to leave before it.
    if (count == 0) return _result.view(0);
    const EdgeInput trig = readEdges(_trigInput, graph, count);
    const EdgeInput reset = readEdges(_resetInput, graph, count);
    DemandGenerator& demand = *_demand;
    // With 5 held, a reset edge at sample 3 and a trigger edge at 6, samples 0 to 2 are 5, samples
    // 3 to 5 are 0, and the source's next value starts at 6.
    _heldValue = holdOverAudioPull(
        trig, reset, _prevTrig, _prevReset, _heldValue, _result.channel(0), count,
        [&demand](double& held) {
            demand.reset();
            held = 0.0;
        },
        [&demand](int, double& held) {
            if (const std::optional<double> value = demand.nextValue()) held = *value;
        });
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
    DemandGenerator& demand = *_demand;
    const double held = holdOverControlPull(
        trig, reset, _prevTrig, _prevReset, _heldValue, count,
        [&demand](double& value) {
            demand.reset();
            value = 0.0;
        },
        [&demand](int, double& value) {
            if (const std::optional<double> next = demand.nextValue()) value = *next;
        });
    _heldValue = held;
    // The ramp starts from the last pull's end value, so _rampTarget may move only after this
    // call.
    fillRamp(_result.channel(0), _rampTarget, held, count);
    _rampTarget = held;
    _previousOutputValue = held;
    return finish(graph, count);
}

}  // namespace brellin::Demand
