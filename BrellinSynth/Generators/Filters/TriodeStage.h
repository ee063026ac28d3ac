#pragma once
// The gain stage of every amplifier model: the signal is driven into a biased
// hyperbolic tangent at twice or four times the engine rate, filtered back
// down, and its DC removed by a first-order coupling high-pass at 35.18 Hz.
//
//   auto preamp = std::make_shared<TriodeStage>(TriodeStage::Parameters{
//       .input = guitar, .drive = gainKnob, .bias = 0.2, .oversample = 4});
//
// The curve is f(s) = tanh(s * drive + bias) - tanh(bias), tanh being
// inlineTanh (within 4 ulps of the library's): silence stays exactly silent
// whatever the bias, and a large drive clips asymmetrically, towards
// 1 - tanh(bias) and -1 - tanh(bias). The output lags the input by the
// resamplers' round trip (see HalfBandResamplers.h).
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

class TriodeStage final : public AudioGenerator {
public:
    struct Parameters {
        /// The signal; always pulled. Samples past a short pull read as 0, and
        /// an input without a channel gives a silent block and leaves the state.
        ValidGeneratorInput input;
        /// Linear gain into the curve. A generator gives its block's last
        /// sample: drive is held for the whole block.
        ValidGeneratorInput drive;
        /// Offset added before the curve; read like the drive.
        ValidGeneratorInput bias;
        /// 2 or 4; anything else (0 when left out) stops the program when built.
        int oversample = 0;
    };

    /// The coupling high-pass's corner, Hz.
    static constexpr double couplingCornerHz = 35.18169266243239;

    explicit TriodeStage(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    int oversampleFactor() const { return _oversampleFactor; }
    /// The coupling high-pass's pole for the sample rate of the last compute
    /// (0 before the first).
    double couplingPole() const { return _cachedCouplingPole; }

private:
    template <int Factor>
    void shapeAndCouple(const double* x, int held, double* out, int count, double drive, double bias);

    ValidGeneratorInput _input;
    ValidGeneratorInput _driveInput;
    ValidGeneratorInput _biasInput;
    bool _driveIsGenerator;
    bool _biasIsGenerator;
    int _oversampleFactor;
    // Both pairs exist whatever the factor: a stage is built once and never
    // changes its factor, and the unused pair costs a few hundred bytes.
    HalfbandUpsampler2x _upsampler2x;
    HalfbandDownsampler2x _downsampler2x;
    HalfbandUpsampler4x _upsampler4x;
    HalfbandDownsampler4x _downsampler4x;
    double _dcX1 = 0.0;
    double _dcY1 = 0.0;
    double _cachedCouplingPole = 0.0;
    double _cachedCouplingSampleRate = 0.0;
};

}  // namespace brellin
