#pragma once
// A node that renders its children at the same time, each into a private set
// of audio buses, and then sums those sets into the buses it was given. The
// render thread works on the first child itself; the engine's fork-join pool
// runs the others. Control-bus writes of each child are staged and applied by
// the render thread after the join, in child order, so children never race on
// a shared bus. References a child lets go of are staged the same way and
// handed to the engine's kill queue by the render thread after the join; what
// the queue has no room for stays staged for the next segment. Trigger events
// a child sends are staged too and pushed onto the engine's trigger ring after
// the join, in child order, with one wake of the listener.
//
// All children are given before the group reaches the engine: `add` is not
// synchronised with the render, and only `build` publishes what it renders.
#include "BrellinSynth/Buses/ControlBusWrites.h"
#include "BrellinSynth/Engine/Nodes/PreparedNode.h"
#include "BrellinSynth/Graph/TriggerStaging.h"
#include "BrellinSynth/Queues/ReleaseStaging.h"
#include "BrellinSynth/Buses/ScratchBuses.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin {

class GraphEngine;
class SynthesisEngine;

class ParallelGroup : public Synthesizer {
public:
    /// Control-bus writes one child may stage per segment; more are counted and lost.
    static constexpr std::size_t controlWriteCapacity = 256;
    /// References one child may have waiting for the kill queue; a child that
    /// finds its list full keeps the reference itself and offers it again later.
    static constexpr std::size_t releaseStagingCapacity = 64;
    /// Trigger events one child may send per segment: as many as the engine's
    /// trigger ring holds. More are dropped and counted as the ring drops them.
    static constexpr std::size_t triggerStagingCapacity = 1024;

    /// Takes the bus count and block size of `engine`.
    explicit ParallelGroup(const SynthesisEngine& engine, std::optional<std::string> label = std::nullopt);
    ~ParallelGroup() override;

    const std::optional<std::string>& label() const { return _label; }
    int count() const { return _count; }
    bool isEmpty() const { return _head == nullptr; }
    /// The children in the order added.
    std::vector<std::shared_ptr<Synthesizer>> children() const;

    /// The first child's node (the chain holds them all). Control side, or a
    /// worker holding the group after the render let go of it.
    const PreparedNode* headNode() const { return _head.get(); }

    /// Builds `child` (a SynthesizerBase is rebuilt, and its graph installed
    /// at once: the group is not rendering yet) and appends it. Control side, before the group is added.
    void add(std::shared_ptr<Synthesizer> child);
    /// Publishes the children to the render and sizes one scratch set, one
    /// control-write list, one release staging and one trigger staging per
    /// child. The engine calls it when the group is added.
    void build() override;
    void evaluate(const SynthGraph& graph, int count) override;

    /// Control-bus writes lost because a child's list was full, ever.
    std::uint64_t droppedControlWrites() const;
    /// References staged by the children and not yet taken by the kill queue.
    /// Render side, or the control side while the group is not rendering.
    std::size_t stagedReleaseCount() const;

private:
    void handOnReleases(GraphEngine& engine) noexcept;

    std::shared_ptr<PreparedNode> _head;
    PreparedNode* _tail = nullptr;
    int _count = 0;
    std::vector<std::shared_ptr<Synthesizer>> _childrenSnapshot;
    std::vector<std::unique_ptr<ScratchBuses>> _scratchSlots;
    std::vector<std::unique_ptr<ControlBusWrites>> _controlWrites;
    std::vector<std::unique_ptr<ReleaseStaging>> _releaseStaging;
    std::vector<std::unique_ptr<TriggerStaging>> _triggerStaging;
    int _numAudioBuses;
    int _blockSize;
    std::optional<std::string> _label;
};

}  // namespace brellin
