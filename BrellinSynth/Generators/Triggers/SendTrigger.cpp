#include "BrellinSynth/Generators/Triggers/SendTrigger.h"

#include "BrellinSynth/Graph/RootRegistration.h"
#include "BrellinSynth/Graph/TriggerEvent.h"

#include <algorithm>
#include <cstddef>

namespace brellin::SendTrigger {
namespace {

/// Every event of a compute carries the time of its render block's first
/// sample, whichever segment of the block the compute renders.
std::int64_t blockSampleTime(const SynthGraph& graph) { return graph.segmentSampleTime - graph.busOffset; }

}  // namespace

Base::Base(const Parameters& parameters)
    : _trigInput(parameters.trigger.resolved()), _valueInput(parameters.value.resolved()), _id(parameters.id) {}

// ---- Audio ---------------------------------------------------------------------

std::shared_ptr<Audio> Audio::make(const Parameters& parameters) {
    auto sender = std::make_shared<Audio>(Passkey{}, parameters);
    registerRootGenerator(sender);
    return sender;
}

Audio::Audio(Passkey, const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    const double* v = triggers::pulledOrSilence(_valueInput, graph, count);
    double* out = _result.channel(0);
    std::copy(t, t + count, out);
    if (count == 0) return finish(graph, count);
    // Gathered and posted a batch at a time: where the events go, the ring or
    // a branch's staging, is decided once a batch, not once an edge.
    constexpr std::size_t batch = 64;
    TriggerEvent events[batch];
    std::size_t gathered = 0;
    const std::int64_t time = blockSampleTime(graph);
    _edges.setPrevious(triggers::forEachRisingEdge(t, count, _edges.previous(), [&](int n) {
        events[gathered++] = TriggerEvent{_id, v[n], time};
        if (gathered == batch) {
            graph.postTriggers(events, gathered);
            gathered = 0;
        }
    }));
    if (gathered != 0) graph.postTriggers(events, gathered);
    return finish(graph, count);
}

// ---- Control -------------------------------------------------------------------

std::shared_ptr<Control> Control::make(const Parameters& parameters) {
    auto sender = std::make_shared<Control>(Passkey{}, parameters);
    registerRootGenerator(sender);
    return sender;
}

Control::Control(Passkey, const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    double* out = _result.channel(0);
    std::copy(t, t + count, out);
    if (count == 0) return finish(graph, count);
    if (triggers::nextRisingEdge(t, 0, count, _edges.previous()) < count)
        graph.postTrigger(TriggerEvent{_id, _valueInput.floatValue(graph), blockSampleTime(graph)});
    _edges.setPrevious(t[count - 1]);
    _previousOutputValue = out[count - 1];
    return finish(graph, count);
}

}  // namespace brellin::SendTrigger
