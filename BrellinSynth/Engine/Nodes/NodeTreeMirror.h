#pragma once
// The control side's copy of the node tree, changed at the moment a change is
// accepted for scheduling (not when the render applies it), and published as
// a snapshot that notifies its subscribers once per real change. It also
// keeps each group's record of accepted children, which the control side
// reads instead of the render's lists. Main thread only; snapshot() may be
// read from any thread.
//
// Every change costs the same however large the tree: a node knows its place
// among its siblings and in its group's record, and the published snapshot is
// built only when someone asks for it (snapshot()) or has to be told
// (a subscriber), never once per change for nobody.
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeSnapshot.h"
#include "Platform/Observation.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace brellin {

class Group;
class Synthesizer;

class NodeTreeMirror {
public:
    /// One node of the mirror, owned by its parent (the root by the mirror).
    struct Node {
        using Children = std::list<std::unique_ptr<Node>>;

        const void* id = nullptr;
        NodeTreeSnapshot::Node::Kind kind = NodeTreeSnapshot::Node::Kind::group;
        std::string className;
        std::string displayName;
        std::weak_ptr<Synthesizer> object;
        Node* parent = nullptr;
        Children children;
        /// This node among its parent's children; meaningful while `parent` is set.
        Children::iterator place;
        /// This node's entry in the record of its parent's group; meaningful
        /// while that record is the one this node's parent keeps.
        std::list<std::weak_ptr<Synthesizer>>::iterator recordEntry;
        /// Never reused: tells which node last wrote a group's record.
        std::uint64_t serial = 0;
        /// Placed but not yet published: the published snapshot leaves it out.
        bool unpublished = false;
    };

    NodeTreeMirror(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup);
    ~NodeTreeMirror();
    NodeTreeMirror(const NodeTreeMirror&) = delete;
    NodeTreeMirror& operator=(const NodeTreeMirror&) = delete;

    /// Back to the root holding the main group, and nothing else; published.
    void reset(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup);

    /// The tree as last published.
    NodeTreeSnapshot snapshot() const;
    /// Told, on the publishing thread, once per published change.
    [[nodiscard]] platform::Subscription subscribe(std::function<void(const NodeTreeSnapshot&)> callback) {
        return _changed.subscribe(std::move(callback));
    }

    /// A node for `synth` (for a parallel group, with its children), registered
    /// but not yet placed.
    std::unique_ptr<Node> makeNode(const std::shared_ptr<Synthesizer>& synth);
    /// Places `node` where the render will put it: an unresolvable position
    /// falls back to the head of the main group. Shown from the next publish on.
    void insertNode(std::unique_ptr<Node> node, const NodePosition& position);
    /// Drops the node of `synth` and everything below it, and publishes.
    /// Unknown objects are ignored.
    void removeNode(const Synthesizer* synth);
    /// Publishes the current tree (a structurally equal one notifies nobody).
    void publish();

    /// Whether the mirror shows `synth` anywhere.
    bool contains(const Synthesizer* synth) const;

private:
    std::unique_ptr<Node> makeFixedNode(const std::shared_ptr<Group>& group, const char* name);
    std::unique_ptr<Node> makeNodeLocked(const std::shared_ptr<Synthesizer>& synth);
    static NodeTreeSnapshot::Node snapshotOf(const Node& node);
    void insertChild(Node& parent, Node::Children::iterator before, std::unique_ptr<Node> node);
    void unregisterTree(const Node& node);
    /// The group a node shows, kept alive in `keep`; null for anything else.
    static Group* groupOf(const Node& node, std::shared_ptr<Synthesizer>& keep);
    /// Keeps the parent's group record in step after `child` joined or left it.
    static void recordJoined(Node& parent, Node& child);
    static void recordLeft(Node& parent, Node& child);
    static void rebuildRecord(Node& parent, Group& group);
    /// The published value, built from the tree if nobody has asked since it changed.
    std::shared_ptr<const NodeTreeSnapshot> publishedLocked() const;
    /// Before a change a subscriber must compare against: keeps what was published.
    void keepPublishedForSubscribersLocked();
    /// Publishes; returns the value to tell subscribers, or null.
    std::shared_ptr<const NodeTreeSnapshot> publishLocked();

    mutable std::mutex _lock;
    std::unique_ptr<Node> _root;
    std::unordered_map<const void*, Node*> _nodes;
    // Placed since the last publish.
    std::vector<Node*> _unpublished;
    // The tree differs from what was last published.
    bool _changedSincePublish = false;
    mutable std::shared_ptr<const NodeTreeSnapshot> _published;
    platform::Observable<NodeTreeSnapshot> _changed;
};

/// The name of an object's dynamic class without its namespaces ("Group",
/// "ParallelGroup", "MySynth").
std::string classNameOf(const Synthesizer& synth);

}  // namespace brellin
