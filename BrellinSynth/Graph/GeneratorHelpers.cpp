/*
 * Shared steps of generator computes: reading an input as a scalar or as samples, finding trigger
 * edges, converting doubles to integers, and filling channel 0 with a ramp or a held value.
 * Callers tell the input readers through `isGenerator` how to treat the input. Both ramp fillers
 * go through fillRamp. The result fillers differ in how the last output reaches the caller:
 * fillRampedResult returns it, the other two store it through a reference.
 */
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // The comparison is strict because -2^63 itself fits the integer type, while 2^63 does not and
    // is caught by the >= above.
    if (value < -twoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Answers without pulling anything. Among generators only a ConstantGeneratorInput has a value
// that holds for the whole pull; other generators, closures and providers give no scalar.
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

// Finds the first sample above 0 whose predecessor is at or below 0, or gives `count` when there
// is none. `before` stands for the sample ahead of `from`, which may belong to an earlier pull.
// For samples 0, 0, 1, 1: from 0 with before 0 gives 2; from 3 with before 1 gives 4, as the level
// was already high.
int nextRisingEdge(const double* samples, int from, int count, double before) {
    if (from >= count) return count;
    const double* x = samples;
    if (x[from] > 0.0 && before <= 0.0) return from;
    // Triggers are sparse: a group of samples none of which is above 0 holds
    // no rise, and that is tested for the whole group at once, two samples to
    // a vector in the compiler's generic vectors (what the target offers, or
    // scalars where it offers nothing). Only a group with a sample above 0 is
    // searched sample by sample.
    using Pair = double __attribute__((vector_size(16)));
    using PairMask = decltype(Pair{} > Pair{});
    constexpr int group = 16;
    const Pair zero = {0.0, 0.0};
    int k = from + 1;
    while (k < count) {
        const int end = std::min(k + group, count);
        if (end - k == group) {
            PairMask above = {0, 0};
            for (int m = 0; m < group; m += 2) {
                Pair sample;
                // Copying the bytes loads a pair from any sample address; x + k + m need not be
                // aligned to 16 bytes.
                std::memcpy(&sample, x + k + m, sizeof sample);
                above |= sample > zero;
            }
            // A rise ends on a sample above 0, so this group holds none. One at the start of the
            // next group is still found, since the search there looks back at x[k - 1].
            if ((above[0] | above[1]) == 0) {
                k = end;
                continue;
            }
        }
        // A tail of fewer than 16 samples comes here without the group test.
        for (; k < end; ++k)
            if (x[k] > 0.0 && x[k - 1] <= 0.0) return k;
    }
    return count;
}

double sampleOrZero(const double* samples, std::int64_t index, std::int64_t count) {
    return index >= 0 && index < count ? samples[index] : 0.0;
}

// A scalar input gives a null pointer and its value, any other the pointer to channel 0 and a
// scalar of 0; callers tell the two apart by the pointer.
GeneratorOrScalar resolveGeneratorOrScalar(const ValidGeneratorInput& input, bool isGenerator,
                                           const SynthGraph& graph, int count) {
    const InputSamples read = input.readAllowingShortPull(graph, count, isGenerator);
    if (read.isScalar) return GeneratorOrScalar{nullptr, read.scalar};
    return GeneratorOrScalar{read.pulledChannel(0), 0.0};
}

// The pull still asks for `count` samples although one is used. A result without channels or
// samples reads as 0.
double firstGeneratorSampleOrFloat(const ValidGeneratorInput& input, bool isGenerator,
                                   const SynthGraph& graph, int count) {
    const InputSamples read = input.readAllowingShortPull(graph, count, isGenerator);
    if (read.isScalar) return read.scalar;
    if (read.pulled.empty() || read.pulled.length == 0) return 0.0;
    return read.pulled.channel(0)[0];
}

// Falls back to the scalar value when the input is no generator, the count is 0 or below, or the
// pull has no channel 0; samples[count - 1] would not exist then.
double lastGeneratorSampleOrFloat(const ValidGeneratorInput& input, bool isGenerator,
                                  const SynthGraph& graph, int count) {
    if (isGenerator && count > 0) {
        const InputSamples read = input.read(graph, count, true);
        if (const double* samples = read.pulledChannel(0)) return samples[count - 1];
    }
    return input.floatValue(graph);
}

void fillRamp(double* out, double from, double to, int count) {
    if (count <= 0) return;
    const double span = to - from;
    if (span == 0.0) {
        // A value at rest, as nearly every parameter is nearly always: each
        // step is exactly `span` (a zero, whose sign the sum keeps), so the
        // division per sample is spared and the samples are those the steps
        // give.
        const double held = from + span;
        for (int i = 0; i < count; ++i) out[i] = held;
    } else {
        // The first sample is already one step along: from 0 to 1 over 4 samples gives 0.25, 0.5,
        // 0.75, 1.
        for (int i = 0; i < count; ++i) out[i] = from + (i + 1) * span / count;
    }
    // Rounding in from + span can miss the target slightly; writing it outright lets the next ramp
    // start exactly where this one ended.
    out[count - 1] = to;
}

// Returns what the caller should keep as its last output: `to` without a stage, otherwise the last
// sample after the stage. A count of 0 is accepted only without a stage, since out[count - 1]
// needs a sample.
double fillRampedResult(BlockResult into, double from, double to, const MulAddSpec& mulAdd,
                        const SynthGraph& graph, int count) {
    if (count > 0) checkChannelZero(into, count, "fillRampedResult: channel 0 cannot take the count");
    double* out = count > 0 ? into.channel(0) : nullptr;
    fillRamp(out, from, to, count);
    if (mulAdd.isIdentity()) return to;
    platform::precondition(count >= 1, "fillRampedResult: a stage needs at least one sample");
    mulAdd.apply(into, graph, count);
    return out[count - 1];
}

// With no samples to fill, the previous value stays put and the move to the target is left to the
// next call, unlike ControlGenerator::computeSamples, which adopts the target at once.
void fillScalarRampedResult(BlockResult into, double& previousOutputValue, double target, int count) {
    if (count <= 0) return;
    checkChannelZero(into, count, "fillScalarRampedResult: channel 0 cannot take the count");
    fillRamp(into.channel(0), previousOutputValue, target, count);
    previousOutputValue = target;
}

void fillHeldResult(BlockResult into, double value, double& previousOutputValue, const MulAddSpec& mulAdd,
                    const SynthGraph& graph, int count) {
    if (count <= 0) return;
    checkChannelZero(into, count, "fillHeldResult: channel 0 cannot take the count");
    double* out = into.channel(0);
    for (int i = 0; i < count; ++i) out[i] = value;
    mulAdd.applyIfNeeded(into, graph, count);
    // Read back after the stage, so the stored value is what was output rather than `value`.
    previousOutputValue = out[count - 1];
}

// Sized like GeneratorBase's own buffers, so extra storage made during construction takes the same
// largest count.
ResultBuffer makeResultBuffer(int channels) { return ResultBuffer(channels, buildingBlockSize()); }

// Allocates, so it belongs in construction and not in a pull.
std::vector<double> makeSampleBuffer(int count) {
    platform::precondition(count >= 0, "makeSampleBuffer: negative count");
    return std::vector<double>(static_cast<std::size_t>(count), 0.0);
}

}  // namespace brellin
