/*
 * Finds the strongest interior bin of a frame, then looks each bin up on the curve relative to it.
 * The curve reaches process through the slot that setBuffer posts to, and it is fetched once at
 * the top, so a whole frame goes through one curve. DC, Nyquist and phases are not touched.
 */
#include "BrellinSynth/Generators/Spectral/SpectralMagnitudeMap.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace brellin {

namespace {

bool isCurve(const BrellinBuffer& curve) { return curve.count() >= 2 && curve.channelCount() == 1; }

std::shared_ptr<BrellinBuffer> checkedCurve(std::shared_ptr<BrellinBuffer> curve) {
    platform::precondition(curve != nullptr && isCurve(*curve),
                           "SpectralMagnitudeMap: the curve must be mono with at least 2 frames");
    return curve;
}

}  // namespace

SpectralMagnitudeMap::SpectralMagnitudeMap(std::shared_ptr<BrellinBuffer> curve, double magnitudeFloor)
    : _slot(checkedCurve(std::move(curve))), _magnitudeFloor(static_cast<float>(magnitudeFloor)) {}

bool SpectralMagnitudeMap::setBuffer(const std::shared_ptr<BrellinBuffer>& curve, GraphEngine& engine) {
    platform::precondition(curve == nullptr || isCurve(*curve),
                           "SpectralMagnitudeMap: a new curve must be mono with at least 2 frames");
    return _slot.swap(curve, engine);
}

void SpectralMagnitudeMap::process(SpectralBuffer& frame, const SynthGraph& graph) {
    // Comes before the validity test, so a posted curve is taken up even when the frame itself is
    // skipped.
    _slot.acquire(graph);
    const BrellinBuffer* curve = _slot.currentBuffer();
    if (!frame.isValid() || curve == nullptr || !curve->isValid()) return;
    float* m = frame.magnitudes();
    const int last = frame.interiorBinCount();
    float peak = 0.0f;
    for (int k = 1; k <= last; ++k) peak = std::max(peak, m[k]);
    if (peak <= _magnitudeFloor) return;

    const double* samples = curve->data();
    const std::int64_t positions = curve->count() - 1;
    const std::int64_t loop = curve->loopLength();
    const double scale = 1.0 / double(peak);
    for (int k = 1; k <= last; ++k) {
        // With 5 samples, a peak of 0.8 and a magnitude of 0.5, g is 2.5: halfway between samples
        // 2 and 3. If those hold 0.2 and 0.4, the bin becomes 0.3 * 0.8 = 0.24.
        const double g = double(m[k]) * scale * double(positions);
        const double below = std::floor(g);
        const auto i0 = static_cast<std::int64_t>(below);
        const double a = samples[std::min(std::max<std::int64_t>(i0, 0), loop - 1)];
        // The strongest bin lands on the last position, where i0 + 1 would lie past the end; the
        // min holds it at loop - 1.
        const double b = loop <= 1 ? 0.0 : samples[std::min(i0 + 1, loop - 1)];
        m[k] = static_cast<float>(((b - a) * (g - below) + a) * double(peak));
    }
}

}  // namespace brellin
