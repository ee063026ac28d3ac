#pragma once
// What a node and its generators see while they render one segment. It lives
// for one call and is copied freely; every pointer in it is non-owning (the
// render holds the engine, the tree and the scratch sets for the whole block).
#include <cstdint>

namespace brellin {

class SynthesisEngine;
class ParameterTable;
class ScratchBuses;
class ControlBusWrites;
class ReleaseStaging;

struct SynthGraph {
    /// The engine being rendered.
    SynthesisEngine* engine = nullptr;
    /// Frame inside the current block where this segment starts: every bus
    /// read or write of the segment begins here.
    int busOffset = 0;
    /// Frames in the segment being rendered. Scalar reads of audio-rate
    /// generators pull this many samples, never a whole block, so a read inside
    /// a short segment neither runs state past it nor writes past the block.
    int segmentLength = 0;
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

    SynthGraph() = default;
    SynthGraph(SynthesisEngine* e, int offset, int length) : engine(e), busOffset(offset), segmentLength(length) {}
};

}  // namespace brellin
