#pragma once
// The render thread's push of one trigger event onto the engine's ring, inline
// for a sender that pushes once per edge: the event is queued and the
// listener woken, or, when the ring is full, dropped for good and counted.
// Only on the render thread itself: inside a parallel branch events go through
// SynthGraph::postTrigger, which stages them for the join.
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Graph/TriggerEvent.h"
#include "BrellinSynth/Queues/SPSCQueue.h"

namespace brellin {

inline void pushTriggerOnRenderThread(GraphEngine& engine, const TriggerEvent& event) noexcept {
    if (engine.triggerQueue().enqueue(event)) [[likely]]
        engine.signalTrigger();
    else
        engine.countDroppedTriggers(1);
}

}  // namespace brellin
