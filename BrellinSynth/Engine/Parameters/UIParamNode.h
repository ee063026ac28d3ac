#pragma once
// A live parameter the user can see: an observable value for the views and
// the saved state, and the parameter node the graph pulls. It is a
// ParameterNode with an observer, so the render pulls it directly and a write
// reaches the sound as a ramp over the next segment, exactly as for a plain
// live parameter.
//
// Writes may come from any thread (views, controllers, routines, a plug-in
// host). Subscribers are always told on the main thread: at once when the
// writer is the main thread, through the main executor otherwise. They are
// told only when the value really changes, and on every NaN. A notification
// delivered later carries the value as it is at delivery, so a view never
// ends on a value that a newer write has replaced.
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "Platform/Observation.h"

#include <atomic>
#include <functional>
#include <memory>

namespace brellin {

class UIParamNode final : public ParameterNode, public std::enable_shared_from_this<UIParamNode> {
public:
    explicit UIParamNode(double initial);
    ~UIParamNode() override;

    /// The value the views see.
    double value() const override { return _state->value.load(std::memory_order_relaxed); }
    /// Stores `x` as the value and as the target (the target is written even
    /// when the value is unchanged), then tells subscribers if it changed.
    void update(double x);
    /// The same as update: whoever writes the parameter (a routine, a host,
    /// a write through the node as a plain parameter node) is seen by the views too.
    void writeAtomicValue(double x) override { update(x); }
    /// `callback` runs on the main thread with the new value.
    [[nodiscard]] platform::Subscription subscribe(std::function<void(const double&)> callback);

    /// The parameter node that renders: this very node, seen as one. The node
    /// must be held by a std::shared_ptr.
    std::shared_ptr<ParameterNode> backingNode() { return shared_from_this(); }

private:
    // Shared with notifications still waiting on the main thread, which may
    // run after the node is gone.
    struct Observed {
        explicit Observed(double initial) : value(initial) {}
        std::atomic<double> value;
        platform::Observable<double> changed;
    };

    std::shared_ptr<Observed> _state;
};

}  // namespace brellin
