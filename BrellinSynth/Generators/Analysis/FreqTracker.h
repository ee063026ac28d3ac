#pragma once
// A monophonic pitch tracker: follows the fundamental of its input by the
// difference-function method (cumulative mean normalised difference, absolute
// threshold, parabolic refinement) on a ring of kept input samples. The tuner
// and the bass octaver read it.
//
//   auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
//       .in = lowPassedInput, .fftSize = 512, .minFreq = 38.0, .maxFreq = 660.0, .decimation = 8});
//   auto hz = tracker->frequency();          // channel 0
//   auto sure = tracker->confidence();       // channel 1
//
// Both outputs hold their value between analyses. A frequency of 0 (with
// confidence 0) means the last analysis found no pitch inside the range; the
// confidence is 1 minus the normalised difference at the chosen lag.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {

namespace ChannelSelect {
class Audio;
}

class FreqTracker final : public AudioGenerator, public std::enable_shared_from_this<FreqTracker> {
public:
    struct Parameters {
        /// The analysed signal; channel 0 of its pull, zeros without one.
        ValidGeneratorInput in;
        /// Analysis length N in kept samples: 64, 128, 256 or 512.
        int fftSize = 512;
        /// Kept samples between two analyses, 1...N; absent means N / 2.
        std::optional<int> hopSize{};
        /// Accepted range in Hz: 0 < minFreq < maxFreq.
        double minFreq = 0.0;
        double maxFreq = 0.0;
        /// Keeps one input sample in this many (plain dropping: filter first).
        int decimation = 1;
    };

    /// Stops the program on a size that is not a power of two in 64...512, a
    /// minFreq not above 0 (NaN included), a maxFreq not above minFreq, a
    /// decimation below 1 or a hop outside 1...fftSize, in that order.
    explicit FreqTracker(const Parameters& parameters);

    /// A selector of channel 0, the frequency in Hz. Every selector of one
    /// tracker shares its per-segment result. The tracker must be owned by a
    /// shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> frequency();
    /// A selector of channel 1, the confidence in 0...1.
    std::shared_ptr<ChannelSelect::Audio> confidence();

    int outputChannelCount() const override { return 2; }
    int fftSize() const { return _fftSize; }
    int hopSize() const { return _hopSize; }

    /// Both channels, held between analyses; no mul/add stage.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The normalised difference below which a lag counts as periodic.
    static constexpr double yinCMNDFThreshold = 0.1;

private:
    void analyse(double rate);

    int _fftSize;
    int _hopSize;
    double _minFreq;
    double _maxFreq;
    int _decimation;
    ValidGeneratorInput _input;
    std::vector<double> _inputRing;
    /// The ring unrolled oldest first, so the difference loops run on unit strides.
    std::vector<double> _ordered;
    std::vector<double> _yinBuffer;
    std::int64_t _ringPos = 0;
    int _samplesUntilHop;
    double _lastFreq = 0.0;
    double _lastConfidence = 0.0;
    int _decimationCounter = 0;
};

}  // namespace brellin
