#pragma once
// A compact feedback reverb whose tail climbs an octave on every pass: the
// input is diffused by two all-passes and written into the tank; a damped tap
// of the tank is the output and goes round again, and so does an octave-up
// copy of the tank's recent content, two Hann-windowed grains half a grain
// apart read at double speed. The output is the wet signal only.
//
//   auto shimmer = std::make_shared<ShimmerReverb>(ShimmerReverb::Parameters{
//       .input = guitar, .maxDelay = 0.12, .size = sizeKnob, .decay = decayKnob,
//       .shimmer = shimmerKnob, .damp = dampKnob, .sampleRate = 48000.0});
//
// Built here, from `maxDelay` and `sampleRate` (rounding halves away from
// zero): a tank of round(maxDelay x sr) + round(0.05 x sr) + 2 frames, the
// 142- and 107-frame all-passes and the grain's window. Once per block, at
// the engine's rate: the size held within 5 ms ... the tank's delay (NaN as
// 5 ms), decay at most 0.92 and shimmer at most 0.85 (not finite or below
// zero as 0), damp to a coefficient 1 - min(damp, 1) (1 when not finite or
// not above 0). The loop gain can pass 1 at the maxima: the tank is clamped
// to +-8, so a runaway stays bounded, and values below 1e-15 are stored as 0.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <vector>

namespace fuzzmoor {

class ShimmerReverb final : public brellin::AudioGenerator {
public:
    struct Parameters {
        /// A generator is pulled (zeros past a short pull and for a pull
        /// without a channel); anything else is read once per block.
        brellin::ValidGeneratorInput input;
        /// Seconds: the longest tank delay, sizes the tank once.
        double maxDelay = 0.0;
        /// Seconds: the tank delay.
        brellin::ValidGeneratorInput size;
        /// Gain of the damped tap fed back.
        brellin::ValidGeneratorInput decay;
        /// Gain of the octave-up grains fed back.
        brellin::ValidGeneratorInput shimmer;
        /// High-frequency damping of the tap, 0...1.
        brellin::ValidGeneratorInput damp;
        /// Hz: sizes the tank and the grain, nothing else.
        double sampleRate = 0.0;
    };

    static constexpr double minSizeSeconds = 0.005;
    static constexpr double maxDecay = 0.92;
    static constexpr double maxShimmer = 0.85;
    static constexpr double grainSeconds = 0.05;
    static constexpr double allpassGain = 0.7;
    static constexpr int allpassAFrames = 142;
    static constexpr int allpassBFrames = 107;
    static constexpr double safetyClamp = 8.0;
    static constexpr double denormalFloor = 1e-15;
    static constexpr double dcBlockCoeff = 0.999;

    /// A tank that is no number of frames (maxDelay x sampleRate not finite
    /// or beyond any memory) stops the program.
    explicit ShimmerReverb(const Parameters& parameters);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    int maxDelayFrames() const { return _maxDelayFrames; }
    int grainFrames() const { return _grainFrames; }
    int tankFrames() const { return _bufLen; }
    /// The largest magnitude ever written into the tank.
    double tankPeak() const { return _tankPeak; }

private:
    brellin::ValidGeneratorInput _input;
    bool _inputIsGenerator;
    brellin::ValidGeneratorInput _size;
    brellin::ValidGeneratorInput _decay;
    brellin::ValidGeneratorInput _shimmer;
    brellin::ValidGeneratorInput _damp;
    int _maxDelayFrames;
    int _grainFrames;
    int _bufLen;
    std::vector<double> _tank;
    std::vector<double> _allpassA;
    std::vector<double> _allpassB;
    std::vector<double> _hann;
    int _writePos = 0;
    int _allpassAPos = 0;
    int _allpassBPos = 0;
    int _grainCounter = 0;
    double _dampState = 0.0;
    double _dcX1 = 0.0;
    double _dcY1 = 0.0;
    double _tankPeak = 0.0;
    std::vector<double> _block;
};

}  // namespace fuzzmoor
