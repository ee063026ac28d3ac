#pragma once
// Source changes on their way from the control side to a live parameter's
// render: a four-slot single-producer single-consumer ring. When several
// changes arrive between two segments only the newest is followed; the boxes
// it supersedes are collected here for the render to hand to the kill queue.
#include "BrellinSynth/Engine/Parameters/GeneratorBox.h"
#include "BrellinSynth/Queues/SPSCQueue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace brellin {

struct SourcePacket {
    /// None: the node follows its own value again.
    std::shared_ptr<GeneratorBox> box;
    std::uint16_t crossfadeBlocks = 0;
};

class ParameterSourceQueue {
public:
    static constexpr int capacity = 4;
    /// At most this many packets are superseded by one drain.
    static constexpr int maxDropped = capacity - 1;

    ParameterSourceQueue();
    ParameterSourceQueue(const ParameterSourceQueue&) = delete;
    ParameterSourceQueue& operator=(const ParameterSourceQueue&) = delete;

    /// Control side. Moves `packet` in; on a full ring returns false and
    /// `packet` keeps its box.
    bool push(SourcePacket&& packet) { return _queue.enqueue(std::move(packet)); }

    /// Render side. Takes what has arrived (at most one ring's worth, so a
    /// producer pushing meanwhile cannot keep it going) and returns the newest
    /// packet, or none when nothing arrived. The boxes of the packets it
    /// supersedes wait in dropped(0 ..< droppedCount()) for the caller to move
    /// out. Allocates and frees nothing.
    std::optional<SourcePacket> drain();

    /// Boxes superseded by the last drain.
    int droppedCount() const { return _droppedCount; }
    std::shared_ptr<GeneratorBox>& dropped(int index) { return _droppedBuffer[static_cast<std::size_t>(index)]; }

    /// Packets pushed and taken so far; for tests and meters.
    std::int64_t writeIndex() const { return _queue.writeIndex(); }
    std::int64_t readIndex() const { return _queue.readIndex(); }

private:
    SPSCQueue<SourcePacket> _queue;
    std::array<std::shared_ptr<GeneratorBox>, maxDropped> _droppedBuffer;
    int _droppedCount = 0;
};

}  // namespace brellin
