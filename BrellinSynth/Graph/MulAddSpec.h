#pragma once
// The mul/add stage nearly every generator ends its compute with: each sample
// s of its output becomes s * mul + add. Built where the generator is built;
// applied on the render thread without allocating.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin {

class MulAddSpec {
public:
    /// Which pass constant operands need; a NaN is neither 0 nor 1.
    enum class ScalarPass : std::uint8_t { none, add, multiply, multiplyAdd };
    static ScalarPass scalarPass(double mul, double add);

    /// The identity stage (mul 1.0, add 0.0).
    MulAddSpec();
    MulAddSpec(ValidGeneratorInput mul, ValidGeneratorInput add);
    /// One shared identity stage, for generators built without a mul or add.
    static const MulAddSpec& identity();

    const ValidGeneratorInput& mulInput() const { return _mulInput; }
    const ValidGeneratorInput& addInput() const { return _addInput; }
    bool mulIsGenerator() const { return _mulIsGenerator; }
    bool addIsGenerator() const { return _addIsGenerator; }
    /// True when the stage changes nothing: constant mul of exactly 1 and
    /// constant add of ±0. A ConstantGeneratorInput is a generator, so never.
    bool isIdentity() const { return _isIdentity; }

    /// Applies the stage in place to the first `count` samples of every channel
    /// of `result`. A generator operand is pulled for `count` samples (mul
    /// first) and must have one channel, which serves every result channel, or
    /// exactly as many channels as `result`, applied channel by channel.
    void apply(BlockResult result, const SynthGraph& graph, int count) const;
    void applyIfNeeded(BlockResult result, const SynthGraph& graph, int count) const {
        if (!_isIdentity) apply(result, graph, count);
    }
    /// value * mul + add, generator operands read by their floatValue.
    double applyScalar(double value, const SynthGraph& graph) const;

private:
    ValidGeneratorInput _mulInput;
    ValidGeneratorInput _addInput;
    bool _mulIsGenerator;
    bool _addIsGenerator;
    bool _isIdentity;
};

}  // namespace brellin
