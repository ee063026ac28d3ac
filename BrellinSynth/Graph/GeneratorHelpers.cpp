#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "Platform/Precondition.h"

#include <cmath>
#include <limits>

namespace brellin {

namespace {
void checkChannelZero(const BlockResult& into, int count, const char* message) {
    platform::precondition(!into.empty() && into.length >= count, message);
}
}  // namespace

std::int64_t saturatingInt64(double value) {
    constexpr double twoTo63 = 9223372036854775808.0;
    if (std::isnan(value)) return 0;
    // Compared in double before any conversion: the conversion of an
    // out-of-range value is undefined.
    if (value >= twoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value < -twoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::optional<double> extractScalar(const ValidGeneratorInput& input) {
    switch (input.kind()) {
        case ValidGeneratorInput::Kind::real:
        case ValidGeneratorInput::Kind::integer: return input.constantValue();
        case ValidGeneratorInput::Kind::generator: break;
        case ValidGeneratorInput::Kind::closure:
        case ValidGeneratorInput::Kind::provider: return std::nullopt;
    }
    if (const auto* constant = dynamic_cast<const ConstantGeneratorInput*>(input.generator().get()))
        return constant->value();
    return std::nullopt;
}

double sampleOrZero(const double* samples, std::int64_t index, std::int64_t count) {
    return index >= 0 && index < count ? samples[index] : 0.0;
}

GeneratorOrScalar resolveGeneratorOrScalar(const ValidGeneratorInput& input, bool isGenerator,
                                           const SynthGraph& graph, int count) {
    if (!isGenerator) return GeneratorOrScalar{nullptr, input.floatValue(graph)};
    const BlockResult result = input.calculatedSamples(graph, count);
    return GeneratorOrScalar{result.empty() ? nullptr : result.channel(0), 0.0};
}

double firstGeneratorSampleOrFloat(const ValidGeneratorInput& input, bool isGenerator,
                                   const SynthGraph& graph, int count) {
    if (!isGenerator) return input.floatValue(graph);
    const BlockResult result = input.calculatedSamples(graph, count);
    if (result.empty() || result.length == 0) return 0.0;
    return result.channel(0)[0];
}

double lastGeneratorSampleOrFloat(const ValidGeneratorInput& input, bool isGenerator,
                                  const SynthGraph& graph, int count) {
    if (isGenerator && count > 0) {
        const BlockResult result = input.calculatedSamples(graph, count);
        if (!result.empty()) {
            platform::precondition(result.length >= count, "lastGeneratorSampleOrFloat: the pull is too short");
            return result.channel(0)[count - 1];
        }
    }
    return input.floatValue(graph);
}

double fillRampedResult(BlockResult into, double from, double to, const MulAddSpec& mulAdd,
                        const SynthGraph& graph, int count) {
    if (count > 0) checkChannelZero(into, count, "fillRampedResult: channel 0 cannot take the count");
    double* out = count > 0 ? into.channel(0) : nullptr;
    const double span = to - from;
    for (int i = 0; i < count; ++i) out[i] = from + (i + 1) * span / count;
    if (count > 0) out[count - 1] = to;  // exactly, whatever the rounding of the steps
    if (mulAdd.isIdentity()) return to;
    platform::precondition(count >= 1, "fillRampedResult: a stage needs at least one sample");
    mulAdd.apply(into, graph, count);
    return out[count - 1];
}

void fillScalarRampedResult(BlockResult into, double& previousOutputValue, double target, int count) {
    if (count <= 0) return;
    checkChannelZero(into, count, "fillScalarRampedResult: channel 0 cannot take the count");
    const double start = previousOutputValue;
    const double span = target - start;
    double* out = into.channel(0);
    for (int i = 0; i < count; ++i) out[i] = start + (i + 1) * span / count;
    out[count - 1] = target;  // exactly, whatever the rounding of the steps
    previousOutputValue = target;
}

void fillHeldResult(BlockResult into, double value, double& previousOutputValue, const MulAddSpec& mulAdd,
                    const SynthGraph& graph, int count) {
    if (count <= 0) return;
    checkChannelZero(into, count, "fillHeldResult: channel 0 cannot take the count");
    double* out = into.channel(0);
    for (int i = 0; i < count; ++i) out[i] = value;
    mulAdd.applyIfNeeded(into, graph, count);
    previousOutputValue = out[count - 1];
}

ResultBuffer makeResultBuffer(int channels) { return ResultBuffer(channels); }

std::vector<double> makeSampleBuffer(int count) {
    platform::precondition(count >= 0, "makeSampleBuffer: negative count");
    return std::vector<double>(static_cast<std::size_t>(count), 0.0);
}

}  // namespace brellin
