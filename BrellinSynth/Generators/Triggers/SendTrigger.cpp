/*
 * Copies a trigger input to the output and turns its rising edges into TriggerEvents. The make
 * functions build a sender and register it as a root; computeSamples then tests the pull against
 * the last sample kept in _edges and stores the new last sample for the next compute. Audio sends
 * an event for each edge, Control at most one per pull.
 */
#include "BrellinSynth/Generators/Triggers/SendTrigger.h"

#include "BrellinSynth/Graph/RootRegistration.h"
#include "BrellinSynth/Graph/TriggerEvent.h"
#include "BrellinSynth/Graph/TriggerRing.h"

#include <algorithm>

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
    // Passkey is private to the class, so make_shared can reach the public constructor but outside
    // callers cannot, which keeps construction tied to registration.
    auto sender = std::make_shared<Audio>(Passkey{}, parameters);
    registerRootGenerator(sender);
    return sender;
}

Audio::Audio(Passkey, const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    // Pulled on every compute, edge or not, whereas Control reads its value only when an edge is
    // found.
    const double* v = triggers::pulledOrSilence(_valueInput, graph, count);
    double* out = _result.channel(0);
    std::copy(t, t + count, out);
    if (count == 0) return finish(graph, count);
    // With segmentSampleTime 1064 and busOffset 64, every event of this compute carries time 1000.
    const std::int64_t time = blockSampleTime(graph);
    if (graph.triggerStaging == nullptr) {
        // On the render thread: each event straight onto the ring.
        GraphEngine& engine = *graph.engine;
        _edges.setPrevious(triggers::forEachRisingEdge(t, count, _edges.previous(), [&](int n) {
            pushTriggerOnRenderThread(engine, TriggerEvent{_id, v[n], time});
        }));
    } else {
        _edges.setPrevious(triggers::forEachRisingEdge(t, count, _edges.previous(), [&](int n) {
            graph.postTrigger(TriggerEvent{_id, v[n], time});
        }));
    }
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
    // Without this return, an empty pull would read t[-1] below.
    if (count == 0) return finish(graph, count);
    if (triggers::nextRisingEdge(t, 0, count, _edges.previous()) < count)
        graph.postTrigger(TriggerEvent{_id, _valueInput.floatValue(graph), blockSampleTime(graph)});
    // Stores the true last sample, not the edge found: after 0, 1, 0, 1 one event was sent and 1
    // is kept, so a next pull starting with 1 does not rise.
    _edges.setPrevious(t[count - 1]);
    _previousOutputValue = out[count - 1];
    return finish(graph, count);
}

}  // namespace brellin::SendTrigger
