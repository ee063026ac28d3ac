#pragma once
// The control side's copy of the node tree, changed at the moment a change is
// accepted for scheduling (not when the render applies it), and published as
// a snapshot that notifies its subscribers once per real change. It also
// keeps each group's record of accepted children, which the control side
// reads instead of the render's lists. Main thread only.
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeSnapshot.h"
#include "Platform/Observation.h"

#include <functional>
#include <memory>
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
        const void* id = nullptr;
        NodeTreeSnapshot::Node::Kind kind = NodeTreeSnapshot::Node::Kind::group;
        std::string className;
        std::string displayName;
        std::weak_ptr<Synthesizer> object;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    NodeTreeMirror(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup);
    ~NodeTreeMirror();
    NodeTreeMirror(const NodeTreeMirror&) = delete;
    NodeTreeMirror& operator=(const NodeTreeMirror&) = delete;

    /// Back to the root holding the main group, and nothing else; published.
    void reset(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup);

    NodeTreeSnapshot snapshot() const { return _snapshot.get(); }
    [[nodiscard]] platform::Subscription subscribe(std::function<void(const NodeTreeSnapshot&)> callback) {
        return _snapshot.subscribe(std::move(callback));
    }

    /// A node for `synth` (for a parallel group, with its children), registered
    /// but not yet placed.
    std::unique_ptr<Node> makeNode(const std::shared_ptr<Synthesizer>& synth);
    /// Places `node` where the render will put it: an unresolvable position
    /// falls back to the head of the main group.
    void insertNode(std::unique_ptr<Node> node, const NodePosition& position);
    /// Drops the node of `synth` and everything below it, and publishes.
    /// Unknown objects are ignored.
    void removeNode(const Synthesizer* synth);
    /// Publishes the current tree (a structurally equal one notifies nobody).
    void publish();

    /// Whether the mirror shows `synth` anywhere.
    bool contains(const Synthesizer* synth) const { return _nodes.count(synth) != 0; }

private:
    static std::unique_ptr<Node> makeFixedNode(const std::shared_ptr<Group>& group, const char* name);
    static NodeTreeSnapshot::Node snapshotOf(const Node& node);
    void insertChild(Node& parent, std::size_t index, std::unique_ptr<Node> node);
    void registerTree(Node& node);
    void unregisterTree(const Node& node);
    static void syncGroupRecord(Node& parent);

    std::unique_ptr<Node> _root;
    std::unordered_map<const void*, Node*> _nodes;
    platform::ObservableProperty<NodeTreeSnapshot> _snapshot;
};

/// The name of an object's dynamic class without its namespaces ("Group",
/// "ParallelGroup", "MySynth").
std::string classNameOf(const Synthesizer& synth);

}  // namespace brellin
