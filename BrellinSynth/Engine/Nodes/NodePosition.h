#pragma once
// Where a new node goes: at the head or the tail of a group, or just before or
// after the node of a synthesizer already in the tree. A position keeps its
// target alive until the render has used it; the render then hands that
// reference to the free queue like every other reference an event carries.
#include <memory>

namespace brellin {

class Group;
class Synthesizer;

class NodePosition {
public:
    enum class Kind { head, tail, before, after };

    static NodePosition head(std::shared_ptr<Group> group) { return NodePosition(Kind::head, std::move(group), {}); }
    static NodePosition tail(std::shared_ptr<Group> group) { return NodePosition(Kind::tail, std::move(group), {}); }
    static NodePosition before(std::shared_ptr<Synthesizer> target) {
        return NodePosition(Kind::before, {}, std::move(target));
    }
    static NodePosition after(std::shared_ptr<Synthesizer> target) {
        return NodePosition(Kind::after, {}, std::move(target));
    }

    Kind kind() const { return _kind; }
    /// head and tail: the group; null otherwise.
    Group* group() const { return _group.get(); }
    /// before and after: the synthesizer; null otherwise.
    Synthesizer* target() const { return _target.get(); }
    const std::shared_ptr<Group>& sharedGroup() const { return _group; }
    const std::shared_ptr<Synthesizer>& sharedTarget() const { return _target; }

    /// Hands the position's own references over, leaving it empty.
    std::shared_ptr<Group> takeGroup() { return std::move(_group); }
    std::shared_ptr<Synthesizer> takeTarget() { return std::move(_target); }

private:
    NodePosition(Kind kind, std::shared_ptr<Group> group, std::shared_ptr<Synthesizer> target)
        : _kind(kind), _group(std::move(group)), _target(std::move(target)) {}

    Kind _kind;
    std::shared_ptr<Group> _group;
    std::shared_ptr<Synthesizer> _target;
};

}  // namespace brellin
