#pragma once
// Every node of the engine's tree (a synthesizer, a group, a parallel group)
// is a Synthesizer: something the render asks, segment by segment, to write
// its output into the engine's buses.
#include "BrellinSynth/Graph/SynthGraph.h"

#include <atomic>
#include <exception>
#include <memory>

namespace brellin {

class Group;
class PreparedNode;
class SynthesisEngine;

/// A node has no gate to close: the caller must free it instead.
class SynthesizerError : public std::exception {
public:
    enum class Kind { noGate };
    explicit SynthesizerError(Kind kind = Kind::noGate) : _kind(kind) {}
    Kind kind() const { return _kind; }
    const char* what() const noexcept override { return "SynthesizerError.noGate"; }
    friend bool operator==(const SynthesizerError& a, const SynthesizerError& b) { return a._kind == b._kind; }

private:
    Kind _kind;
};

class Synthesizer : public std::enable_shared_from_this<Synthesizer> {
public:
    virtual ~Synthesizer() = default;

    /// (Re)defines the node's graph. Main thread, before the node reaches the engine.
    virtual void build() {}
    /// Renders one segment of `count` frames. Render thread (or a parallel
    /// branch's worker); never allocates, locks, logs or throws.
    virtual void evaluate(const SynthGraph& graph, int count) {
        (void)graph;
        (void)count;
    }
    /// Asks the node to end gently, as a gate would. The default has no gate.
    virtual void release(SynthesisEngine& engine) {
        (void)engine;
        throw SynthesizerError(SynthesizerError::Kind::noGate);
    }
    /// Ends the node at once: by default its removal at the engine's current time.
    virtual void free(SynthesisEngine& engine);

private:
    friend class Group;

    // The nodes that hold this synthesizer in an engine's tree (reachable from
    // its root), chained through the nodes themselves: removals and positioned
    // inserts find a node here instead of searching the tree. Kept by the
    // group list operations, so written only where the lists are (the render
    // thread, or the control thread while no render runs). A synthesizer lives
    // in one engine's tree at a time: a SynthesizerBase's binding sees to it,
    // for any other kind it is the caller's part, as it already is for a group,
    // whose own list the render writes. A copy of a synthesizer is in no tree.
    struct TreeNodes {
        // The root of the tree holding them: read by any render to tell its
        // own tree from another engine's before it looks further.
        std::atomic<const Group*> root{nullptr};
        PreparedNode* first = nullptr;
        int count = 0;
        TreeNodes() = default;
        TreeNodes(const TreeNodes&) noexcept {}
        TreeNodes& operator=(const TreeNodes&) noexcept { return *this; }
    };
    TreeNodes _treeNodes;
};

}  // namespace brellin
