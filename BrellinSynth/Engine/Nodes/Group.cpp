/*
 * Keeps a doubly linked list of prepared nodes, renders it in order and edits it. Forward links
 * own the nodes; back links are raw pointers. Under a group marked as tree root, the nodes of one
 * synthesizer are also chained through that synthesizer, so an edit that names it can skip the
 * list walk when it has exactly one node. The linking and unlinking methods keep owner, count and
 * chains in step. Releasing a group that is not persistent leads to a queued group free once its
 * count is zero.
 */
#include "BrellinSynth/Engine/Nodes/Group.h"

#include "BrellinSynth/Engine/Nodes/NodeHost.h"
#include "Platform/MainExecutor.h"
#include "Platform/SerialQueue.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace brellin {

Group::Group(std::optional<std::string> label, bool persistent)
    : _persistent(persistent), _label(std::move(label)) {}

Group::~Group() {
    // A root going away takes its tree with it: nothing may stay chained to
    // synthesizers that outlive it.
    if (_treeRoot)
        for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get())
            if (n->_inTree) leaveTree(n);
}

bool Group::isEmpty() const {
    // Children are held weakly: expired entries stay in the list but count as absent.
    for (const auto& child : _acceptedChildren)
        if (!child.expired()) return false;
    return true;
}

bool Group::contains(const Synthesizer& synth) const {
    for (const auto& child : _acceptedChildren) {
        // An expired child locks to null, which cannot equal the address of a reference.
        if (auto alive = child.lock(); alive.get() == &synth) return true;
    }
    return false;
}

std::vector<std::shared_ptr<Synthesizer>> Group::acceptedChildren() const {
    std::vector<std::shared_ptr<Synthesizer>> children;
    children.reserve(_acceptedChildren.size());
    for (const auto& child : _acceptedChildren)
        if (auto alive = child.lock()) children.push_back(std::move(alive));
    return children;
}

void Group::evaluate(const SynthGraph& graph, int count) {
    for (PreparedNode* n = _head.get(); n != nullptr;) {
        PreparedNode* const next = n->next.get();
        // Nodes and their synthesizers are separate allocations scattered over
        // the heap: start fetching the next pair while this one renders.
        if (next != nullptr) {
            __builtin_prefetch(next);
            __builtin_prefetch(next->synth().get());
        }
        n->synth()->evaluate(graph, count);
        n = next;
    }
}

void Group::release(SynthesisEngine& engine) {
    bool expected = false;
    // Lets one caller through; a repeated release returns here while the first is in force.
    if (!_releaseStarted.compare_exchange_strong(expected, true)) return;

    // Loops over a snapshot of strong references, so each child stays alive during its call even
    // if the accepted list changes.
    for (const auto& child : acceptedChildren()) {
        try {
            child->release(engine);
        } catch (...) {
            // A child whose release throws is freed outright, and the loop goes on to the
            // remaining children.
            child->free(engine);
        }
    }

    if (_persistent) {
        // A persistent group outlives its children's release, so the flag is cleared to let it be
        // released again.
        _releaseStarted.exchange(false);
        return;
    }
    NodeHost& host = nodeHost(engine);
    auto self = std::static_pointer_cast<Group>(shared_from_this());
    if (_atomicCount.load() == 0) {
        host.queueGroupFree(self);
        return;
    }

    // Children are still playing their release tails and leave the list one
    // by one on the render thread; look again every 100 ms and free the group
    // from the main thread once the last one has gone.
    struct Watch {
        std::mutex mutex;
        platform::TimerHandle timer;
        bool finished = false;
    };
    auto watch = std::make_shared<Watch>();
    // Weak references: the repeating timer must not keep the group or the engine alive while it
    // waits.
    std::weak_ptr<Group> weakGroup = self;
    std::weak_ptr<NodeHost> weakEngine = host.weakNodeHost();
    std::shared_ptr<platform::MainExecutor> main = platform::MainExecutor::currentShared();
    using namespace std::chrono_literals;
    // Held until the timer handle is stored. A first tick that came earlier would otherwise cancel
    // an empty handle and leave the real timer running.
    std::lock_guard hold(watch->mutex);
    watch->timer = host.utilityQueue().scheduleRepeating(100ms, 100ms, [watch, weakGroup, weakEngine, main] {
        std::lock_guard guard(watch->mutex);
        // A tick that was already under way when the timer was cancelled stops here, so the free
        // is posted once at most.
        if (watch->finished) return;
        auto group = weakGroup.lock();
        auto alive = weakEngine.lock();
        if (!group || !alive) {
            watch->finished = true;
            watch->timer.cancel();
            return;
        }
        // With tails ending after 50 and 230 ms, the ticks near 100 and 200 ms still find a node,
        // and the one near 300 ms posts the free.
        if (group->count() > 0) return;
        watch->finished = true;
        watch->timer.cancel();
        main->post([weakGroup, weakEngine] {
            // Locked again, because either may have gone between the post and this call.
            auto group = weakGroup.lock();
            auto alive = weakEngine.lock();
            if (group && alive) alive->queueGroupFree(group);
        });
    });
}

void Group::free(SynthesisEngine& engine) {
    nodeHost(engine).queueGroupFree(std::static_pointer_cast<Group>(shared_from_this()));
}

void Group::becomeTreeRoot() noexcept {
    if (_treeRoot) return;
    _treeRoot = true;
    // Chains the nodes linked before the group became a root; later ones are chained by adopt().
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get())
        if (!n->_inTree) enterTree(n, this);
}

const Group* Group::treeRootOfList() const noexcept {
    if (_treeRoot) return this;
    // A nested group is itself a synthesizer, so the nodes that place it in a tree also tell which
    // root its own list belongs to.
    return _treeNodes.count > 0 ? _treeNodes.root.load(std::memory_order_relaxed) : nullptr;
}

// Returns the node when the tree holds exactly one for this synthesizer. Null with `ambiguous`
// false means the tree has none; with `ambiguous` true it has several, and the caller must walk
// the lists to choose.
PreparedNode* Group::soleTreeNode(const Synthesizer* synth, const Group* root, bool& ambiguous) noexcept {
    ambiguous = false;
    const TreeNodes& held = synth->_treeNodes;
    // Another engine's tree may be changing this synthesizer's chain right
    // now: only the root, written by that render, is read before it matches.
    if (root == nullptr || held.root.load(std::memory_order_relaxed) != root) return nullptr;
    if (held.count == 1) return held.first;
    ambiguous = held.count > 1;
    return nullptr;
}

void Group::enterTree(PreparedNode* node, const Group* root) noexcept {
    TreeNodes& held = node->_synth->_treeNodes;
    node->_inTree = true;
    node->_samePrev = nullptr;
    // New nodes go to the front of the chain, so its order says nothing about render order; that
    // is why several nodes call for a walk.
    node->_sameNext = held.first;
    if (held.first != nullptr) held.first->_samePrev = node;
    held.first = node;
    if (++held.count == 1) held.root.store(root, std::memory_order_relaxed);
    // A group the tree reaches for the first time brings its list along (a
    // group removed and added again still holds its former children).
    if (Group* group = node->_group; group != nullptr && held.count == 1 && !group->_treeRoot)
        for (PreparedNode* n = group->_head.get(); n != nullptr; n = n->next.get())
            if (!n->_inTree) enterTree(n, root);
}

void Group::leaveTree(PreparedNode* node) noexcept {
    TreeNodes& held = node->_synth->_treeNodes;
    if (node->_samePrev != nullptr)
        node->_samePrev->_sameNext = node->_sameNext;
    else
        held.first = node->_sameNext;
    if (node->_sameNext != nullptr) node->_sameNext->_samePrev = node->_samePrev;
    node->_samePrev = nullptr;
    node->_sameNext = nullptr;
    node->_inTree = false;
    // For a synthesizer placed twice, the first departure (2 to 1) keeps the root; the second (1
    // to 0) clears it.
    if (--held.count == 0) held.root.store(nullptr, std::memory_order_relaxed);
    // The last place the tree reached a group from: what it holds leaves too,
    // so nothing the free worker may release is still chained.
    if (Group* group = node->_group; group != nullptr && held.count == 0 && !group->_treeRoot)
        for (PreparedNode* n = group->_head.get(); n != nullptr; n = n->next.get())
            if (n->_inTree) leaveTree(n);
}

// Call this once the node is linked. The owner recorded here lets a tree-wide lookup go from a
// node to the list that holds it.
void Group::adopt(PreparedNode* node) noexcept {
    node->_owner = this;
    _atomicCount.fetch_add(1);
    if (const Group* root = treeRootOfList()) enterTree(node, root);
}

void Group::appendNode(std::shared_ptr<PreparedNode> node) noexcept {
    // Taken first, since the move below empties `node`.
    PreparedNode* raw = node.get();
    linkAtTail(_head, _tail, std::move(node));
    adopt(raw);
}

void Group::prependNode(std::shared_ptr<PreparedNode> node) noexcept {
    PreparedNode* raw = node.get();
    raw->prev = nullptr;
    // The old head passes into the new node before that node becomes the head, so the rest of the
    // list stays owned throughout. The tail changes only if the list was empty.
    raw->next = std::move(_head);
    if (raw->next != nullptr)
        raw->next->prev = raw;
    else
        _tail = raw;
    _head = std::move(node);
    adopt(raw);
}

bool Group::insertNode(std::shared_ptr<PreparedNode>& node, const Synthesizer* before) noexcept {
    // The chains answer for a whole tree from its root only; other groups search their own list
    // and the groups below it.
    if (!_treeRoot || before == nullptr) return searchAndInsert(node, before, false);
    bool ambiguous = false;
    if (PreparedNode* at = soleTreeNode(before, this, ambiguous)) {
        at->_owner->linkBeside(node, at, false);
        return true;
    }
    // No node in the tree: false without a walk, and `node` stays with the caller. Several: the
    // walk takes the first it meets.
    return ambiguous && searchAndInsert(node, before, false);
}

bool Group::insertNodeAfter(std::shared_ptr<PreparedNode>& node, const Synthesizer* after) noexcept {
    if (!_treeRoot || after == nullptr) return searchAndInsert(node, after, true);
    bool ambiguous = false;
    if (PreparedNode* at = soleTreeNode(after, this, ambiguous)) {
        at->_owner->linkBeside(node, at, true);
        return true;
    }
    return ambiguous && searchAndInsert(node, after, true);
}

// Must run on the group that owns `at`, because it may change this group's head or tail. Inserting
// X after A in A, B gives X the link to B, points B back at X, and then lets A own X.
void Group::linkBeside(std::shared_ptr<PreparedNode>& node, PreparedNode* at, bool after) noexcept {
    PreparedNode* raw = node.get();
    if (after) {
        raw->prev = at;
        raw->next = std::move(at->next);
        if (raw->next != nullptr)
            raw->next->prev = raw;
        else
            _tail = raw;
        at->next = std::move(node);
    } else {
        raw->prev = at->prev;
        if (at->prev != nullptr) {
            raw->next = std::move(at->prev->next);  // that is `at` itself
            at->prev->next = std::move(node);
        } else {
            raw->next = std::move(_head);
            _head = std::move(node);
        }
        // Set last: the lines above still need the old predecessor to find the link that owned
        // `at`.
        at->prev = raw;
    }
    adopt(raw);
}

bool Group::searchAndInsert(std::shared_ptr<PreparedNode>& node, const Synthesizer* target, bool after) noexcept {
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) {
        if (n->synth().get() == target) {
            linkBeside(node, n, after);
            return true;
        }
        // Depth first: a nested group is searched before the siblings that follow it.
        if (Group* nested = n->group(); nested != nullptr && nested->searchAndInsert(node, target, after)) return true;
    }
    return false;
}

std::shared_ptr<PreparedNode> Group::unlink(PreparedNode* node) noexcept {
    // The one pointer that owns this node: its predecessor's forward link, or the head.
    std::shared_ptr<PreparedNode>& owner = node->prev != nullptr ? node->prev->next : _head;
    // Moved out first, so the node stays alive while its neighbours are joined; the caller
    // receives this reference and decides where it is dropped.
    std::shared_ptr<PreparedNode> detached = std::move(owner);
    owner = std::move(node->next);
    if (owner != nullptr)
        owner->prev = node->prev;
    else
        _tail = node->prev;
    node->prev = nullptr;
    node->_owner = nullptr;
    if (node->_inTree) leaveTree(node);
    // Lowered after the node has left the list, so the release watch does not read zero while the
    // last one is still linked.
    _atomicCount.fetch_sub(1);
    return detached;
}

std::shared_ptr<PreparedNode> Group::searchOwnList(const Synthesizer* synth) noexcept {
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get())
        if (n->synth().get() == synth) return unlink(n);
    return nullptr;
}

std::shared_ptr<PreparedNode> Group::detachOwnNode(const Synthesizer* synth) noexcept {
    const Group* root = treeRootOfList();
    if (root == nullptr || synth == nullptr) return searchOwnList(synth);
    bool ambiguous = false;
    // A sole node held by another group's list is not this group's to remove, so the answer is
    // null without a walk.
    if (PreparedNode* found = soleTreeNode(synth, root, ambiguous))
        return found->_owner == this ? unlink(found) : nullptr;
    return ambiguous ? searchOwnList(synth) : nullptr;
}

std::shared_ptr<PreparedNode> Group::searchAndDetach(const Synthesizer* synth) noexcept {
    // This whole list comes before any nested group, unlike searchAndInsert(): if a synthesizer
    // sits in a nested group and also later in this list, the node in this list goes first.
    if (auto own = searchOwnList(synth)) return own;
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) {
        if (Group* nested = n->group())
            if (auto found = nested->searchAndDetach(synth)) return found;
    }
    return nullptr;
}

std::shared_ptr<PreparedNode> Group::detachNode(const Synthesizer* synth) noexcept {
    if (!_treeRoot || synth == nullptr) return searchAndDetach(synth);
    bool ambiguous = false;
    // The node may sit in any group of the tree, so its owner unlinks it and adjusts its own count
    // and tail.
    if (PreparedNode* found = soleTreeNode(synth, this, ambiguous)) return found->_owner->unlink(found);
    return ambiguous ? searchAndDetach(synth) : nullptr;
}

std::shared_ptr<PreparedNode> Group::takeAllNodes() noexcept {
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) {
        // Owner and tree chains are cleared per node, but the list links stay: the returned head
        // still owns the rest through them.
        n->_owner = nullptr;
        if (n->_inTree) leaveTree(n);
    }
    _tail = nullptr;
    _atomicCount.store(0);
    // The move leaves the head null, matching the cleared tail and count, so the group is an empty
    // list ready for new nodes.
    return std::move(_head);
}

}  // namespace brellin
