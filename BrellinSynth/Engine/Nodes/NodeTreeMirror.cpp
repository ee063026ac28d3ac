/*
 * Maintains a tree of nodes, each owned by its parent, plus a map from object address to node so
 * that a target is found without walking the tree. A placement takes three steps: makeNode
 * registers, insertNode links, publish reveals; removeNode and reset publish by themselves and so
 * reveal pending placements too. Linking and unlinking also update the child list stored in the
 * affected Group, by a single entry when this parent node wrote it last and by a full rebuild
 * otherwise. Publishing compares the snapshots before and after under the lock, and subscribers
 * are called once it is released.
 */
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"

#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <typeinfo>

namespace brellin {
namespace {

using Kind = NodeTreeSnapshot::Node::Kind;

// With base "Group" and label "pads" the result is Group ("pads"); without a label it is the bare
// base.
std::string labelled(const char* base, const std::optional<std::string>& label) {
    std::string name = base;
    if (label) name += " (\"" + *label + "\")";
    return name;
}

// fetch_add returns the old value, so the first serial is 1. Zero stays free for a Group whose
// record no node has written yet, which makes its first change rebuild the record.
std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

std::string classNameOf(const Synthesizer& synth) {
    const char* mangled = typeid(synth).name();
    int status = 0;
    // Given no buffer, __cxa_demangle allocates one with malloc, hence the free below once the
    // text is copied. On failure the mangled name is used instead.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string full = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    // Cut at the last "::" outside template arguments.
    int depth = 0;
    std::size_t cut = 0;
    // For "a::Foo<b::Bar>" the "::" at index 1 sets cut to 3; the one inside the brackets is
    // passed over at depth 1, leaving "Foo<b::Bar>".
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') cut = i + 2;
    }
    return full.substr(cut);
}

NodeTreeMirror::NodeTreeMirror(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup) {
    reset(rootGroup, mainGroup);
}

NodeTreeMirror::~NodeTreeMirror() = default;

std::unique_ptr<NodeTreeMirror::Node> NodeTreeMirror::makeFixedNode(const std::shared_ptr<Group>& group,
                                                                    const char* name) {
    auto node = std::make_unique<Node>();
    // Cast to Synthesizer first: map keys are addresses of that base, and a Group pointer turned
    // straight into void* need not compare equal.
    node->id = static_cast<const Synthesizer*>(group.get());
    node->kind = Kind::group;
    node->displayName = name;
    node->object = group;
    node->serial = nextSerial();
    return node;
}

void NodeTreeMirror::reset(const std::shared_ptr<Group>& rootGroup, const std::shared_ptr<Group>& mainGroup) {
    std::shared_ptr<const NodeTreeSnapshot> tell;
    std::unique_ptr<Node> former;
    {
        std::lock_guard hold(_lock);
        if (_root != nullptr) keepPublishedForSubscribersLocked();
        // The map and the pending list hold raw pointers into the old tree, so both are emptied
        // before it is replaced.
        _nodes.clear();
        _unpublished.clear();
        former = std::move(_root);
        _root = makeFixedNode(rootGroup, "rootGroup");
        auto main = makeFixedNode(mainGroup, "mainGroup");
        _nodes[_root->id] = _root.get();
        _nodes[main->id] = main.get();
        Node& mainNode = *main;
        mainNode.parent = _root.get();
        mainNode.place = _root->children.insert(_root->children.end(), std::move(main));
        rebuildRecord(*_root, *rootGroup);
        rebuildRecord(mainNode, *mainGroup);
        _changedSincePublish = true;
        tell = publishLocked();
    }
    // Notified outside the lock, because a callback that calls snapshot() takes the same
    // non-recursive mutex.
    if (tell != nullptr) _changed.notify(*tell);
}

std::unique_ptr<NodeTreeMirror::Node> NodeTreeMirror::makeNode(const std::shared_ptr<Synthesizer>& synth) {
    std::lock_guard hold(_lock);
    return makeNodeLocked(synth);
}

// Expects _lock to be held; it recurses for nested parallel groups, which is why it doesn't lock
// itself. A plain group's node starts without children, whatever the group already holds.
std::unique_ptr<NodeTreeMirror::Node> NodeTreeMirror::makeNodeLocked(const std::shared_ptr<Synthesizer>& synth) {
    auto node = std::make_unique<Node>();
    node->id = synth.get();
    node->object = synth;
    node->serial = nextSerial();
    if (auto* group = dynamic_cast<Group*>(synth.get())) {
        node->kind = Kind::group;
        node->displayName = labelled("Group", group->label());
    } else if (auto* parallel = dynamic_cast<ParallelGroup*>(synth.get())) {
        node->kind = Kind::parallelGroup;
        node->displayName = labelled("ParallelGroup", parallel->label());
        for (const auto& child : parallel->children()) {
            auto childNode = makeNodeLocked(child);
            Node& placed = *childNode;
            placed.parent = node.get();
            // Linked directly, without the unpublished mark: the snapshot skips an unpublished
            // parent with its whole subtree, so these children appear together with it.
            placed.place = node->children.insert(node->children.end(), std::move(childNode));
        }
    } else {
        node->kind = Kind::synth;
        node->className = classNameOf(*synth);
        node->displayName = node->className;
    }
    // A second node for the same object takes over the map entry; lookups then reach the newest
    // one.
    _nodes[node->id] = node.get();
    return node;
}

void NodeTreeMirror::unregisterTree(const Node& node) {
    // The entry is erased only if it still points at this node, since a later node for the same
    // object may have replaced it.
    if (auto found = _nodes.find(node.id); found != _nodes.end() && found->second == &node) _nodes.erase(found);
    for (const auto& child : node.children) unregisterTree(*child);
}

// The place must be set before recordJoined, which looks at the next sibling to find the position
// in the record.
void NodeTreeMirror::insertChild(Node& parent, Node::Children::iterator before, std::unique_ptr<Node> node) {
    Node& placed = *node;
    placed.parent = &parent;
    placed.place = parent.children.insert(before, std::move(node));
    placed.unpublished = true;
    _unpublished.push_back(&placed);
    _changedSincePublish = true;
    recordJoined(parent, placed);
}

void NodeTreeMirror::insertNode(std::unique_ptr<Node> node, const NodePosition& position) {
    std::lock_guard hold(_lock);
    switch (position.kind()) {
        case NodePosition::Kind::head:
        case NodePosition::Kind::tail: {
            const void* key = static_cast<const Synthesizer*>(position.group());
            if (auto found = _nodes.find(key); found != _nodes.end()) {
                Node& parent = *found->second;
                const bool head = position.kind() == NodePosition::Kind::head;
                insertChild(parent, head ? parent.children.begin() : parent.children.end(), std::move(node));
                return;
            }
            break;
        }
        case NodePosition::Kind::before:
        case NodePosition::Kind::after: {
            auto found = _nodes.find(position.target());
            // The root and a node not yet placed have no parent, hence no siblings to go beside,
            // and take the fallback.
            if (found == _nodes.end() || found->second->parent == nullptr) break;
            Node& target = *found->second;
            auto at = target.place;
            // List insertion goes before an iterator. With siblings A, B and "after A", the
            // iterator moves to B and the result is A, new, B; after the last sibling it becomes
            // end().
            if (position.kind() == NodePosition::Kind::after) ++at;
            insertChild(*target.parent, at, std::move(node));
            return;
        }
    }
    Node& fallback = _root->children.empty() ? *_root : *_root->children.front();
    insertChild(fallback, fallback.children.begin(), std::move(node));
}

void NodeTreeMirror::removeNode(const Synthesizer* synth) {
    std::shared_ptr<const NodeTreeSnapshot> tell;
    std::unique_ptr<Node> owned;  // dies after the publication, which still reads the nodes it lists
    {
        std::lock_guard hold(_lock);
        auto found = _nodes.find(synth);
        if (found == _nodes.end()) return;
        // Must precede the unlinking: a removed node can't be put back into a picture built later,
        // so the comparison would miss the removal.
        keepPublishedForSubscribersLocked();
        Node* node = found->second;
        if (Node* parent = node->parent) {
            owned = std::move(*node->place);
            parent->children.erase(node->place);
            node->parent = nullptr;
            // Called after the erase, so that a rebuild from the parent's children no longer finds
            // this node.
            recordLeft(*parent, *node);
        }
        unregisterTree(*node);
        _changedSincePublish = true;
        tell = publishLocked();
    }
    if (tell != nullptr) _changed.notify(*tell);
}

// Tests registration, so it is true from makeNode on, before the node is placed or published.
bool NodeTreeMirror::contains(const Synthesizer* synth) const {
    std::lock_guard hold(_lock);
    return _nodes.count(synth) != 0;
}

// An expired object locks to null and the cast passes that on, so callers skip the record of a
// group that no longer exists.
Group* NodeTreeMirror::groupOf(const Node& node, std::shared_ptr<Synthesizer>& keep) {
    keep = node.object.lock();
    return dynamic_cast<Group*>(keep.get());
}

void NodeTreeMirror::recordJoined(Node& parent, Node& child) {
    std::shared_ptr<Synthesizer> alive;
    Group* group = groupOf(parent, alive);
    if (group == nullptr) return;
    // Another node wrote the record last, so the siblings' entries may be dangling iterators. The
    // rebuild includes the new child, which is already linked.
    if (group->_recordKeeper != parent.serial) return rebuildRecord(parent, *group);
    auto next = std::next(child.place);
    // Joining between A and B, the child goes before B's entry; with no next sibling it goes at
    // the end.
    auto before = next == parent.children.end() ? group->_acceptedChildren.end() : (*next)->recordEntry;
    child.recordEntry = group->_acceptedChildren.insert(before, child.object);
}

void NodeTreeMirror::recordLeft(Node& parent, Node& child) {
    std::shared_ptr<Synthesizer> alive;
    Group* group = groupOf(parent, alive);
    if (group == nullptr) return;
    if (group->_recordKeeper != parent.serial) return rebuildRecord(parent, *group);
    group->_acceptedChildren.erase(child.recordEntry);
}

void NodeTreeMirror::rebuildRecord(Node& parent, Group& group) {
    // The record follows the mirror node that last changed the group's list;
    // a group shown twice has the children of the place changed last.
    group._acceptedChildren.clear();
    // Clearing invalidated the entries held by a former keeper's children. The new serial keeps
    // them from being used: a change under that former node no longer matches and rebuilds.
    group._recordKeeper = parent.serial;
    for (const auto& child : parent.children)
        child->recordEntry = group._acceptedChildren.insert(group._acceptedChildren.end(), child->object);
}

NodeTreeSnapshot::Node NodeTreeMirror::snapshotOf(const Node& node) {
    NodeTreeSnapshot::Node out;
    out.id = node.id;
    out.serial = node.serial;
    out.kind = node.kind;
    out.className = node.className;
    out.displayName = node.displayName;
    out.children.reserve(node.children.size());
    for (const auto& child : node.children)
        if (!child->unpublished) out.children.push_back(snapshotOf(*child));
    return out;
}

std::shared_ptr<const NodeTreeSnapshot> NodeTreeMirror::publishedLocked() const {
    // Only placements wait for a publish (removals and resets publish at
    // once), so the tree without its unpublished nodes is what was published.
    if (_published == nullptr) _published = std::make_shared<const NodeTreeSnapshot>(NodeTreeSnapshot{snapshotOf(*_root)});
    return _published;
}

void NodeTreeMirror::keepPublishedForSubscribersLocked() {
    if (_changed.subscriberCount() != 0) (void)publishedLocked();
}

// Null means nobody needs telling, not that nothing was published. A node inserted and removed
// between two publishes gives equal snapshots and no notification.
std::shared_ptr<const NodeTreeSnapshot> NodeTreeMirror::publishLocked() {
    if (!_changedSincePublish) return nullptr;  // equal to what was published
    const bool anyoneToTell = _changed.subscriberCount() != 0;
    // Taken while the unpublished marks are still set; once they are cleared below, the same call
    // builds the new picture.
    std::shared_ptr<const NodeTreeSnapshot> before = anyoneToTell ? publishedLocked() : nullptr;
    for (Node* node : _unpublished) node->unpublished = false;
    _unpublished.clear();
    _changedSincePublish = false;
    _published.reset();
    if (!anyoneToTell) return nullptr;  // built when first asked for
    std::shared_ptr<const NodeTreeSnapshot> after = publishedLocked();
    return *after == *before ? nullptr : after;
}

void NodeTreeMirror::publish() {
    std::shared_ptr<const NodeTreeSnapshot> tell;
    {
        std::lock_guard hold(_lock);
        tell = publishLocked();
    }
    if (tell != nullptr) _changed.notify(*tell);
}

NodeTreeSnapshot NodeTreeMirror::snapshot() const {
    std::shared_ptr<const NodeTreeSnapshot> value;
    {
        std::lock_guard hold(_lock);
        value = publishedLocked();
    }
    // The deep copy is made after unlocking. The local reference keeps the immutable value alive
    // even if another thread publishes meanwhile.
    return *value;
}

}  // namespace brellin
