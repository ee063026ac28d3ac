#pragma once
// One entry of a group's list: a synthesizer, group or parallel group, with
// its links. A node owns the rest of its chain forward; going away it lets go
// of that chain one node at a time, so a long list never recurses deeply.
#include <memory>
#include <utility>

namespace brellin {

class Group;
class Synthesizer;
class SynthesizerBase;
struct SynthesizerRenderGraph;

class PreparedNode {
public:
    /// Made on the control side; works out the kind of `synth` once, so the
    /// render never has to.
    explicit PreparedNode(std::shared_ptr<Synthesizer> synth);
    ~PreparedNode();
    PreparedNode(const PreparedNode&) = delete;
    PreparedNode& operator=(const PreparedNode&) = delete;

    const std::shared_ptr<Synthesizer>& synth() const { return _synth; }
    /// A group or a parallel group.
    bool isGroup() const { return _isGroup; }
    /// The synthesizer as a plain group (searched by the recursive list
    /// operations); null for anything else, parallel groups included.
    Group* group() const { return _group; }
    /// The synthesizer as a SynthesizerBase, or null.
    SynthesizerBase* base() const { return _base; }

    /// A SynthesizerBase's freshly built graph, on its way to the render,
    /// which installs it when it links the node in.
    std::shared_ptr<SynthesizerRenderGraph> renderGraph;

    std::shared_ptr<PreparedNode> next;
    PreparedNode* prev = nullptr;

    /// The group whose list holds this node; null while it is in none.
    Group* owner() const { return _owner; }
    /// Whether the node is reachable from an engine's tree root (and so found
    /// through its synthesizer without a search).
    bool isInTree() const { return _inTree; }

private:
    friend class Group;

    // Render side, kept by the group list operations.
    Group* _owner = nullptr;
    bool _inTree = false;
    // The other tree nodes of the same synthesizer.
    PreparedNode* _sameNext = nullptr;
    PreparedNode* _samePrev = nullptr;

    std::shared_ptr<Synthesizer> _synth;
    Group* _group = nullptr;
    SynthesizerBase* _base = nullptr;
    bool _isGroup = false;
};

/// Links `node` after `tail` in a list held by `head` (both updated); the one
/// tail append of group and parallel-group lists.
inline void linkAtTail(std::shared_ptr<PreparedNode>& head, PreparedNode*& tail,
                       std::shared_ptr<PreparedNode> node) noexcept {
    PreparedNode* raw = node.get();
    raw->next.reset();
    raw->prev = tail;
    if (tail != nullptr)
        tail->next = std::move(node);
    else
        head = std::move(node);
    tail = raw;
}

}  // namespace brellin
