#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include "Platform/MainExecutor.h"

#include <utility>

namespace brellin {

UIParamNode::UIParamNode(double initial) : ParameterNode(initial), _state(std::make_shared<Observed>(initial)) {}

UIParamNode::~UIParamNode() = default;

void UIParamNode::update(double x) {
    // The exchange gives concurrent writers each their own predecessor, so
    // every real change gives exactly one notification.
    const double previous = _state->value.exchange(x, std::memory_order_relaxed);
    ParameterNode::writeAtomicValue(x);
    if (previous == x) return;  // NaN never equals itself: every NaN is told
    platform::MainExecutor& main = platform::MainExecutor::current();
    if (main.isMainThread()) {
        _state->changed.notify(x);
        return;
    }
    main.post([state = _state] { state->changed.notify(state->value.load(std::memory_order_relaxed)); });
}

platform::Subscription UIParamNode::subscribe(std::function<void(const double&)> callback) {
    return _state->changed.subscribe(std::move(callback));
}

}  // namespace brellin
