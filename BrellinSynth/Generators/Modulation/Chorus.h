#pragma once
// A chorus: two taps swept over one delay line by two sine LFOs half a cycle
// apart, each mixed with the dry input into its own output channel. Nothing
// is fed back.
//
//   auto chorus = std::make_shared<Chorus::Audio>(Chorus::Parameters{
//       .input = guitar, .delayTime = 0.025, .depth = 0.3, .rate = 0.8, .mix = 0.5,
//       .sampleRate = 48000.0, .maxDelayTime = 0.1});
//   auto left = chorus->left();     // channel 0, the first tap
//   auto right = chorus->right();   // channel 1, the second
//
// Each tap's delay is D + depth x D x sin(2 pi phase), D = delayTime x the
// construction sample rate: it sweeps between (1 - depth) D and (1 + depth) D,
// limited to 1 ... m samples (m = ceil(maxDelayTime x sampleRate)). Every
// parameter may move sample by sample: a generator input is read per sample,
// anything else once per compute.
#include "BrellinSynth/Generators/Modulation/ModulatedDelay.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brellin {

namespace ChannelSelect {
class Audio;
}

namespace Chorus {

struct Parameters {
    /// The signal: channel 0 of a generator (samples past a short pull, and a
    /// pull without a channel, read 0), or any other input held for a compute.
    ValidGeneratorInput input;
    /// Centre delay, seconds.
    ValidGeneratorInput delayTime;
    /// Sweep depth as a fraction of the centre delay: clamped to 0...1, NaN as 1.
    ValidGeneratorInput depth;
    /// LFO rate, Hz; a negative rate runs the LFOs backwards.
    ValidGeneratorInput rate;
    /// Wet share: clamped to 0...1, NaN as 1.
    ValidGeneratorInput mix;
    /// Hz: converts every time to samples; a positive finite number.
    double sampleRate = 0.0;
    /// Seconds: sizes the ring. With the sample rate it must give a finite,
    /// non-negative number of samples.
    double maxDelayTime = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    /// Stops the program on a sample rate or longest delay out of range (see
    /// Parameters). Allocates the ring and the compute's scratch.
    explicit Audio(const Parameters& parameters);

    /// Channel 0 and channel 1 as one-channel generators; every selector of
    /// one instance shares its per-segment result. The instance must be owned
    /// by a shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> left();
    std::shared_ptr<ChannelSelect::Audio> right();

    int outputChannelCount() const override { return 2; }
    std::int64_t ringLength() const { return _ring.length(); }
    /// m: the longest delay a tap reads, in samples.
    double maxDelaySamples() const { return _ring.maxDelaySamples(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    /// The loop, over parameters spelled out (`const double*`) or held
    /// (modulated_delay::Held) alike.
    template <class Parameter>
    void render(const double* in, Parameter delayTime, Parameter depth, Parameter rate, Parameter mix, int count);

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _delayTime;
    bool _delayTimeIsGenerator;
    ValidGeneratorInput _depth;
    bool _depthIsGenerator;
    ValidGeneratorInput _rate;
    bool _rateIsGenerator;
    ValidGeneratorInput _mix;
    bool _mixIsGenerator;
    double _sampleRate;
    double _sampleRateRecip;
    modulated_delay::Ring _ring;
    // Phases in cycles; the second starts half a cycle on.
    double _lfoPhase0 = 0.0;
    double _lfoPhase1 = 0.5;
    MulAddSpec _mulAdd;
    // Each input spelled out over a compute, input by input, when its own
    // samples cannot serve.
    std::vector<double> _scratch;
};

}  // namespace Chorus
}  // namespace brellin
