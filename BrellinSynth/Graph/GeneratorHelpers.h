#pragma once
// Small functions generator computes use to read their inputs and to write
// control-rate output. All but the buffer makers run on the render thread and
// allocate nothing.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace brellin {

class MulAddSpec;
class ValidGeneratorInput;

/// Truncates toward zero, saturating: NaN gives 0, values at or beyond the
/// signed 64-bit range (infinities included) give its limits. A NaN must never
/// become an index.
std::int64_t saturatingInt64(double value);

/// The value of a constant input (a real, an integer, a ConstantGeneratorInput);
/// none for anything else.
std::optional<double> extractScalar(const ValidGeneratorInput& input);

/// The first sample at or after `from`, below `count`, that rises: above 0
/// with the sample before it at most 0 (a NaN on either side is no rise).
/// `before` stands for the sample before `from`. `count` when none rises.
int nextRisingEdge(const double* samples, int from, int count, double before);

/// samples[index] when 0 <= index < count, else 0.
double sampleOrZero(const double* samples, std::int64_t index, std::int64_t count);

struct GeneratorOrScalar {
    /// Channel 0 of the input's pull; null for a non-generator input or a pull
    /// without channels.
    const double* samples = nullptr;
    /// The input's floatValue when it is not a generator, else 0.
    double scalar = 0.0;
};
/// Pulls a generator input for `count` samples, or reads a constant once.
GeneratorOrScalar resolveGeneratorOrScalar(const ValidGeneratorInput& input, bool isGenerator,
                                           const SynthGraph& graph, int count);

/// Sample 0 of a generator input's pull (0 without one), or the input's floatValue.
double firstGeneratorSampleOrFloat(const ValidGeneratorInput& input, bool isGenerator,
                                   const SynthGraph& graph, int count);
/// Sample count - 1 of a generator input's pull; the input's floatValue when
/// it is not a generator, the pull has no channel, or `count` is 0.
double lastGeneratorSampleOrFloat(const ValidGeneratorInput& input, bool isGenerator,
                                  const SynthGraph& graph, int count);

/// The one ramp every control value moves by: out[i] = from + (i + 1) *
/// (to - from) / count for i below `count`, and the last sample exactly `to`
/// whatever the rounding of the steps. Nothing happens when `count` <= 0.
void fillRamp(double* out, double from, double to, int count);

/// Channel 0 ramps from `from` (exclusive) to `to` over `count` samples; then
/// the stage is applied unless it is the identity. Returns the last output
/// value after the stage (`to` for the identity). A stage that is not the
/// identity needs `count` >= 1.
double fillRampedResult(BlockResult into, double from, double to, const MulAddSpec& mulAdd,
                        const SynthGraph& graph, int count);
/// Channel 0 ramps from previousOutputValue (exclusive) to `target` over
/// `count` samples, and previousOutputValue becomes `target`. No mul/add.
/// Nothing changes when `count` <= 0.
void fillScalarRampedResult(BlockResult into, double& previousOutputValue, double target, int count);
/// Channel 0 holds `value` for `count` samples, then the stage is applied
/// unless it is the identity; previousOutputValue becomes the last output
/// sample. Nothing changes when `count` <= 0.
void fillHeldResult(BlockResult into, double value, double& previousOutputValue, const MulAddSpec& mulAdd,
                    const SynthGraph& graph, int count);

/// `channels` channels of zero samples, as many as the block of the engine being
/// built for holds (512 outside a build). Where generators are built only.
ResultBuffer makeResultBuffer(int channels);
/// `count` zero samples. Where generators are built only.
std::vector<double> makeSampleBuffer(int count);

}  // namespace brellin
