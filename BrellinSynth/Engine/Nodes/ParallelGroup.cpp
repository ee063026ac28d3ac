#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"

#include "BrellinSynth/Engine/Nodes/NodeHost.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "Platform/ForkJoinPool.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brellin {

ParallelGroup::ParallelGroup(const SynthesisEngine& engine, std::optional<std::string> label)
    : _numAudioBuses(nodeHost(engine).numAudioBuses()), _blockSize(nodeHost(engine).blockSize()), _label(std::move(label)) {}

ParallelGroup::~ParallelGroup() = default;

std::vector<std::shared_ptr<Synthesizer>> ParallelGroup::children() const {
    std::vector<std::shared_ptr<Synthesizer>> list;
    for (const PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) list.push_back(n->synth());
    return list;
}

void ParallelGroup::add(std::shared_ptr<Synthesizer> child) {
    if (auto* base = dynamic_cast<SynthesizerBase*>(child.get())) {
        base->rebuildGraph();
        std::shared_ptr<SynthesizerRenderGraph> graph = base->makeRenderGraph();
        base->installRenderGraph(graph);
    } else {
        child->build();
    }
    linkAtTail(_head, _tail, std::make_shared<PreparedNode>(std::move(child)));
    ++_count;
}

void ParallelGroup::build() {
    _childrenSnapshot.clear();
    for (const PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) _childrenSnapshot.push_back(n->synth());
    const std::size_t children = _childrenSnapshot.size();
    while (_scratchSlots.size() < children)
        _scratchSlots.push_back(std::make_unique<ScratchBuses>(_numAudioBuses, _blockSize));
    _scratchSlots.resize(children);
    while (_controlWrites.size() < children)
        _controlWrites.push_back(std::make_unique<ControlBusWrites>(controlWriteCapacity));
    _controlWrites.resize(children);
    while (_releaseStaging.size() < children)
        _releaseStaging.push_back(std::make_unique<ReleaseStaging>(releaseStagingCapacity));
    _releaseStaging.resize(children);
    while (_triggerStaging.size() < children)
        _triggerStaging.push_back(std::make_unique<TriggerStaging>(triggerStagingCapacity));
    _triggerStaging.resize(children);
}

std::uint64_t ParallelGroup::droppedControlWrites() const {
    std::uint64_t dropped = 0;
    for (const auto& writes : _controlWrites) dropped += writes->overflowCount();
    return dropped;
}

std::size_t ParallelGroup::stagedReleaseCount() const {
    std::size_t staged = 0;
    for (const auto& staging : _releaseStaging) staged += staging->size();
    return staged;
}

void ParallelGroup::handOnReleases(GraphEngine& engine) noexcept {
    // Child order, and within a child release order, as a serial render would
    // have pushed them. Whatever the queue refuses stays staged: dropping it
    // here could free it on the render thread.
    RetainQueue& queue = engine.parameterSourceKillQueue();
    for (const auto& staging : _releaseStaging) {
        if (staging->handTo(queue)) continue;
        engine.noteKillQueueOverflow();
        return;
    }
}

void ParallelGroup::evaluate(const SynthGraph& graph, int count) {
    const std::size_t children = _childrenSnapshot.size();
    if (children == 0 || count <= 0) return;

    // Inside a branch of an outer parallel group: the children already write
    // that branch's private buses and staged writes, which sum the same way;
    // they run one after another on the branch's thread.
    if (graph.scratchBuses != nullptr) {
        for (const auto& child : _childrenSnapshot) child->evaluate(graph, count);
        return;
    }

    // References a full kill queue refused last segment go first, and leave
    // their children as much room as the queue allows.
    NodeHost& engine = nodeHost(*graph.engine);
    handOnReleases(engine);

    auto runChild = [&](std::size_t i) {
        SynthGraph branch = graph;
        branch.scratchBuses = _scratchSlots[i].get();
        branch.controlWrites = _controlWrites[i].get();
        branch.releaseStaging = _releaseStaging[i].get();
        branch.triggerStaging = _triggerStaging[i].get();
        _childrenSnapshot[i]->evaluate(branch, count);
    };
    if (children == 1)
        runChild(0);
    else
        engine.parallelPool().run(children, runChild);

    // Summing happens on this thread only, after every child has finished.
    const std::size_t offset = static_cast<std::size_t>(graph.busOffset);
    const std::size_t length = static_cast<std::size_t>(count);
    const int summed = std::min(_numAudioBuses, engine.numAudioBuses());
    std::size_t triggersQueued = 0;
    for (std::size_t i = 0; i < children; ++i) {
        ScratchBuses& slot = *_scratchSlots[i];
        // Only what the child wrote: a branch that touches two buses costs two
        // sums, however many buses the engine has.
        for (const int b : slot.dirtyBuses()) {
            if (b >= summed) continue;
            float* source = slot.bus(b).data() + offset;
            float* target = engine.audioBus(b) + offset;
            for (std::size_t k = 0; k < length; ++k) target[k] += source[k];
            // Zero what was summed now, so a bus this child skips next segment
            // and writes again later starts from silence, not stale samples.
            std::memset(source, 0, length * sizeof(float));
        }
        slot.clearDirty();
        _controlWrites[i]->applyTo(engine.controlBuses(), engine.numControlBuses());
        // The ring's one producer is this thread; the children's events go in
        // child order, each child's in the order it sent them.
        triggersQueued += _triggerStaging[i]->handTo(engine);
    }
    if (triggersQueued > 0) engine.signalTrigger();
    handOnReleases(engine);
}

}  // namespace brellin
