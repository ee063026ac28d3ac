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
    /// `count` samples, in a buffer of its own, so a later larger pull in the
    /// same segment computes again. With `count` 0: one empty channel.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Virtual so that a node that forwards to another (the UI node to its
    /// backing node) answers for it wherever it is seen as a control generator.
    virtual double previousOutputValue() const { return _previousOutputValue; }
    virtual void setPreviousOutputValue(double value) { _previousOutputValue = value; }

protected:
    /// `initialOutputValue` is where the first ramp starts (0 for most classes).
    explicit ControlGenerator(int channels, double initialOutputValue = 0.0);

    double _previousOutputValue;

private:
    ResultBuffer _rampBuffer;
};

/// Control-rate generators that compute a whole pull at once: the plain pull.
class BlockRateControlGenerator : public ControlGenerator {
public:
    BlockResult calculatedSamples(const SynthGraph& graph, int count) override {
        return calculatedSamplesBlockRate(graph, count);
    }

protected:
    explicit BlockRateControlGenerator(int channels, double initialOutputValue = 0.0)
        : ControlGenerator(channels, initialOutputValue) {}
};

}  // namespace brellin
