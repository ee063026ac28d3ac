/*
 * Drives a time-aware source from trigger and reset edges and holds its last value as the output.
 * Both forms read their two inputs, then let a shared edge helper call back into resetSource and
 * triggerSource, which keep the clock and counter in Base. The audio form writes the held value
 * sample by sample, while the control form reduces the pull to one value and ramps to it. The list
 * method samples bypasses all this and asks the source directly.
 */
#include "BrellinSynth/Generators/Demand/TimedDemand.h"

#include "BrellinSynth/Generators/Demand/DemandEdges.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "Platform/Precondition.h"


namespace brellin {

// Draws from the source itself without resetting it first, so the values taken here count against
// its repeats and move its state on.
std::vector<double> TimedDemandGenerator::samples(std::int64_t count, double timespan) {
    platform::precondition(count >= 0, "TimedDemandGenerator::samples: negative count");
    std::vector<double> values;
    for (std::int64_t i = 0; i < count; ++i) {
        // Both ends are included: count 5 over 2 seconds asks at 0, 0.5, 1, 1.5 and 2. The count >
        // 1 test also keeps the division by count - 1 away from zero.
        const double elapsed =
            count > 1 && timespan > 0.0 ? static_cast<double>(i) * timespan / static_cast<double>(count - 1) : 0.0;
        const std::optional<double> value = nextValue(elapsed, i);
        if (!value) break;
        values.push_back(*value);
    }
    return values;
}

namespace TimedDemand {

using namespace demandedges;

Base::Base(const Parameters& parameters)
    : _trigInput(parameters.trig.resolved()),
      _resetInput(parameters.reset.resolved()),
      _demand(parameters.demand) {
    platform::precondition(_demand != nullptr, "TimedDemand: null source");
}

// The value is changed through the reference because the edge helper works on its own running
// copy; _heldValue is stored only after the pull. A start of -1 means that no trigger has come
// yet.
void Base::resetSource(double& held) {
    _demand->reset();
    held = 0.0;
    _startSampleTime = -1;
    _counter = 0;
}

// The first trigger sets the clock and so sees elapsed 0. At 48000 Hz, with the first trigger at
// sample 1000, one at sample 25000 sees 24000 / 48000 = 0.5 seconds.
void Base::triggerSource(std::int64_t sampleTime, double sampleRate, double& held) {
    if (_startSampleTime < 0) _startSampleTime = sampleTime;
    const double elapsed = static_cast<double>(sampleTime - _startSampleTime) / sampleRate;
    // A source with nothing left leaves both the held value and the counter as they were, so the
    // output stays at the last delivered value.
    if (const std::optional<double> value = _demand->nextValue(elapsed, _counter)) {
        held = *value;
        ++_counter;
    }
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return _result.view(0);
    const EdgeInput trig = readEdges(_trigInput, graph, count);
    const EdgeInput reset = readEdges(_resetInput, graph, count);
    // Sample i of this pull is at the segment's own start plus i: the block's
    // start would put every edge after a split early by the segment's offset.
    const std::int64_t start = graph.segmentSampleTime;
    const double sampleRate = graph.engine->sampleRate();
    _heldValue = holdOverAudioPull(
        trig, reset, _prevTrig, _prevReset, _heldValue, _result.channel(0), count,
        [this](double& held) { resetSource(held); },
        [this, start, sampleRate](int i, double& held) { triggerSource(start + i, sampleRate, held); });
    return finish(graph, count);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // An empty pull reads no inputs and moves no ramp, but still publishes the held value.
    if (count == 0) {
        _previousOutputValue = _heldValue;
        return finish(graph, 0);
    }
    const double* trig = readChannel(_trigInput, graph, count);
    const double* reset = readChannel(_resetInput, graph, count);
    const std::int64_t start = graph.segmentSampleTime;
    const double sampleRate = graph.engine->sampleRate();
    const double held = holdOverControlPull(
        trig, reset, _prevTrig, _prevReset, _heldValue, count, [this](double& value) { resetSource(value); },
        [this, start, sampleRate](int i, double& value) { triggerSource(start + i, sampleRate, value); });
    _heldValue = held;
    // The ramp must be filled before _rampTarget is overwritten, since it starts from the previous
    // pull's target; the other way round it would start at its own end.
    fillRamp(_result.channel(0), _rampTarget, held, count);
    _rampTarget = held;
    _previousOutputValue = held;
    return finish(graph, count);
}

}  // namespace TimedDemand
}  // namespace brellin
