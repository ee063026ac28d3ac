#pragma once
// Generators whose value changes in steps. By default a pull longer than the
// engine's control block is assembled from control-block computes, so a
// control-rate value moves once per control block and ramps in between.
#include "BrellinSynth/Graph/GeneratorBase.h"

namespace brellin {

class ControlGenerator : public GeneratorBase {
public:
    ProcessingRate rate() const override { return ProcessingRate::control; }

    /// The control-block pull: one compute when the pull fits a control block,
    /// otherwise one compute per control block (the last may be shorter),
    /// assembled in the sub-block buffer. Channels a compute lacks are zero
    /// over its range.
    BlockResult calculatedSamples(const SynthGraph& graph, int count) override;

    /// The last value output; no computation. Classes with a target of their
    /// own override it, and the default compute ramps toward it.
    double floatValue(const SynthGraph& graph) override;

    /// A linear ramp from previousOutputValue to floatValue over `count`
    /// samples, ending on the target (the first sample is one step above the
    /// start); then previousOutputValue is the target. One channel of exactly
    /// `count` samples, so a later larger pull in the same segment computes
    /// again. With `count` 0: one empty channel.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    double previousOutputValue() const { return _previousOutputValue; }
    void setPreviousOutputValue(double value) { _previousOutputValue = value; }

protected:
    /// `initialOutputValue` is where the first ramp starts (0 for most classes).
    /// The control-block assembly buffer gets as many channels as the output.
    explicit ControlGenerator(int channels, double initialOutputValue = 0.0);

    /// How a compute ends: applies `mulAdd` (unless it is the identity) to the
    /// first `count` samples of every output channel and returns exactly those
    /// `count` samples, so that a larger pull in the same segment computes again
    /// rather than read past the ramp.
    BlockResult finish(const SynthGraph& graph, int count, const MulAddSpec& mulAdd) {
        const BlockResult result = _result.view(count);
        mulAdd.applyIfNeeded(result, graph, count);
        return result;
    }
    BlockResult finish(const SynthGraph& graph, int count) {
        (void)graph;
        return _result.view(count);
    }

    double _previousOutputValue;

private:
    friend class BlockRateControlGenerator;
    struct WholePulls {};
    ControlGenerator(int channels, double initialOutputValue, WholePulls);
};

/// Control-rate generators that compute a whole pull at once: the plain pull,
/// and no control-block assembly buffer.
class BlockRateControlGenerator : public ControlGenerator {
public:
    BlockResult calculatedSamples(const SynthGraph& graph, int count) override {
        return calculatedSamplesBlockRate(graph, count);
    }

protected:
    explicit BlockRateControlGenerator(int channels, double initialOutputValue = 0.0)
        : ControlGenerator(channels, initialOutputValue, WholePulls{}) {}
};

}  // namespace brellin
