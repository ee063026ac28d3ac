#pragma once
// A spring tank: the input passes a short pre-delay and enters, per output
// side, a feedback loop of a fixed 50 ms delay, eight allpass stages of
// prime-number lengths (the dispersive "drip") and a one-pole low-pass that
// darkens what recirculates. The amplifiers put one after their tone stack.
//
//   auto spring = std::make_shared<SpringReverb::Audio>(SpringReverb::Parameters{
//       .input = signal, .decay = 2.0, .tension = 0.6, .damping = 0.3, .mix = 0.25,
//       .preDelay = 0.005, .sampleRate = 48000.0, .stereo = true});
//   auto left = spring->left();     // channel 0
//   auto right = spring->right();   // channel 1
//
// Every length and the loop gain come from the sample rate given here, never
// from the engine's: a spring built for 44.1 kHz keeps its 44.1 kHz timing on
// a 48 kHz engine. Lengths round as trunc(v + 0.5), and a size below 2 is 1.
//
// The wet signal is the allpass chain's output, taken before the low-pass; the
// dry signal is the input, not pre-delayed. An impulse comes out wet after the
// pre-delay plus M - 1 samples of loop delay (M = round(0.05 fs)) while the
// tension is above 0, since each allpass passes -c times its input at once;
// at tension 0 the stages are pure delays and their lengths add to that.
//
// Both sides' rings exist in mono mode too; only the left one runs there, and
// a stereo spring's left output is the mono spring's, sample for sample. The
// right side differs only by allpasses 7 samples longer.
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

namespace SpringReverb {

inline constexpr int allpassCount = 8;

struct Parameters {
    /// The signal, channel 0 of a generator (missing samples read 0; a pull
    /// without a channel is silence), or any other input read once per block
    /// and held.
    ValidGeneratorInput input;
    /// Time to -60 dB in seconds, read once per block: at least 0.001 (NaN
    /// counts as 0.001); the loop gain it gives is held at 0.999 at most.
    ValidGeneratorInput decay;
    /// Dispersion, read once per block: the allpass coefficient is 0.9 x
    /// tension, negative counting as 0, and 0.9 from 1 up and for NaN.
    ValidGeneratorInput tension;
    /// High-frequency damping, read once per block: the low-pass coefficient
    /// is 0.95 x damping, negative counting as 0, and 0.95 from 1 up and for NaN.
    ValidGeneratorInput damping;
    /// Wet share, read once per block: clamped to 0...1, NaN counts as 1.
    ValidGeneratorInput mix;
    /// Seconds; must be finite. A negative one delays by nothing.
    double preDelay = 0.0;
    /// The rate every length is made for; must be finite.
    double sampleRate = 0.0;
    /// Two output channels instead of one.
    bool stereo = false;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    /// Stops the program on a non-finite pre-delay or sample rate.
    explicit Audio(const Parameters& parameters);

    /// Channel 0 and channel 1 as one-channel generators; every selector of
    /// one instance shares its per-segment result. The instance must be owned
    /// by a shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> left();
    std::shared_ptr<ChannelSelect::Audio> right();

    int outputChannelCount() const override { return _stereo ? 2 : 1; }
    bool isStereo() const { return _stereo; }

    /// P + 1: the pre-delay ring, a delay of P samples.
    int preDelaySize() const { return _preDelaySize; }
    /// M: the loop delay's ring, a delay of M - 1 samples (both sides).
    int loopSize() const { return _left.loopSize; }
    std::array<int, allpassCount> leftAllpassLengths() const { return _left.allpassSizes; }
    std::array<int, allpassCount> rightAllpassLengths() const { return _right.allpassSizes; }
    /// M plus the left allpass lengths: the loop the decay time is spread over.
    double totalLoopSamples() const { return _totalLoopSamples; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    /// The block's coefficients, from the controls.
    struct Coefficients {
        double loopGain;
        double allpass;
        double damping;
        double wet;
        double dry;
    };

    /// One side's loop: its delay, its allpass chain and its low-pass.
    struct Side {
        Side(int loop, const std::array<int, allpassCount>& lengths);

        std::vector<double> loop;
        int loopPos = 0;
        int loopSize;
        // The eight rings end to end, stage k from allpassStarts[k].
        std::vector<double> allpass;
        std::array<int, allpassCount> allpassStarts{};
        std::array<int, allpassCount> allpassPos{};
        std::array<int, allpassCount> allpassSizes;
        // The low-pass's state, which is also the loop's output fed back.
        double lowpass = 0.0;
    };

    /// The allpass lengths for a sample rate: the primes 37...79 scaled from
    /// 44.1 kHz, plus `extra`.
    static std::array<int, allpassCount> allpassLengths(double sampleRate, int extra);
    static double checkedSampleRate(const Parameters& parameters);

    Coefficients coefficients(const SynthGraph& graph) const;
    /// Runs `side` over the pre-delayed block `p`, mixing its wet output with
    /// the dry input `x` into `out`.
    static void runSide(Side& side, const double* p, const double* x, double* out, int count, const Coefficients& k);

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _decay;
    ValidGeneratorInput _tension;
    ValidGeneratorInput _damping;
    ValidGeneratorInput _mix;
    MulAddSpec _mulAdd;
    double _sampleRate;
    bool _stereo;

    // Shared by both sides.
    std::vector<double> _preDelay;
    int _preDelayPos = 0;
    int _preDelaySize;

    Side _left;
    Side _right;
    double _totalLoopSamples;

    // A block of the dry input and of the pre-delayed signal, made at the
    // building engine's block size.
    std::vector<double> _dryBlock;
    std::vector<double> _delayedBlock;
};

}  // namespace SpringReverb
}  // namespace brellin
