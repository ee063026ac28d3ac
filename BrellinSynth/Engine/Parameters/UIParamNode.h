#pragma once
// A live parameter the user can see: an observable value for the views and
// the saved state, and a control-rate generator for the graph. All render work
// goes to a private ParameterNode, so a write reaches the sound as a ramp over
// the next segment, exactly as for a plain live parameter.
//
// Writes may come from any thread (views, controllers, routines, a plug-in
// host). Subscribers are always told on the main thread: at once when the
// writer is the main thread, through the main executor otherwise. They are
// told only when the value really changes, and on every NaN. A notification
// delivered later carries the value as it is at delivery, so a view never
// ends on a value that a newer write has replaced.
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Engine/Parameters/ParameterTable.h"
#include "Platform/Observation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace brellin {

class UIParamNode final : public ControlGenerator, public LiveParameterValue {
public:
    explicit UIParamNode(double initial);
    ~UIParamNode() override;

    // ---- Observable value -----------------------------------------------------

    /// The value the views see.
    double value() const override { return _state->value.load(std::memory_order_relaxed); }
    /// Stores `x` as the value and as the backing target (the target is
    /// written even when the value is unchanged), then tells subscribers if
    /// it changed.
    void update(double x);
    /// The same as update: a routine or host writing the parameter is seen by
    /// the views too.
    void writeAtomicValue(double x) override { update(x); }
    /// `callback` runs on the main thread with the new value.
    [[nodiscard]] platform::Subscription subscribe(std::function<void(const double&)> callback);

    // ---- Forwarded to the backing node ----------------------------------------

    void primeRampOrigin() override { _node->primeRampOrigin(); }
    const std::shared_ptr<Generator>& source() const { return _node->source(); }
    bool setSource(std::shared_ptr<Generator> source, std::uint16_t crossfadeBlocks = 0) {
        return _node->setSource(std::move(source), crossfadeBlocks);
    }
    /// The backing node's last output.
    double previousOutputValue() const override { return _node->previousOutputValue(); }
    void setPreviousOutputValue(double value) override { _node->setPreviousOutputValue(value); }

    BlockResult calculatedSamples(const SynthGraph& graph, int count) override {
        return _node->calculatedSamples(graph, count);
    }
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        return _node->computeSamples(graph, count);
    }
    /// The backing node's target.
    double floatValue(const SynthGraph& graph) override { return _node->floatValue(graph); }

    /// The node that renders; for tests and diagnostics.
    const std::shared_ptr<ParameterNode>& backingNode() const { return _node; }

private:
    // Shared with notifications still waiting on the main thread, which may
    // run after the node is gone.
    struct Observed {
        explicit Observed(double initial) : value(initial) {}
        std::atomic<double> value;
        platform::Observable<double> changed;
    };

    std::shared_ptr<Observed> _state;
    std::shared_ptr<ParameterNode> _node;
};

}  // namespace brellin
