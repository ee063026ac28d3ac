#include "BrellinSynth/Engine/Nodes/PreparedNode.h"

#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

#include <cassert>
#include <utility>

namespace brellin {

PreparedNode::PreparedNode(std::shared_ptr<Synthesizer> synth) : _synth(std::move(synth)) {
    _group = dynamic_cast<Group*>(_synth.get());
    _base = dynamic_cast<SynthesizerBase*>(_synth.get());
    _isGroup = _group != nullptr || dynamic_cast<ParallelGroup*>(_synth.get()) != nullptr;
}

PreparedNode::~PreparedNode() {
    // A node the tree still reaches would leave its synthesizer's chain dangling.
    assert(!_inTree);
    // Walk forward while this chain is the only owner of the next node, so
    // each node dies here instead of inside its predecessor's destructor.
    std::shared_ptr<PreparedNode> rest = std::move(next);
    while (rest && rest.use_count() == 1) {
        std::shared_ptr<PreparedNode> following = std::move(rest->next);
        rest = std::move(following);
    }
}

}  // namespace brellin
