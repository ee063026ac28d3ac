#pragma once
// A synthesizer's user-visible parameter, declared as a member:
//
//   class TestTone : public SynthesizerBase {
//       UIParam _gain{this, "_gain", 0.5};
//   };
//
// It owns a UIParamNode: the views observe it, the graph takes it as an
// input. Writing through the member is the node's update(): the value the
// views see and the target the render ramps to change together.
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include <memory>
#include <string_view>

namespace brellin {

class UIParam final : public ParameterMember {
public:
    template <class Owner>
    UIParam(Owner* owner, std::string_view memberName, double initial)
        : ParameterMember(owner, memberName, Kind::ui), _node(std::make_shared<UIParamNode>(initial)) {}

    const std::shared_ptr<UIParamNode>& node() const { return _node; }
    /// The observable value.
    double value() const { return _node->value(); }
    /// Subscribers hear of a change on the main thread.
    void set(double value) { _node->update(value); }

    ValidGeneratorInput projectedAsValidInput() const override;

private:
    const std::shared_ptr<UIParamNode> _node;
};

}  // namespace brellin
