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

Group::~Group() = default;

bool Group::isEmpty() const {
    for (const auto& child : _acceptedChildren)
        if (!child.expired()) return false;
    return true;
}

bool Group::contains(const Synthesizer& synth) const {
    for (const auto& child : _acceptedChildren) {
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
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) n->synth()->evaluate(graph, count);
}

void Group::release(SynthesisEngine& engine) {
    bool expected = false;
    if (!_releaseStarted.compare_exchange_strong(expected, true)) return;

    for (const auto& child : acceptedChildren()) {
        try {
            child->release(engine);
        } catch (...) {
            child->free(engine);
        }
    }

    if (_persistent) {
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
    std::weak_ptr<Group> weakGroup = self;
    std::weak_ptr<NodeHost> weakEngine = host.weakNodeHost();
    std::shared_ptr<platform::MainExecutor> main = platform::MainExecutor::currentShared();
    using namespace std::chrono_literals;
    std::lock_guard hold(watch->mutex);
    watch->timer = host.utilityQueue().scheduleRepeating(100ms, 100ms, [watch, weakGroup, weakEngine, main] {
        std::lock_guard guard(watch->mutex);
        if (watch->finished) return;
        auto group = weakGroup.lock();
        auto alive = weakEngine.lock();
        if (!group || !alive) {
            watch->finished = true;
            watch->timer.cancel();
            return;
        }
        if (group->count() > 0) return;
        watch->finished = true;
        watch->timer.cancel();
        main->post([weakGroup, weakEngine] {
            auto group = weakGroup.lock();
            auto alive = weakEngine.lock();
            if (group && alive) alive->queueGroupFree(group);
        });
    });
}

void Group::free(SynthesisEngine& engine) {
    nodeHost(engine).queueGroupFree(std::static_pointer_cast<Group>(shared_from_this()));
}

void Group::appendNode(std::shared_ptr<PreparedNode> node) noexcept {
    PreparedNode* raw = node.get();
    raw->next.reset();
    raw->prev = _tail;
    if (_tail != nullptr)
        _tail->next = std::move(node);
    else
        _head = std::move(node);
    _tail = raw;
    _atomicCount.fetch_add(1);
}

void Group::prependNode(std::shared_ptr<PreparedNode> node) noexcept {
    PreparedNode* raw = node.get();
    raw->prev = nullptr;
    raw->next = std::move(_head);
    if (raw->next != nullptr)
        raw->next->prev = raw;
    else
        _tail = raw;
    _head = std::move(node);
    _atomicCount.fetch_add(1);
}

bool Group::insertNode(std::shared_ptr<PreparedNode>& node, const Synthesizer* before) noexcept {
    return insertRelative(node, before, false);
}

bool Group::insertNodeAfter(std::shared_ptr<PreparedNode>& node, const Synthesizer* after) noexcept {
    return insertRelative(node, after, true);
}

bool Group::insertRelative(std::shared_ptr<PreparedNode>& node, const Synthesizer* target, bool after) noexcept {
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) {
        if (n->synth().get() == target) {
            PreparedNode* raw = node.get();
            if (after) {
                raw->prev = n;
                raw->next = std::move(n->next);
                if (raw->next != nullptr)
                    raw->next->prev = raw;
                else
                    _tail = raw;
                n->next = std::move(node);
            } else {
                raw->prev = n->prev;
                if (n->prev != nullptr) {
                    raw->next = std::move(n->prev->next);  // that is `n` itself
                    n->prev->next = std::move(node);
                } else {
                    raw->next = std::move(_head);
                    _head = std::move(node);
                }
                n->prev = raw;
            }
            _atomicCount.fetch_add(1);
            return true;
        }
        if (Group* nested = n->group(); nested != nullptr && nested->insertRelative(node, target, after)) return true;
    }
    return false;
}

std::shared_ptr<PreparedNode> Group::unlink(PreparedNode* node) noexcept {
    std::shared_ptr<PreparedNode>& owner = node->prev != nullptr ? node->prev->next : _head;
    std::shared_ptr<PreparedNode> detached = std::move(owner);
    owner = std::move(node->next);
    if (owner != nullptr)
        owner->prev = node->prev;
    else
        _tail = node->prev;
    node->prev = nullptr;
    _atomicCount.fetch_sub(1);
    return detached;
}

std::shared_ptr<PreparedNode> Group::detachOwnNode(const Synthesizer* synth) noexcept {
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get())
        if (n->synth().get() == synth) return unlink(n);
    return nullptr;
}

std::shared_ptr<PreparedNode> Group::detachNode(const Synthesizer* synth) noexcept {
    if (auto own = detachOwnNode(synth)) return own;
    for (PreparedNode* n = _head.get(); n != nullptr; n = n->next.get()) {
        if (Group* nested = n->group())
            if (auto found = nested->detachNode(synth)) return found;
    }
    return nullptr;
}

std::shared_ptr<PreparedNode> Group::takeAllNodes() noexcept {
    _tail = nullptr;
    _atomicCount.store(0);
    return std::move(_head);
}

}  // namespace brellin
