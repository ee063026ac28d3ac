#pragma once
// A constant that is a generator: pulled and cached like any other, so a mul
// or add given as one is applied sample by sample rather than skipped.
#include "BrellinSynth/Graph/AudioGenerator.h"

namespace brellin {

class ConstantGeneratorInput : public AudioGenerator {
public:
    explicit ConstantGeneratorInput(double value);

    double value() const { return _value; }

    double floatValue(const SynthGraph& graph) override;
    bool needsInterpolation() const override { return false; }
    /// Its whole prefilled buffer: 512 copies of the value.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _value;
};

}  // namespace brellin
