#pragma once
// What a node and its generators see while they render one segment. It lives
// for one call and is copied freely; every pointer in it is non-owning (the
// render holds the engine, the tree and the scratch sets for the whole block).
//
// Inside a parallel branch, writes must not reach what other branches share:
// audio goes to the branch's own buses, control writes, released references
// and trigger events are staged for the render thread to apply after the
// join. The writing, releasing and posting members below make that choice, so
// no generator has to.
#include "BrellinSynth/Buses/ScratchBuses.h"
#include "BrellinSynth/Graph/GraphEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brellin {

class ParameterTable;
class ControlBusWrites;
class ReleaseStaging;
class TriggerStaging;
struct TriggerEvent;

/// Which of the engine's kill queues a released reference belongs in.
enum class ReleaseQueue : std::uint8_t { parameterSources, bufferSwaps };

struct SynthGraph {
    /// The engine being rendered, as generators see it.
    GraphEngine* engine = nullptr;
    /// Frame inside the current block where this segment starts: every bus
    /// read or write of the segment begins here.
    int busOffset = 0;
    /// Frames in the segment being rendered. Scalar reads of audio-rate
    /// generators pull this many samples, never a whole block, so a read inside
    /// a short segment neither runs state past it nor writes past the block.
    int segmentLength = 0;
    /// The engine sample time of the segment's first frame: the block's start
    /// time plus busOffset. What a generator needs to act on one exact sample
    /// the control side named in advance (0 outside a render).
    std::int64_t segmentSampleTime = 0;
    /// Live parameters visible to the pull; none outside a synthesizer's own table.
    ParameterTable* parameterTable = nullptr;
    /// Inside a parallel branch: the branch's private audio buses, which bus
    /// writers write into instead of the engine's.
    ScratchBuses* scratchBuses = nullptr;
    /// Inside a parallel branch: control-bus writes staged for the render
    /// thread to apply after the join (branches must not race on shared buses).
    ControlBusWrites* controlWrites = nullptr;
    /// Inside a parallel branch: where the branch puts references it lets go
    /// of. The engine's kill queues take one producer, the render thread, so a
    /// branch stages them and the render thread hands them on after the join.
    ReleaseStaging* releaseStaging = nullptr;
    /// Inside a parallel branch: the trigger events the branch sends, which
    /// the render thread pushes onto the engine's trigger ring after the join.
    TriggerStaging* triggerStaging = nullptr;

    SynthGraph() = default;
    SynthGraph(GraphEngine* e, int offset, int length, std::int64_t sampleTime = 0)
        : engine(e), busOffset(offset), segmentLength(length), segmentSampleTime(sampleTime) {}

    /// How many audio buses a writer may address this segment: the engine's,
    /// and inside a branch no more than the branch holds.
    std::int64_t writableAudioBusCount() const {
        const std::int64_t engineBuses = engine->numAudioBuses();
        if (scratchBuses == nullptr) [[likely]]
            return engineBuses;
        return engineBuses < scratchBuses->numBuses() ? engineBuses : scratchBuses->numBuses();
    }
    /// Audio bus `index` (below writableAudioBusCount()) at this segment's
    /// first frame, to write `segmentLength` samples into: the branch's own
    /// bus inside a parallel branch, else the engine's. Marked as written.
    float* audioBusForWriting(std::int64_t index) const {
        if (scratchBuses == nullptr) [[likely]]
            return engine->audioBus(index) + busOffset;
        const int bus = static_cast<int>(index);
        scratchBuses->markDirty(bus);
        return scratchBuses->bus(bus).data() + busOffset;
    }
    /// Writes control bus `index` (in range) now, or stages the write inside a branch.
    void writeControlBus(std::int64_t index, float value, bool add) const noexcept;
    /// Hands a reference the render lets go of to `queue`, or to the branch's
    /// staging inside a parallel branch. False when refused: `reference` then
    /// still holds it, and must not be dropped on the render thread.
    bool handOff(std::shared_ptr<void>& reference, ReleaseQueue queue) const noexcept;
    /// Sends `event` to the engine's trigger listener: queued on the engine's
    /// ring and the listener woken, or staged inside a parallel branch. A
    /// full ring or staging drops the event for good and counts the drop.
    void postTrigger(const TriggerEvent& event) const noexcept { postTriggers(&event, 1); }
    /// The same for `count` events in order, the choice made once.
    void postTriggers(const TriggerEvent* events, std::size_t count) const noexcept;
};

}  // namespace brellin
