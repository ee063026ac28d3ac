/*
 * Bundles single generators into one multichannel generator, element i filling channel i, and
 * builds new arrays from arithmetic on existing ones. The operators compute no samples: each wraps
 * the elements in BinaryOpGenerator nodes and returns another GeneratorArray, whose computeSamples
 * later pulls them. Null arrays and null elements are caught by preconditions, while an operand
 * with the wrong channel count or arrays of different sizes throw GeneratorArrayError, which a
 * caller can catch.
 */
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"

#include "BrellinSynth/Generators/Arrays/GeneratorArrayError.h"
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "Platform/Precondition.h"

#include <limits>

namespace brellin {

namespace {

// Supplies the channel count to the GeneratorBase initializer. Bases are initialized before
// members, so the vector is checked and counted here before _generators moves it away; counting
// after the move could not be relied on. The size limit keeps the cast to int from overflowing,
// and an empty vector is accepted as 0 channels.
int elementCount(const std::vector<std::shared_ptr<Generator>>& generators) {
    platform::precondition(generators.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()),
                           "GeneratorArray: too many elements");
    for (const auto& generator : generators)
        platform::precondition(generator != nullptr, "GeneratorArray: null element");
    return static_cast<int>(generators.size());
}

}  // namespace

GeneratorArray::GeneratorArray(std::vector<std::shared_ptr<Generator>> generators, ValidGeneratorInput mul,
                               ValidGeneratorInput add)
    : GeneratorBase(elementCount(generators)), _generators(std::move(generators)), _mulAdd(mul, add) {}

std::shared_ptr<GeneratorArray> GeneratorArray::make(std::vector<std::shared_ptr<Generator>> generators,
                                                     ValidGeneratorInput mul, ValidGeneratorInput add) {
    return std::make_shared<GeneratorArray>(std::move(generators), std::move(mul), std::move(add));
}

std::shared_ptr<ChannelSelect::Audio> GeneratorArray::operator[](std::int64_t channel) {
    // weak_from_this().lock() yields null for an array that no shared_ptr owns, such as one on the
    // stack, where shared_from_this would throw. The precondition can then report it with its own
    // message. The selector is given shared ownership of the array, and the channel number is
    // passed on without a check here.
    std::shared_ptr<GeneratorArray> self = weak_from_this().lock();
    platform::precondition(self != nullptr, "GeneratorArray subscript: the array is not held by a shared_ptr");
    return std::make_shared<ChannelSelect::Audio>(std::move(self), channel);
}

// The first element speaks for the whole array, so an array of mixed rates reports the rate of
// element 0; an empty one counts as audio.
ProcessingRate GeneratorArray::rate() const {
    return _generators.empty() ? ProcessingRate::audio : _generators.front()->rate();
}

double GeneratorArray::floatValue(const SynthGraph& graph) {
    return _generators.empty() ? 0.0 : _generators.front()->floatValue(graph);
}

BlockResult GeneratorArray::computeSamples(const SynthGraph& graph, int count) {
    // An array without channels has nothing to pull or fill and returns before the count is even
    // checked.
    if (_result.channelCount() == 0) return _result.view();
    checkCount(count);
    // Elements are pulled in index order with the same graph and count, and only channel 0 of each
    // is used: three elements of two channels each still give three channels, not six.
    for (std::size_t i = 0; i < _generators.size(); ++i) {
        const InputSamples element = InputSamples::of(_generators[i]->calculatedSamples(graph, count), count);
        if (element.channelCount() == 0) continue;  // the channel keeps what it last held
        // A short element leaves zeros after what it returned.
        element.copyChannel(0, _result.channel(static_cast<int>(i)));
    }
    // The array's own mul and add are handed over once, after the loop has visited every channel,
    // so they belong to the array as a whole and not to its elements.
    return finish(graph, count, _mulAdd);
}

// ---- Arithmetic --------------------------------------------------------------

namespace {

// Plain values pass, since they have no channel count to compare. A generator must have exactly
// one channel, so one with 0 channels is refused as well as one with 2.
void checkSingleChannelOperand(const ValidGeneratorInput& operand) {
    if (!operand.isGenerator()) return;
    const int channels = operand.generator()->outputChannelCount();
    if (channels != 1) throw GeneratorArrayError::operandNotSingleChannel(channels);
}

// Every operator element receives the operand on its own, so a provider is made
// once per element, as for any other generator given one. The check comes
// before the operator is built, whose own channel rule would stop the program.
ValidGeneratorInput resolvedOperand(const ValidGeneratorInput& input) {
    ValidGeneratorInput operand = input.resolved();
    checkSingleChannelOperand(operand);
    return operand;
}

std::shared_ptr<GeneratorArray> arrayWithInput(const std::shared_ptr<GeneratorArray>& array,
                                               const ValidGeneratorInput& input, BinaryOpKind kind) {
    platform::precondition(array != nullptr, "GeneratorArray arithmetic: null array");
    // Checks the operand as it was given, before anything is built. This also refuses an
    // unsuitable generator when the array is empty and the loop below never runs. resolvedOperand
    // repeats the check per element because a provider shows its generator only once resolved.
    checkSingleChannelOperand(input);
    std::vector<std::shared_ptr<Generator>> elements;
    elements.reserve(array->size());
    for (const auto& element : array->generators())
        elements.push_back(BinaryOpGenerator::make(element, resolvedOperand(input), kind));
    return GeneratorArray::make(std::move(elements));
}

// Mirrors arrayWithInput with the operand on the left, which matters for subtract and divide: 10 /
// {2, 5} gives {5, 2}, whereas {2, 5} / 10 gives {0.2, 0.5}.
std::shared_ptr<GeneratorArray> inputWithArray(const ValidGeneratorInput& input,
                                               const std::shared_ptr<GeneratorArray>& array, BinaryOpKind kind) {
    platform::precondition(array != nullptr, "GeneratorArray arithmetic: null array");
    checkSingleChannelOperand(input);
    std::vector<std::shared_ptr<Generator>> elements;
    elements.reserve(array->size());
    for (const auto& element : array->generators())
        elements.push_back(BinaryOpGenerator::make(resolvedOperand(input), element, kind));
    return GeneratorArray::make(std::move(elements));
}

std::shared_ptr<GeneratorArray> arrayWithArray(const std::shared_ptr<GeneratorArray>& lhs,
                                               const std::shared_ptr<GeneratorArray>& rhs, BinaryOpKind kind) {
    platform::precondition(lhs != nullptr && rhs != nullptr, "GeneratorArray arithmetic: null array");
    // Elements are paired by index and nothing is repeated to fill up: an array of 1 against an
    // array of 3 throws instead of spreading the single element. Two empty arrays match and give
    // an empty array.
    if (lhs->size() != rhs->size())
        throw GeneratorArrayError::elementCountMismatch(static_cast<std::int64_t>(lhs->size()),
                                                        static_cast<std::int64_t>(rhs->size()));
    std::vector<std::shared_ptr<Generator>> elements;
    elements.reserve(lhs->size());
    for (std::size_t i = 0; i < lhs->size(); ++i)
        elements.push_back(BinaryOpGenerator::make(lhs->generators()[i], rhs->generators()[i], kind));
    return GeneratorArray::make(std::move(elements));
}

}  // namespace

// The operators take shared_ptr operands yet are found from other namespaces, because
// argument-dependent lookup also searches the namespace of the pointer's template argument. Each
// one only picks the operand order and the kind.
std::shared_ptr<GeneratorArray> operator+(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs) {
    return arrayWithInput(lhs, rhs, BinaryOpKind::add);
}
std::shared_ptr<GeneratorArray> operator-(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs) {
    return arrayWithInput(lhs, rhs, BinaryOpKind::subtract);
}
std::shared_ptr<GeneratorArray> operator*(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs) {
    return arrayWithInput(lhs, rhs, BinaryOpKind::multiply);
}
std::shared_ptr<GeneratorArray> operator/(const std::shared_ptr<GeneratorArray>& lhs, const ValidGeneratorInput& rhs) {
    return arrayWithInput(lhs, rhs, BinaryOpKind::divide);
}

std::shared_ptr<GeneratorArray> operator+(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs) {
    return inputWithArray(lhs, rhs, BinaryOpKind::add);
}
std::shared_ptr<GeneratorArray> operator-(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs) {
    return inputWithArray(lhs, rhs, BinaryOpKind::subtract);
}
std::shared_ptr<GeneratorArray> operator*(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs) {
    return inputWithArray(lhs, rhs, BinaryOpKind::multiply);
}
std::shared_ptr<GeneratorArray> operator/(const ValidGeneratorInput& lhs, const std::shared_ptr<GeneratorArray>& rhs) {
    return inputWithArray(lhs, rhs, BinaryOpKind::divide);
}

// Two arrays match these parameters exactly, so overload resolution prefers this form to the ones
// that would need a conversion to ValidGeneratorInput, and the arrays are combined element by
// element.
std::shared_ptr<GeneratorArray> operator+(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs) {
    return arrayWithArray(lhs, rhs, BinaryOpKind::add);
}
std::shared_ptr<GeneratorArray> operator-(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs) {
    return arrayWithArray(lhs, rhs, BinaryOpKind::subtract);
}
std::shared_ptr<GeneratorArray> operator*(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs) {
    return arrayWithArray(lhs, rhs, BinaryOpKind::multiply);
}
std::shared_ptr<GeneratorArray> operator/(const std::shared_ptr<GeneratorArray>& lhs,
                                          const std::shared_ptr<GeneratorArray>& rhs) {
    return arrayWithArray(lhs, rhs, BinaryOpKind::divide);
}

}  // namespace brellin
