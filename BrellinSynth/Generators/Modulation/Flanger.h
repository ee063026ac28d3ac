#pragma once
// A flanger: one tap swept over a delay line by a sine LFO, fed back into the
// line and mixed with the dry input.
//
//   auto flanger = std::make_shared<Flanger::Audio>(Flanger::Parameters{
//       .input = guitar, .delayTime = 0.003, .depth = 0.8, .rate = 0.25, .feedback = 0.6,
//       .mix = 0.5, .sampleRate = 48000.0, .maxDelayTime = 0.02});
//
// The tap's delay is (1 + depth x sin(2 pi phase)) x D, D = delayTime x the
// construction sample rate, limited to 1 ... m samples (m = ceil(maxDelayTime
// x sampleRate)). The line receives x + feedback x tap, with values below
// 1e-30 in magnitude stored as 0, so a silent tail ends in exact zeros. Every
// parameter may move sample by sample: a generator input is read per sample,
// anything else once per compute.
#include "BrellinSynth/Generators/Modulation/ModulatedDelay.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin::Flanger {

struct Parameters {
    /// The signal: channel 0 of a generator (samples past a short pull, and a
    /// pull without a channel, read 0), or any other input held for a compute.
    ValidGeneratorInput input;
    /// Centre delay, seconds.
    ValidGeneratorInput delayTime;
    /// Sweep depth as a fraction of the centre delay: clamped to 0...1, NaN as 1.
    ValidGeneratorInput depth;
    /// LFO rate, Hz; a negative rate runs the LFO backwards.
    ValidGeneratorInput rate;
    /// Share of the tap fed back: clamped to 0...0.9 (NaN as 0.9), so the
    /// feedback never inverts and never runs away.
    ValidGeneratorInput feedback;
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

class Audio final : public AudioGenerator {
public:
    /// Stops the program on a sample rate or longest delay out of range (see
    /// Parameters). Allocates the ring and the compute's scratch.
    explicit Audio(const Parameters& parameters);

    std::int64_t ringLength() const { return _ring.length(); }
    /// m: the longest delay the tap reads, in samples.
    double maxDelaySamples() const { return _ring.maxDelaySamples(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    /// The loop, over parameters spelled out (`const double*`) or held
    /// (modulated_delay::Held) alike.
    template <class Parameter>
    void render(const double* in, Parameter delayTime, Parameter depth, Parameter rate, Parameter feedback,
                Parameter mix, int count);

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _delayTime;
    bool _delayTimeIsGenerator;
    ValidGeneratorInput _depth;
    bool _depthIsGenerator;
    ValidGeneratorInput _rate;
    bool _rateIsGenerator;
    ValidGeneratorInput _feedback;
    bool _feedbackIsGenerator;
    ValidGeneratorInput _mix;
    bool _mixIsGenerator;
    double _sampleRate;
    double _sampleRateRecip;
    modulated_delay::Ring _ring;
    double _lfoPhase = 0.0;  // cycles
    MulAddSpec _mulAdd;
    // Each input spelled out over a compute, input by input, when its own
    // samples cannot serve.
    std::vector<double> _scratch;
};

}  // namespace brellin::Flanger
