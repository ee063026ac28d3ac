#pragma once
// A structural change of the node tree, stamped with the sample time at which
// the render applies it. Events are move-only: each reference in one travels
// with it, so that once the render has applied it every reference sits either
// in the tree or in the free queue, and none is ever released on the render
// thread by a stray copy.
#include "BrellinSynth/Engine/Nodes/NodePosition.h"

#include <cstdint>
#include <memory>
#include <variant>

namespace brellin {

class Group;
class PreparedNode;
class SubtreeRelease;
class Synthesizer;

struct ScheduledEvent {
    /// Put a node at the head of the main group.
    struct Add {
        std::shared_ptr<PreparedNode> node;
        std::int64_t at = 0;
    };
    /// Take a synthesizer's node out. The reference is the extra one the
    /// control side took when it queued the removal; the render gives it to
    /// the free queue whether or not the synthesizer was found.
    struct Remove {
        std::shared_ptr<Synthesizer> retainedRef;
        std::int64_t at = 0;
        /// For a group: where the render puts its node, so that the free
        /// worker unbinds what is below it.
        std::shared_ptr<SubtreeRelease> subtree;
    };
    /// Put a node at a position.
    struct AddNode {
        std::shared_ptr<PreparedNode> node;
        NodePosition position;
        std::int64_t at = 0;
    };
    /// Unlink a group with all it holds; `parentGroup`, when given, is the
    /// only list searched for it.
    struct GroupFree {
        std::shared_ptr<Group> group;
        std::shared_ptr<Group> parentGroup;
        std::int64_t at = 0;
        /// Where the render puts the group's node and former children.
        std::shared_ptr<SubtreeRelease> subtree;
    };

    using Payload = std::variant<Add, Remove, AddNode, GroupFree>;

    ScheduledEvent(Add e) : payload(std::move(e)) {}
    ScheduledEvent(Remove e) : payload(std::move(e)) {}
    ScheduledEvent(AddNode e) : payload(std::move(e)) {}
    ScheduledEvent(GroupFree e) : payload(std::move(e)) {}
    ScheduledEvent(ScheduledEvent&&) noexcept = default;
    ScheduledEvent& operator=(ScheduledEvent&&) noexcept = default;
    ScheduledEvent(const ScheduledEvent&) = delete;
    ScheduledEvent& operator=(const ScheduledEvent&) = delete;

    /// The sample time of whichever case this is.
    std::int64_t at() const {
        return std::visit([](const auto& e) { return e.at; }, payload);
    }

    Payload payload;
};

}  // namespace brellin
