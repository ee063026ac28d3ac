#pragma once
// The arithmetic combinator of a graph: left op right, sample by sample and
// channel by channel. An operand is any generator input; a one-channel operand
// serves every channel of a multichannel one.
//
// The four built-in kinds run on whole channels through the vector functions.
// A caller-supplied operation has no kind and is called once per sample, so it
// costs a call where the kinds cost a vectorised loop.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brellin {

enum class BinaryOpKind : std::uint8_t { add, subtract, multiply, divide };

class BinaryOpGenerator final : public AudioGenerator {
public:
    /// What a caller-supplied operation is: left, right to result. It runs on
    /// the render thread, so it must neither allocate, lock nor throw.
    using Operation = std::function<double(double lhs, double rhs)>;

    /// Operands are resolved here. Two generator operands must have equal
    /// channel counts or one of them a single channel; anything else stops the
    /// program. The result has the larger count.
    BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, BinaryOpKind kind);
    /// A caller-supplied operation, without a kind. An empty one stops the program.
    BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, Operation operation);

    static std::shared_ptr<BinaryOpGenerator> make(ValidGeneratorInput lhs, ValidGeneratorInput rhs,
                                                   BinaryOpKind kind);
    static std::shared_ptr<BinaryOpGenerator> make(ValidGeneratorInput lhs, ValidGeneratorInput rhs,
                                                   Operation operation);
    /// The road `*` takes; builds what make(lhs, rhs, multiply) builds.
    static std::shared_ptr<BinaryOpGenerator> makeMultiply(ValidGeneratorInput lhs, ValidGeneratorInput rhs);

    const ValidGeneratorInput& lhs() const { return _lhs; }
    const ValidGeneratorInput& rhs() const { return _rhs; }
    /// None for a caller-supplied operation.
    std::optional<BinaryOpKind> kind() const { return _kind; }
    /// A literal is a plain number: it is read once per compute, not pulled.
    bool lhsIsLiteral() const { return _lhsIsLiteral; }
    bool rhsIsLiteral() const { return _rhsIsLiteral; }

    int outputChannelCount() const override { return _result.channelCount(); }
    bool needsInterpolation() const override { return false; }

    /// Each operand pulled (or read) once; a result channel whose operand
    /// channel is missing from the pull is silent for the block. Two literals
    /// give one value through the operation, never the vector functions.
    /// Division by zero and overflow give their IEEE results.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    struct Resolved {};
    // Takes operands already resolved.
    BinaryOpGenerator(Resolved, ValidGeneratorInput lhs, ValidGeneratorInput rhs, Operation operation,
                      std::optional<BinaryOpKind> kind);

    ValidGeneratorInput _lhs;
    ValidGeneratorInput _rhs;
    Operation _op;
    std::optional<BinaryOpKind> _kind;
    bool _lhsIsLiteral;
    bool _rhsIsLiteral;
    std::int64_t _lhsChannels;
    std::int64_t _rhsChannels;
};

}  // namespace brellin
