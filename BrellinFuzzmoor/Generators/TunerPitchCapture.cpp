/*
 * Copies a pitch tracker's frequency channel to the output and hands the segment's last frequency
 * and confidence to other threads through two atomics. The constructor builds the tracker on the
 * source and wraps it as the input that computeSamples pulls, so the tracker is read as part of
 * rendering this generator.
 */
#include "BrellinFuzzmoor/Generators/TunerPitchCapture.h"

#include "BrellinSynth/Generators/Analysis/FreqTracker.h"

#include <algorithm>
#include <utility>

namespace fuzzmoor {

namespace {

std::shared_ptr<brellin::FreqTracker> makeTracker(brellin::ValidGeneratorInput source) {
    return std::make_shared<brellin::FreqTracker>(brellin::FreqTracker::Parameters{
        .in = std::move(source),
        .fftSize = TunerPitchCapture::frameSize,
        .hopSize = std::nullopt,
        .minFreq = TunerPitchCapture::lowestFrequency,
        .maxFreq = TunerPitchCapture::highestFrequency,
        .decimation = TunerPitchCapture::decimation});
}

}  // namespace

// Members initialise in declaration order, so _tracker must stay declared before _trackerInput,
// which is built from it.
TunerPitchCapture::TunerPitchCapture(brellin::ValidGeneratorInput source)
    : BlockRateControlGenerator(1, 0.0), _tracker(makeTracker(std::move(source))), _trackerInput(_tracker) {}

TunerPitchCapture::~TunerPitchCapture() = default;

brellin::BlockResult TunerPitchCapture::computeSamples(const brellin::SynthGraph& graph, int count) {
    checkCount(count);
    // An empty segment has no last sample: out[count - 1] would index before the buffer. The
    // published values stay as they were.
    if (count == 0) return finish(graph, count);
    const brellin::InputSamples tracked = _trackerInput.read(graph, count, true);
    const double* frequency = tracked.pulledChannel(0);
    const double* confidence = tracked.pulledChannel(1);
    double* out = _result.channel(0);
    if (frequency != nullptr)
        std::copy_n(frequency, count, out);
    else
        std::fill_n(out, count, 0.0);
    const double hz = out[count - 1];
    // A missing confidence channel publishes 0, as a missing frequency channel does.
    const double sure = confidence != nullptr ? confidence[count - 1] : 0.0;
    // Plain stores: the main thread only ever wants the latest value of each.
    _hzBits.store(std::bit_cast<std::uint64_t>(hz), std::memory_order_relaxed);
    _confidenceBits.store(std::bit_cast<std::uint64_t>(sure), std::memory_order_relaxed);
    _previousOutputValue = hz;
    return finish(graph, count);
}

}  // namespace fuzzmoor
