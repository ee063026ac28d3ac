#pragma once
// A node that holds an ordered list of nodes (synthesizers and further
// groups) and renders them one after another.
//
// The list belongs to the render thread once the group is in the tree: only
// the engine's event application links and unlinks nodes. The control side
// reads its own record of the children instead (kept by the engine's node-tree
// mirror as adds and removals are accepted), never the render's list.
#include "BrellinSynth/Engine/Nodes/PreparedNode.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin {

class NodeTreeMirror;
class SynthesisEngine;

class Group : public Synthesizer {
public:
    explicit Group(std::optional<std::string> label = std::nullopt, bool persistent = false);
    ~Group() override;

    const std::optional<std::string>& label() const { return _label; }
    /// The engine's root and main groups: never freed, never removed.
    bool isPersistent() const { return _persistent; }

    // Control side, main thread: answered from the record of accepted changes.

    /// Nodes in this list as the render holds them (direct children only).
    int count() const { return _atomicCount.load(); }
    /// No accepted child.
    bool isEmpty() const;
    /// Whether a direct child (nested groups not searched) is `synth`.
    bool contains(const Synthesizer& synth) const;
    /// The accepted direct children that still exist, in list order.
    std::vector<std::shared_ptr<Synthesizer>> acceptedChildren() const;

    void evaluate(const SynthGraph& graph, int count) override;
    /// Ends every child gently (or frees it when it has no gate), then frees
    /// the group once the render has let go of its last child. A second call
    /// does nothing; a persistent group stays and may be released again.
    void release(SynthesisEngine& engine) override;
    /// Queues this group's removal with everything it holds.
    void free(SynthesisEngine& engine) override;

    // Render side: the list operations the engine's event application uses.
    //
    // Every node reachable from a tree root is chained to its synthesizer, so
    // the root's removals and positioned inserts, and detachOwnNode on any
    // group the tree reaches, find it without a search. A synthesizer the tree
    // holds more than once falls back to the depth-first search, whose first
    // match stays the documented answer; so does every group outside a tree,
    // and detachNode or an insert asked of a nested group.

    /// Makes this group the root of an engine's tree: what it holds, and
    /// everything below, is chained from then on. While no render runs.
    void becomeTreeRoot() noexcept;
    bool isTreeRoot() const { return _treeRoot; }

    void appendNode(std::shared_ptr<PreparedNode> node) noexcept;
    void prependNode(std::shared_ptr<PreparedNode> node) noexcept;
    /// Searches this list and nested groups depth-first. On success the node
    /// is moved out of `node`; otherwise `node` is left as it was.
    bool insertNode(std::shared_ptr<PreparedNode>& node, const Synthesizer* before) noexcept;
    bool insertNodeAfter(std::shared_ptr<PreparedNode>& node, const Synthesizer* after) noexcept;
    /// Unlinks the node of `synth` from this list or, failing that, from the
    /// first nested group holding it. Null when not found.
    std::shared_ptr<PreparedNode> detachNode(const Synthesizer* synth) noexcept;
    /// The same on this list only.
    std::shared_ptr<PreparedNode> detachOwnNode(const Synthesizer* synth) noexcept;
    /// Empties the list and returns its former head, whose chain holds every
    /// former node (links intact; no node is in the tree any more).
    std::shared_ptr<PreparedNode> takeAllNodes() noexcept;

    /// Calls visit(isGroup) for each node in list order, descending into each
    /// nested plain group right after its own node.
    template <typename Visit>
    void visitNodes(Visit&& visit) const {
        for (const PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) {
            visit(n->isGroup());
            if (const Group* nested = n->group()) nested->visitNodes(visit);
        }
    }

    const PreparedNode* headNode() const { return _head.get(); }
    const PreparedNode* tailNode() const { return _tail; }

private:
    friend class NodeTreeMirror;

    /// The tree this group's list belongs to: itself for a root, the root of
    /// a node holding it otherwise; null while no tree reaches it.
    const Group* treeRootOfList() const noexcept;
    /// The one node of `synth` in the tree of `root`, or null; `ambiguous`
    /// tells a synthesizer held more than once there.
    static PreparedNode* soleTreeNode(const Synthesizer* synth, const Group* root, bool& ambiguous) noexcept;
    static void enterTree(PreparedNode* node, const Group* root) noexcept;
    static void leaveTree(PreparedNode* node) noexcept;
    /// Takes a node just linked into this list: counted, and chained when a tree reaches it.
    void adopt(PreparedNode* node) noexcept;
    void linkBeside(std::shared_ptr<PreparedNode>& node, PreparedNode* at, bool after) noexcept;
    bool searchAndInsert(std::shared_ptr<PreparedNode>& node, const Synthesizer* target, bool after) noexcept;
    std::shared_ptr<PreparedNode> searchAndDetach(const Synthesizer* synth) noexcept;
    std::shared_ptr<PreparedNode> searchOwnList(const Synthesizer* synth) noexcept;
    std::shared_ptr<PreparedNode> unlink(PreparedNode* node) noexcept;

    std::shared_ptr<PreparedNode> _head;
    PreparedNode* _tail = nullptr;
    std::atomic<int> _atomicCount{0};
    std::atomic<bool> _releaseStarted{false};
    bool _treeRoot = false;
    const bool _persistent;
    const std::optional<std::string> _label;
    // Control side only (main thread), kept by the node-tree mirror: the
    // children of the mirror node (by its serial) that last changed them.
    std::list<std::weak_ptr<Synthesizer>> _acceptedChildren;
    std::uint64_t _recordKeeper = 0;
};

}  // namespace brellin
