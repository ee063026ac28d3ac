#pragma once
// What the node tree asks of the engine that holds it. The engine owns the
// tree and links and unlinks its nodes; nodes in turn ask the engine to remove
// them, to free a group, for the queue group releases watch on and for the
// pool that runs parallel branches. They ask through this, which the engine
// implements, so the tree's code stays below the engine's.
#include "BrellinSynth/Binding/EngineIdentity.h"
#include "BrellinSynth/Graph/GraphEngine.h"

#include <memory>

namespace platform {
class ForkJoinPool;
class SerialQueue;
}  // namespace platform

namespace brellin {

class Group;
class SynthesisEngine;
class Synthesizer;

class NodeHost : public GraphEngine, public EngineIdentity {
public:
    /// Queues the removal of `synth` at the current time; false when refused.
    virtual bool remove(const std::shared_ptr<Synthesizer>& synth) = 0;
    /// Queues the unlinking of `group` with everything it holds; false when refused.
    virtual bool queueGroupFree(const std::shared_ptr<Group>& group) = 0;
    /// A utility queue on the engine's clock.
    virtual platform::SerialQueue& utilityQueue() = 0;
    /// Runs the branches of parallel groups. Render thread.
    virtual platform::ForkJoinPool& parallelPool() = 0;
    /// A weak reference to the engine, for work that may outlive it.
    virtual std::weak_ptr<NodeHost> weakNodeHost() = 0;

protected:
    using GraphEngine::GraphEngine;
    ~NodeHost() = default;
};

/// `engine` as its tree sees it.
NodeHost& nodeHost(SynthesisEngine& engine);
const NodeHost& nodeHost(const SynthesisEngine& engine);
/// The engine a graph renders in, as its tree sees it: the engine is the one
/// implementation of both faces.
inline NodeHost& nodeHost(GraphEngine& engine) { return static_cast<NodeHost&>(engine); }

}  // namespace brellin
