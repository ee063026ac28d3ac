#pragma once
// A synthesizer's live parameter, declared as a member:
//
//   class Filter : public SynthesizerBase {
//       LiveParam _cutoff{this, "_cutoff", 1000.0};
//   };
//
// It owns a ParameterNode (the graph takes `node()` as an input) and registers
// with its owner under its name without the leading underscore. Reading and
// writing go straight to the node's target: no observation, any thread.
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"

#include <memory>
#include <string_view>

namespace brellin {

class LiveParam final : public ParameterMember {
public:
    template <class Owner>
    LiveParam(Owner* owner, std::string_view memberName, double initial)
        : ParameterMember(owner, memberName, Kind::live), _node(std::make_shared<ParameterNode>(initial)) {}

    const std::shared_ptr<ParameterNode>& node() const { return _node; }
    /// The node's target.
    double value() const { return _node->value(); }
    // The node is always a plain ParameterNode: no virtual call.
    void set(double value) { _node->ParameterNode::writeAtomicValue(value); }

    ValidGeneratorInput projectedAsValidInput() const override;

private:
    const std::shared_ptr<ParameterNode> _node;
};

}  // namespace brellin
