#pragma once
// A phase shifter: a chain of 4, 6 or 8 identical first-order all-pass stages
// whose common break frequency a sine LFO sweeps around a centre, with the
// chain's output fed back to its input and a dry/wet mix.
//
//   auto phaser = std::make_shared<Phaser::Audio>(Phaser::Parameters{
//       .input = guitar, .rate = rateKnob, .depth = 0.9, .centerFreq = 800.0,
//       .feedback = feedbackKnob, .stages = 6, .mix = 1.0, .sampleRate = 48000.0});
//
// Per sample the LFO phase (in cycles) moves on by rate / sampleRate first,
// then the break frequency is f = (sin(2 pi phase) x depth + 1) x centre, held
// within 1 Hz ... sampleRate / 2 - 1 Hz; every stage is
// y[n] = a x[n] + x[n-1] - a y[n-1] with a = (tan(pi f / fs) - 1) / (tan(pi f / fs) + 1).
// With mix 0.5 and no feedback the chain's phase turning through odd
// multiples of 180 degrees against the dry signal makes the notches.
//
// A generator input is read per sample, anything else once per compute.
// Depth and mix are used clamped to 0...1, feedback to 0...0.9 (NaN as the
// upper end); a NaN break frequency is held at the upper limit.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <vector>

namespace brellin::Phaser {

struct Parameters {
    /// The signal: channel 0 of a generator (samples past a short pull, and a
    /// pull without a channel, read 0), or any other input held for a compute.
    ValidGeneratorInput input;
    /// LFO rate, Hz; a negative rate runs the LFO backwards.
    ValidGeneratorInput rate;
    /// Sweep depth as a fraction of the centre frequency.
    ValidGeneratorInput depth;
    /// Centre break frequency, Hz.
    ValidGeneratorInput centerFreq;
    /// Share of the chain's output fed back to its input.
    ValidGeneratorInput feedback;
    /// All-pass stages: 4, 6 or 8; any other count stops the program.
    int stages = 0;
    /// Wet share.
    ValidGeneratorInput mix;
    /// Hz; a positive finite number.
    double sampleRate = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

inline constexpr int maxStages = 8;
inline constexpr double maxFeedback = 0.9;
inline constexpr double lowestBreakFrequency = 1.0;

class Audio final : public AudioGenerator {
public:
    /// Stops the program on a stage count other than 4, 6 or 8, or a sample
    /// rate that is not a positive finite number.
    explicit Audio(const Parameters& parameters);

    int stages() const { return _stages; }
    /// The highest break frequency used: sampleRate / 2 - 1.
    double nyquistLimit() const { return _nyquistLimit; }
    /// The LFO phase in cycles after the last sample computed.
    double lfoPhase() const { return _lfoPhase; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    template <int Stages, class Parameter>
    void render(const double* in, Parameter rate, Parameter depth, Parameter centerFreq, Parameter feedback,
                Parameter mix, int count);
    template <class Parameter>
    void renderStages(const double* in, Parameter rate, Parameter depth, Parameter centerFreq, Parameter feedback,
                      Parameter mix, int count);

    ValidGeneratorInput _inputSource;
    bool _inputIsGenerator;
    ValidGeneratorInput _rateSource;
    bool _rateIsGenerator;
    ValidGeneratorInput _depthSource;
    bool _depthIsGenerator;
    ValidGeneratorInput _centerFreqSource;
    bool _centerFreqIsGenerator;
    ValidGeneratorInput _feedbackSource;
    bool _feedbackIsGenerator;
    ValidGeneratorInput _mixSource;
    bool _mixIsGenerator;
    double _sampleRate;
    double _sampleRateRecip;
    double _nyquistLimit;
    int _stages;
    // Room for the most stages; only the first `_stages` are used.
    std::array<double, maxStages> _apIn{};
    std::array<double, maxStages> _apOut{};
    double _feedbackSample = 0.0;
    double _lfoPhase = 0.0;
    MulAddSpec _mulAdd;
    // Each input spelled out over a compute when its own samples cannot serve.
    std::vector<double> _scratch;
};

}  // namespace brellin::Phaser
