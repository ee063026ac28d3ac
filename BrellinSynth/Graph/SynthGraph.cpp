/*
 * Sends control-bus writes, released references and trigger events either straight to the engine
 * or into a branch's staging. Each kind is decided by its own staging pointer, so a graph used in
 * a parallel branch needs all three set.
 */
#include "BrellinSynth/Graph/SynthGraph.h"

#include "BrellinSynth/Buses/ControlBusWrites.h"
#include "BrellinSynth/Graph/TriggerStaging.h"
#include "BrellinSynth/Queues/ReleaseStaging.h"
#include "BrellinSynth/Queues/RetainQueue.h"

namespace brellin {

void SynthGraph::writeControlBus(std::int64_t index, float value, bool add) const noexcept {
    if (controlWrites != nullptr) {
        // A parallel branch: the render thread applies this after the join.
        controlWrites->push(index, value, add ? ControlBusWrites::Mode::add : ControlBusWrites::Mode::replace);
        return;
    }
    float* buses = engine->controlBuses();
    // Adding accumulates on what the bus holds: 0.25 added to 0.5 leaves 0.75.
    buses[index] = add ? buses[index] + value : value;
}

bool SynthGraph::handOff(std::shared_ptr<void>& reference, ReleaseQueue queue) const noexcept {
    if (releaseStaging != nullptr) return releaseStaging->stage(std::move(reference));
    // The queue choice matters only on this path; staging receives the reference alone.
    RetainQueue& target =
        queue == ReleaseQueue::parameterSources ? engine->parameterSourceKillQueue() : engine->bufferSwapKillQueue();
    return target.enqueueRetained(std::move(reference));
}

void SynthGraph::postTriggers(const TriggerEvent* events, std::size_t count) const noexcept {
    if (triggerStaging != nullptr) {
        // A parallel branch: the render thread pushes these after the join.
        for (std::size_t i = 0; i < count; ++i) triggerStaging->stage(events[i]);
        return;
    }
    engine->pushTriggers(events, count);
}

}  // namespace brellin
