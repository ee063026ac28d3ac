#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"

#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace brellin {

namespace {

bool isLiteral(const ValidGeneratorInput& input) { return !input.isGenerator() && !input.needsInterpolation(); }

std::int64_t channelsOf(const ValidGeneratorInput& input) {
    return input.isGenerator() ? input.generator()->outputChannelCount() : 1;
}

int resultChannels(const ValidGeneratorInput& lhs, const ValidGeneratorInput& rhs) {
    const std::int64_t left = channelsOf(lhs);
    const std::int64_t right = channelsOf(rhs);
    if (rhs.isGenerator())
        platform::precondition(left == right || left == 1 || right == 1,
                               "BinaryOpGenerator: operands of different channel counts, neither of them one");
    const std::int64_t channels = std::max<std::int64_t>({left, right, 1});
    platform::precondition(channels <= std::numeric_limits<int>::max(), "BinaryOpGenerator: too many channels");
    return static_cast<int>(channels);
}

double applyOp(BinaryOpKind kind, double l, double r) {
    switch (kind) {
        case BinaryOpKind::add: return l + r;
        case BinaryOpKind::subtract: return l - r;
        case BinaryOpKind::multiply: return l * r;
        case BinaryOpKind::divide: return l / r;
    }
    return 0.0;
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
        case BinaryOpKind::subtract: platform::vec::addScalar(l, -s, out, count); return;
        case BinaryOpKind::multiply: platform::vec::multiplyScalar(l, s, out, count); return;
        case BinaryOpKind::divide: platform::vec::divideByScalar(l, s, out, count); return;
    }
}

void scalarWithChannel(BinaryOpKind kind, double s, const double* r, double* out, int count) {
    switch (kind) {
        case BinaryOpKind::add: platform::vec::addScalar(r, s, out, count); return;
        case BinaryOpKind::subtract: platform::vec::multiplyAdd(r, -1.0, s, out, count); return;
        case BinaryOpKind::multiply: platform::vec::multiplyScalar(r, s, out, count); return;
        case BinaryOpKind::divide: platform::vec::divideScalarBy(s, r, out, count); return;
    }
}

// One operand as the compute sees it: a pull, or a scalar read once.
struct Operand {
    BlockResult pulled;
    double scalar = 0.0;
    bool literal = false;
    std::int64_t channels = 1;

    // The samples serving result channel `c`, or null when the pull lacks them.
    const double* channelFor(int c, int count) const {
        const int index = channels == 1 ? 0 : c;
        if (index >= pulled.channelCount) return nullptr;
        platform::precondition(pulled.length >= count, "BinaryOpGenerator: an operand returned fewer samples than pulled");
        return pulled.channel(index);
    }
};

Operand readOperand(const ValidGeneratorInput& input, bool literal, std::int64_t channels, const SynthGraph& graph,
                    int count) {
    Operand operand;
    operand.literal = literal;
    operand.channels = channels;
    if (literal)
        operand.scalar = input.floatValue(graph);
    else
        operand.pulled = input.calculatedSamples(graph, count);
    return operand;
}

}  // namespace

BinaryOpGenerator::BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, BinaryOpKind kind)
    : BinaryOpGenerator(lhs.resolved(), rhs.resolved(), kind, 0) {}

BinaryOpGenerator::BinaryOpGenerator(ValidGeneratorInput lhs, ValidGeneratorInput rhs, BinaryOpKind kind, int)
    : AudioGenerator(resultChannels(lhs, rhs)),
      _lhs(std::move(lhs)),
      _rhs(std::move(rhs)),
      _kind(kind),
      _lhsIsLiteral(isLiteral(_lhs)),
      _rhsIsLiteral(isLiteral(_rhs)),
      _lhsChannels(channelsOf(_lhs)),
      _rhsChannels(channelsOf(_rhs)) {}

std::shared_ptr<BinaryOpGenerator> BinaryOpGenerator::make(ValidGeneratorInput lhs, ValidGeneratorInput rhs,
                                                           BinaryOpKind kind) {
    return std::make_shared<BinaryOpGenerator>(std::move(lhs), std::move(rhs), kind);
}

BlockResult BinaryOpGenerator::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (_lhsIsLiteral && _rhsIsLiteral) {
        // Both constants: no fold at construction, both are read again each compute.
        const double value = applyOp(_kind, _lhs.floatValue(graph), _rhs.floatValue(graph));
        platform::vec::fill(value, _result.channel(0), count);
        return _result.view();
    }
    const Operand left = readOperand(_lhs, _lhsIsLiteral, _lhsChannels, graph, count);
    const Operand right = readOperand(_rhs, _rhsIsLiteral, _rhsChannels, graph, count);
    for (int c = 0; c < _result.channelCount(); ++c) {
        double* out = _result.channel(c);
        const double* l = left.literal ? nullptr : left.channelFor(c, count);
        const double* r = right.literal ? nullptr : right.channelFor(c, count);
        if ((!left.literal && l == nullptr) || (!right.literal && r == nullptr)) {
            platform::vec::clear(out, count);
        } else if (left.literal) {
            scalarWithChannel(_kind, left.scalar, r, out, count);
        } else if (right.literal) {
            channelWithScalar(_kind, l, right.scalar, out, count);
        } else {
            channelWithChannel(_kind, l, r, out, count);
        }
    }
    return _result.view();
}

}  // namespace brellin
