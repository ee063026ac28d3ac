#pragma once
// What the render lets go of when it takes a group out of the tree: the
// group's node and the chain of nodes below it. Made on the control side
// (the render must not allocate), filled by the render, and released on the
// free worker, where it first unbinds every synthesizer below from the engine
// (compare-and-exchange: a binding to another engine is never cleared). Only
// then may those synthesizers be added again: until the render has taken the
// group out, they are still in the tree.
#include "BrellinSynth/Engine/Nodes/PreparedNode.h"

#include <cstdint>
#include <memory>

namespace brellin {

class SubtreeRelease {
public:
    explicit SubtreeRelease(std::uint64_t engineSerial) : _engineSerial(engineSerial) {}
    ~SubtreeRelease();
    SubtreeRelease(const SubtreeRelease&) = delete;
    SubtreeRelease& operator=(const SubtreeRelease&) = delete;

    /// The group's own node (its list, if still attached, is walked too).
    std::shared_ptr<PreparedNode> ownNode;
    /// A chain of former children, linked through `next`.
    std::shared_ptr<PreparedNode> children;

    /// Unbinds from the engine with `engineSerial` the synthesizer of every
    /// node of the chain from `head` on, and everything below each group node.
    static void unbindChain(const PreparedNode* head, std::uint64_t engineSerial);
    /// The same for one node and what is below it.
    static void unbindNode(const PreparedNode& node, std::uint64_t engineSerial);

private:
    std::uint64_t _engineSerial;
};

}  // namespace brellin
