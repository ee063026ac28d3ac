/*
 * Scales and offsets a block of samples in place, with constants or with the output of other
 * generators. Construction resolves both operands and records which are generators and whether the
 * pair changes nothing. Applying the stage then takes one of two paths: constants are read once
 * and select a single loop, while a generator operand is pulled, checked for its channel count and
 * combined sample by sample. The scalar form does the same arithmetic on one value.
 */
#include "BrellinSynth/Graph/MulAddSpec.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <optional>
#include <utility>

namespace brellin {

namespace {

// Plain loops over distinct buffers: the compiler vectorises them.
void multiplyBy(double* __restrict samples, double mul, int count) {
    for (int i = 0; i < count; ++i) samples[i] *= mul;
}
void addConstant(double* __restrict samples, double add, int count) {
    for (int i = 0; i < count; ++i) samples[i] += add;
}
void multiplyAdd(double* __restrict samples, double mul, double add, int count) {
    for (int i = 0; i < count; ++i) samples[i] = samples[i] * mul + add;
}
// __restrict promises that the two buffers do not overlap, so an operand's samples must never lie
// in the result channel being changed.
void multiplyBySamples(double* __restrict samples, const double* __restrict mul, int count) {
    for (int i = 0; i < count; ++i) samples[i] *= mul[i];
}
void addSamples(double* __restrict samples, const double* __restrict add, int count) {
    for (int i = 0; i < count; ++i) samples[i] += add[i];
}

// An operand that yields no scalar makes the pair not an identity, so its value is still read at
// each apply.
bool isIdentityPair(const ValidGeneratorInput& mul, const ValidGeneratorInput& add) {
    if (mul.isGenerator() || add.isGenerator()) return false;
    const std::optional<double> m = extractScalar(mul);
    const std::optional<double> a = extractScalar(add);
    return m && a && *m == 1.0 && *a == 0.0;  // -0.0 == 0.0
}

// Checks a pulled operand against the result it is applied to.
void checkOperand(const InputSamples& operand, int resultChannels) {
    platform::precondition(operand.pulled.channelCount == 1 || operand.pulled.channelCount == resultChannels,
                           "MulAddSpec: an operand must have one channel or as many as the result");
}

}  // namespace

// Picks the cheapest loop that gives the result: (1, 0.5) needs only the add, (0.5, 0) only the
// multiply, and (2, NaN) takes the full multiplyAdd.
MulAddSpec::ScalarPass MulAddSpec::scalarPass(double mul, double add) {
    const bool unitMul = mul == 1.0;
    const bool zeroAdd = add == 0.0;
    if (unitMul && zeroAdd) return ScalarPass::none;
    if (unitMul) return ScalarPass::add;
    if (zeroAdd) return ScalarPass::multiply;
    return ScalarPass::multiplyAdd;
}

MulAddSpec::MulAddSpec() : MulAddSpec(1.0, 0.0) {}

// Members are initialised in the order the class declares them. The inputs must stay declared
// before the flags, which are computed from the resolved inputs.
MulAddSpec::MulAddSpec(ValidGeneratorInput mul, ValidGeneratorInput add)
    : _mulInput(mul.resolved()),
      _addInput(add.resolved()),
      _mulIsGenerator(_mulInput.isGenerator()),
      _addIsGenerator(_addInput.isGenerator()),
      _isIdentity(isIdentityPair(_mulInput, _addInput)) {}

namespace {
// Made when the program starts, never on first use: the first use may be a
// generator's compute on the render thread, which must not allocate.
const MulAddSpec identityStage;
}  // namespace

const MulAddSpec& MulAddSpec::identity() { return identityStage; }

void MulAddSpec::apply(BlockResult result, const SynthGraph& graph, int count) const {
    const int channels = result.channelCount;
    if (count > 0 && channels > 0)
        platform::precondition(result.length >= count, "MulAddSpec: the result holds fewer samples than the count");

    if (!_mulIsGenerator && !_addIsGenerator) {
        // Both values are read before the channel loop, so every channel gets the same pair.
        const double mul = _mulInput.floatValue(graph);
        const double add = _addInput.floatValue(graph);
        const ScalarPass pass = scalarPass(mul, add);
        for (int c = 0; c < channels; ++c) {
            double* samples = result.channel(c);
            switch (pass) {
                case ScalarPass::none: break;
                case ScalarPass::add: addConstant(samples, add, count); break;
                case ScalarPass::multiply: multiplyBy(samples, mul, count); break;
                case ScalarPass::multiplyAdd: multiplyAdd(samples, mul, add, count); break;
            }
        }
        return;
    }

    // The generator operand is pulled first; the other follows.
    InputSamples mulOperand;
    InputSamples addOperand;
    if (_mulIsGenerator) {
        mulOperand = _mulInput.read(graph, count, true);
        addOperand = _addInput.read(graph, count, _addIsGenerator);
    } else {
        addOperand = _addInput.read(graph, count, true);
        mulOperand = _mulInput.read(graph, count, false);
    }
    // Both checks come before the first sample is changed. A result of 2 channels accepts an
    // operand of 1 or 2 channels, not 3.
    if (_mulIsGenerator) checkOperand(mulOperand, channels);
    if (_addIsGenerator) checkOperand(addOperand, channels);
    // Comes after the pulls, so generator operands are read even when the result has no channels.
    if (channels == 0) return;

    // Multiply must come before add: 0.5 with mul 2 and add 1 gives 2, while the reverse order
    // would give 3.
    for (int c = 0; c < channels; ++c) {
        double* samples = result.channel(c);
        if (_mulIsGenerator)
            multiplyBySamples(samples, mulOperand.pulledChannel(mulOperand.pulled.channelCount == 1 ? 0 : c), count);
        else if (mulOperand.scalar != 1.0)
            multiplyBy(samples, mulOperand.scalar, count);
        // Chosen independently of the multiply: a constant mul of 1 with a generator add runs only
        // the add loop.
        if (_addIsGenerator)
            addSamples(samples, addOperand.pulledChannel(addOperand.pulled.channelCount == 1 ? 0 : c), count);
        else if (addOperand.scalar != 0.0)
            addConstant(samples, addOperand.scalar, count);
    }
}

double MulAddSpec::applyScalar(double value, const SynthGraph& graph) const {
    // Returns early without reading either operand, which also keeps a -0.0 that adding 0.0 would
    // turn into +0.0.
    if (_isIdentity) return value;
    return value * _mulInput.floatValue(graph) + _addInput.floatValue(graph);
}

}  // namespace brellin
