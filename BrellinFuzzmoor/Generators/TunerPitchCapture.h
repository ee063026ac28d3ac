#pragma once
// The tuner's reading: runs a pitch tracker on its source and publishes the
// tracker's latest frequency and confidence for the main thread in two atomic
// cells, once per render segment. Its own output is the tracker's frequency.
//
//   auto capture = std::make_shared<TunerPitchCapture>(lowPassedInput);
//   ...render...
//   const double hz = capture->publishedFrequency();       // any thread
//
// The two cells are independent: a frequency and a confidence read one after
// the other may come from different segments. Both are 0 until the first
// segment, and 0 whenever the tracker's last estimate lay outside 38 to 660 Hz.
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>

namespace brellin {
class FreqTracker;
}

namespace fuzzmoor {

class TunerPitchCapture final : public brellin::BlockRateControlGenerator {
public:
    /// The tracker's settings: at 48 kHz it analyses 6000 samples a second, a
    /// window of 4096 input samples every 2048.
    static constexpr int frameSize = 512;
    static constexpr double lowestFrequency = 38.0;
    static constexpr double highestFrequency = 660.0;
    static constexpr int decimation = 8;

    /// Main thread, while a synthesizer is being built.
    explicit TunerPitchCapture(brellin::ValidGeneratorInput source);
    ~TunerPitchCapture() override;

    const std::shared_ptr<brellin::FreqTracker>& tracker() const { return _tracker; }

    /// The last frequency published, in Hz. Any thread.
    double publishedFrequency() const { return std::bit_cast<double>(_hzBits.load(std::memory_order_relaxed)); }
    /// The last confidence published, 0 to 1. Any thread.
    double publishedConfidence() const {
        return std::bit_cast<double>(_confidenceBits.load(std::memory_order_relaxed));
    }

    /// Pulls the tracker for the segment, publishes its last frame's frequency
    /// and confidence, and outputs its frequency channel. Render thread.
    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

private:
    std::shared_ptr<brellin::FreqTracker> _tracker;
    brellin::ValidGeneratorInput _trackerInput;
    std::atomic<std::uint64_t> _hzBits{std::bit_cast<std::uint64_t>(0.0)};
    std::atomic<std::uint64_t> _confidenceBits{std::bit_cast<std::uint64_t>(0.0)};
};

}  // namespace fuzzmoor
