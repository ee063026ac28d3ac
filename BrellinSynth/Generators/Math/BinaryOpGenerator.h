#pragma once
// The arithmetic combinator of a graph: left op right, sample by sample and
// channel by channel. An operand is any generator input; a one-channel operand
// serves every channel of a multichannel one.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin {

enum class BinaryOpKind : std::uint8_t { add, subtract, multiply, divide };

class BinaryOpGenerator final : public AudioGenerator {
public:
    /// Operands are resolved here. Two generator operands must have equal
    /// channel counts or one of them a single channel; anything else stops the
    /// program. The result has the larger count.
    BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, BinaryOpKind kind);
    static std::shared_ptr<BinaryOpGenerator> make(ValidGeneratorInput lhs, ValidGeneratorInput rhs,
                                                   BinaryOpKind kind);

    const ValidGeneratorInput& lhs() const { return _lhs; }
    const ValidGeneratorInput& rhs() const { return _rhs; }
    BinaryOpKind kind() const { return _kind; }
    /// A literal is a plain number: it is read once per compute, not pulled.
    bool lhsIsLiteral() const { return _lhsIsLiteral; }
    bool rhsIsLiteral() const { return _rhsIsLiteral; }

    int outputChannelCount() const override { return _result.channelCount(); }
    bool needsInterpolation() const override { return false; }

    /// Each operand pulled (or read) once; a result channel whose operand
    /// channel is missing from the pull is silent for the block. Division by
    /// zero and overflow give their IEEE results.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    // Takes operands already resolved.
    BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, BinaryOpKind kind, int);

    ValidGeneratorInput _lhs;
    ValidGeneratorInput _rhs;
    BinaryOpKind _kind;
    bool _lhsIsLiteral;
    bool _rhsIsLiteral;
    std::int64_t _lhsChannels;
    std::int64_t _rhsChannels;
};

}  // namespace brellin
