#pragma once
// A plate: a pre-delay, a one-pole input band-limiter and four input
// diffusers feed a figure-eight tank of two halves, each a modulated
// all-pass, a delay, a damping low-pass, the decay gain, a second all-pass
// and a second delay, each half feeding the other. Each output side sums
// seven taps on the tank's lines.
//
//   auto plate = std::make_shared<PlateReverb::Audio>(PlateReverb::Parameters{
//       .input = guitar, .decay = 0.7, .bandwidth = 0.9, .damping = 0.2, .modDepth = 0.5,
//       .modRate = 1.0, .preDelay = 0.0, .mix = 1.0, .sampleRate = 48000.0});
//
// Every length is its 29 761 Hz reference scaled by sampleRate / 29761 and
// truncated, at least 1; the pre-delay line holds at least one second (more
// when a constant pre-delay asks). Once per block: decay 0...0.99, bandwidth,
// damping, depth and mix 0...1; a pre-delay that is not finite counts as 0
// and is capped at the line; a modulation rate that is not finite leaves the
// two LFOs where they stand. Taps are capped at their line's length - 1.
#include "BrellinSynth/Generators/Reverb/ReverbLines.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <memory>
#include <vector>

namespace brellin {

namespace ChannelSelect {
class Audio;
}

namespace PlateReverb {

inline constexpr int tapCount = 7;

struct Parameters {
    /// The signal: channel 0 of a generator (zeros past a short pull and for a
    /// pull without a channel), or any other input read once per block.
    ValidGeneratorInput input;
    /// The tank's decay gain.
    ValidGeneratorInput decay;
    /// Input band-limiter (1 passes everything).
    ValidGeneratorInput bandwidth;
    /// Tank damping (0 none).
    ValidGeneratorInput damping;
    /// Share of the full modulation excursion.
    ValidGeneratorInput modDepth;
    /// Hz.
    ValidGeneratorInput modRate;
    /// Seconds.
    ValidGeneratorInput preDelay;
    /// Wet share.
    ValidGeneratorInput mix;
    double sampleRate = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The lengths the reverb was made with, for tests and views.
struct Lengths {
    std::array<int, 4> inputDiffusers;
    /// Each side's modulated all-pass: its base delay and its line.
    int leftModulatedBase;
    int leftModulatedLine;
    int rightModulatedBase;
    int rightModulatedLine;
    /// First delay, second all-pass, second delay.
    std::array<int, 3> left;
    std::array<int, 3> right;
    /// The taps as computed (before the cap at their line), in the order of
    /// the left sum (first delay, first delay, second all-pass, second delay,
    /// the other side's first delay, second all-pass, second delay) and the same
    /// for the right.
    std::array<int, tapCount> leftTaps;
    std::array<int, tapCount> rightTaps;
    int preDelayLine;
    double modulationExcursion;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    /// Stops the program on a sample rate that is not finite.
    explicit Audio(const Parameters& parameters);

    std::shared_ptr<ChannelSelect::Audio> left();
    std::shared_ptr<ChannelSelect::Audio> right();

    int outputChannelCount() const override { return 2; }

    Lengths lengths() const;

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    struct Half {
        Half(int modulatedBase, int modulatedExtra, int firstDelay, int secondAllpass, int secondDelay);
        int modulatedBase;
        reverb::Line modulated;
        reverb::Line firstDelay;
        double lowpass = 0.0;
        reverb::Line secondAllpass;
        reverb::Line secondDelay;
        double phase = 0.0;
    };

    /// One half's sample: returns nothing, leaves its lines written.
    static void runHalf(Half& half, double u, double excursion, double decay, double damping);

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _decay;
    ValidGeneratorInput _bandwidth;
    ValidGeneratorInput _damping;
    ValidGeneratorInput _modDepth;
    ValidGeneratorInput _modRate;
    ValidGeneratorInput _preDelay;
    ValidGeneratorInput _mix;
    MulAddSpec _mulAdd;
    double _sampleRate;
    double _sampleRateRecip;
    reverb::Line _preDelayLine;
    double _bwState = 0.0;
    std::array<reverb::Line, 4> _diffusers;
    Half _left;
    Half _right;
    double _modMaxOffsetScaled;
    std::array<int, tapCount> _leftTaps;
    std::array<int, tapCount> _rightTaps;
    // The same, capped at the lines they read.
    std::array<int, tapCount> _leftReads;
    std::array<int, tapCount> _rightReads;

    std::vector<double> _dry;
    std::vector<double> _diffused;
};

}  // namespace PlateReverb
}  // namespace brellin
