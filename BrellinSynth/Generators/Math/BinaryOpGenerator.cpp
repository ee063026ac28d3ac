/*
 * Combines two inputs into one output block per result channel. The public constructors resolve
 * the operands and meet in a private one, which fixes the channel counts and literal flags that
 * every later compute relies on. Two literals go through the stored operation once and fill the
 * block. Otherwise both operands are read once, and each channel is either cleared, run through
 * the operation sample by sample, or given to a vector function chosen by the kind and by which
 * side is scalar. A built-in kind thus has a scalar and a vector form, and a change to one must be
 * matched in the other.
 */
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"

#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace brellin {

namespace {

// An input that needs interpolation is not a literal even though it is no generator, so
// computeSamples pulls it. It still counts as one channel in channelsOf.
bool isLiteral(const ValidGeneratorInput& input) { return !input.isGenerator() && !input.needsInterpolation(); }

std::int64_t channelsOf(const ValidGeneratorInput& input) {
    return input.isGenerator() ? input.generator()->outputChannelCount() : 1;
}

// The channel count of the result: 1 with 4 gives 4, 2 with 2 gives 2, and 2 with 3 stops the
// program.
int resultChannels(const ValidGeneratorInput& lhs, const ValidGeneratorInput& rhs) {
    const std::int64_t left = channelsOf(lhs);
    const std::int64_t right = channelsOf(rhs);
    // A right side that is no generator counts as one channel and so cannot clash with the left;
    // the check would pass anyway.
    if (rhs.isGenerator())
        platform::precondition(left == right || left == 1 || right == 1,
                               "BinaryOpGenerator: operands of different channel counts, neither of them one");
    // The floor of 1 gives the result a channel even when both operands report none.
    const std::int64_t channels = std::max<std::int64_t>({left, right, 1});
    // The counts are 64-bit, so the range is checked before the cast narrows them.
    platform::precondition(channels <= std::numeric_limits<int>::max(), "BinaryOpGenerator: too many channels");
    return static_cast<int>(channels);
}

// The operation table, in the order of BinaryOpKind: one IEEE operation each.
double addValues(double l, double r) { return l + r; }
double subtractValues(double l, double r) { return l - r; }
double multiplyValues(double l, double r) { return l * r; }
double divideValues(double l, double r) { return l / r; }

// The scalar form of a kind. With a built-in kind, computeSamples calls it just for two literals;
// other blocks go through the vector functions.
BinaryOpGenerator::Operation operationOf(BinaryOpKind kind) {
    switch (kind) {
        case BinaryOpKind::add: return addValues;
        case BinaryOpKind::subtract: return subtractValues;
        case BinaryOpKind::multiply: return multiplyValues;
        case BinaryOpKind::divide: return divideValues;
    }
    // Reached only by a value outside the four enumerators, which a cast can produce.
    return addValues;
}

// Hands the operation back so that the check can sit inside the delegating constructor call.
// Calling an empty std::function would throw, and that would happen in the middle of a render.
BinaryOpGenerator::Operation checkedOperation(BinaryOpGenerator::Operation operation) {
    platform::precondition(static_cast<bool>(operation), "BinaryOpGenerator: no operation");
    return operation;
}

// The caller-supplied operation, sample by sample; a null channel is the scalar.
void throughOperation(const BinaryOpGenerator::Operation& op, const double* l, double ls, const double* r, double rs,
                      double* out, int count) {
    // At most one of l and r may be null, since this branch reads r without testing it. The scalar
    // side is passed again for each sample, so the operation runs count times in sample order.
    if (l == nullptr) {
        for (int i = 0; i < count; ++i) out[i] = op(ls, r[i]);
    } else if (r == nullptr) {
        for (int i = 0; i < count; ++i) out[i] = op(l[i], rs);
    } else {
        for (int i = 0; i < count; ++i) out[i] = op(l[i], r[i]);
    }
}

void channelWithChannel(BinaryOpKind kind, const double* l, const double* r, double* out, int count) {
    switch (kind) {
        case BinaryOpKind::add: platform::vec::add(l, r, out, count); return;
        case BinaryOpKind::subtract: platform::vec::subtract(l, r, out, count); return;
        case BinaryOpKind::multiply: platform::vec::multiply(l, r, out, count); return;
        case BinaryOpKind::divide: platform::vec::divide(l, r, out, count); return;
    }
}

void channelWithScalar(BinaryOpKind kind, const double* l, double s, double* out, int count) {
    switch (kind) {
        case BinaryOpKind::add: platform::vec::addScalar(l, s, out, count); return;
        // Adding the negated scalar is the same IEEE result as subtracting it: 5 - 2 is 5 + (-2).
        case BinaryOpKind::subtract: platform::vec::addScalar(l, -s, out, count); return;
        case BinaryOpKind::multiply: platform::vec::multiplyScalar(l, s, out, count); return;
        // Gets the divisor itself and not 1 / s, because a reciprocal rounded beforehand could
        // change the last bit of the quotient.
        case BinaryOpKind::divide: platform::vec::divideByScalar(l, s, out, count); return;
    }
}

// The scalar is the left operand here. Add and multiply may swap the sides, but subtract and
// divide must keep them.
void scalarWithChannel(BinaryOpKind kind, double s, const double* r, double* out, int count) {
    switch (kind) {
        case BinaryOpKind::add: platform::vec::addScalar(r, s, out, count); return;
        // s - r written as r x -1 + s: with s = 1 and r = 0.25 that is -0.25 + 1 = 0.75. Negation
        // is exact, so the result is rounded no more than in a plain subtraction.
        case BinaryOpKind::subtract: platform::vec::multiplyAdd(r, -1.0, s, out, count); return;
        case BinaryOpKind::multiply: platform::vec::multiplyScalar(r, s, out, count); return;
        case BinaryOpKind::divide: platform::vec::divideScalarBy(s, r, out, count); return;
    }
}

// The samples of `operand` serving result channel `c`: a one-channel operand
// serves every channel. Null when the pull lacks them.
const double* operandChannel(const InputSamples& operand, std::int64_t channels, int c) {
    // The count comes from construction, not from this pull. With one channel, result channels 0,
    // 1 and 2 all read channel 0.
    return operand.pulledChannel(channels == 1 ? 0 : c);
}

}  // namespace

BinaryOpGenerator::BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, BinaryOpKind kind)
    : BinaryOpGenerator(Resolved{}, lhs.resolved(), rhs.resolved(), operationOf(kind), kind) {}

BinaryOpGenerator::BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, Operation operation)
    : BinaryOpGenerator(Resolved{}, lhs.resolved(), rhs.resolved(), checkedOperation(std::move(operation)),
                        std::nullopt) {}

// The order matters. The base is initialised first, so resultChannels sees the parameters before
// they are moved from; the flags and counts then read the members, which must therefore stay
// declared after _lhs and _rhs.
BinaryOpGenerator::BinaryOpGenerator(Resolved, ValidGeneratorInput lhs, ValidGeneratorInput rhs, Operation operation,
                                     std::optional<BinaryOpKind> kind)
    : AudioGenerator(resultChannels(lhs, rhs)),
      _lhs(std::move(lhs)),
      _rhs(std::move(rhs)),
      _op(std::move(operation)),
      _kind(kind),
      _lhsIsLiteral(isLiteral(_lhs)),
      _rhsIsLiteral(isLiteral(_rhs)),
      _lhsChannels(channelsOf(_lhs)),
      _rhsChannels(channelsOf(_rhs)) {}

std::shared_ptr<BinaryOpGenerator> BinaryOpGenerator::make(ValidGeneratorInput lhs, ValidGeneratorInput rhs,
                                                           BinaryOpKind kind) {
    return std::make_shared<BinaryOpGenerator>(std::move(lhs), std::move(rhs), kind);
}

std::shared_ptr<BinaryOpGenerator> BinaryOpGenerator::make(ValidGeneratorInput lhs, ValidGeneratorInput rhs,
                                                           Operation operation) {
    return std::make_shared<BinaryOpGenerator>(std::move(lhs), std::move(rhs), std::move(operation));
}

std::shared_ptr<BinaryOpGenerator> BinaryOpGenerator::makeMultiply(ValidGeneratorInput lhs, ValidGeneratorInput rhs) {
    return make(std::move(lhs), std::move(rhs), BinaryOpKind::multiply);
}

BlockResult BinaryOpGenerator::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (_lhsIsLiteral && _rhsIsLiteral) {
        // Both constants: no fold at construction, both are read again each compute.
        const double value = _op(_lhs.floatValue(graph), _rhs.floatValue(graph));
        // Channel 0 is the whole result, because two literals count as one channel each.
        platform::vec::fill(value, _result.channel(0), count);
        return finish(graph, count);
    }
    // A literal is read once as its value; anything else is pulled.
    const InputSamples left = _lhs.read(graph, count, !_lhsIsLiteral);
    // Both reads come before the channel loop, so a multichannel operand is pulled once per block
    // and not once per channel.
    const InputSamples right = _rhs.read(graph, count, !_rhsIsLiteral);
    for (int c = 0; c < _result.channelCount(); ++c) {
        double* out = _result.channel(c);
        const double* l = left.isScalar ? nullptr : operandChannel(left, _lhsChannels, c);
        const double* r = right.isScalar ? nullptr : operandChannel(right, _rhsChannels, c);
        // A null pointer alone is ambiguous: it stands for a scalar or for a channel the pull
        // lacks, and isScalar tells them apart. A missing channel silences the result even if the
        // other side has samples, so 5 + missing gives 0 and not 5.
        if ((!left.isScalar && l == nullptr) || (!right.isScalar && r == nullptr)) {
            platform::vec::clear(out, count);
        } else if (!_kind) {
            // Must be tested before the branches below, which dereference _kind.
            throughOperation(_op, l, left.scalar, r, right.scalar, out, count);
        } else if (left.isScalar) {
            scalarWithChannel(*_kind, left.scalar, r, out, count);
        } else if (right.isScalar) {
            channelWithScalar(*_kind, l, right.scalar, out, count);
        } else {
            channelWithChannel(*_kind, l, r, out, count);
        }
    }
    return finish(graph, count);
}

}  // namespace brellin
