/*
 * Clears the engine bindings below a removed group: each chain is walked in a loop and nested
 * groups by recursion, so stack depth follows the nesting, not the list length.
 */
#include "BrellinSynth/Engine/Nodes/SubtreeRelease.h"

#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

namespace brellin {

SubtreeRelease::~SubtreeRelease() {
    // The node references are dropped after this body, so each synthesizer is unbound while its
    // node still holds it.
    if (ownNode != nullptr) unbindNode(*ownNode, _engineSerial);
    unbindChain(children.get(), _engineSerial);
}

void SubtreeRelease::unbindChain(const PreparedNode* head, std::uint64_t engineSerial) {
    for (const PreparedNode* n = head; n != nullptr; n = n->next.get()) unbindNode(*n, engineSerial);
}

void SubtreeRelease::unbindNode(const PreparedNode& node, std::uint64_t engineSerial) {
    if (SynthesizerBase* base = node.base()) {
        base->unbind(engineSerial);
    } else if (const Group* group = node.group()) {
        unbindChain(group->headNode(), engineSerial);
    } else if (const auto* parallel = dynamic_cast<const ParallelGroup*>(node.synth().get())) {
        unbindChain(parallel->headNode(), engineSerial);
    }
}

}  // namespace brellin
