#pragma once
// The waveshaper of the drive pedals: one mono signal up-sampled by 2 or 4,
// every up-sampled value put through a SaturationCurve at the drive, and the
// result filtered back down to the engine rate.
//
//   auto drive = std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
//       .input = guitar, .drive = driveKnob, .curve = SaturationCurve::tanhPreGain(), .oversample = 2});
//
// The output lags the input by the resamplers' round trip (11 base-rate
// samples at 2x, 16.5 at 4x; see HalfBandResamplers.h). Nothing else is added:
// no gain, no DC correction, no filtering beyond the resamplers.
#include "BrellinFuzzmoor/Generators/SaturationCurve.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace fuzzmoor {

class OversampledSaturator final : public brellin::AudioGenerator {
public:
    struct Parameters {
        /// The signal; always pulled. Samples past a short pull read as 0, and
        /// an input without a channel reads as silence (the state runs on).
        brellin::ValidGeneratorInput input;
        /// Read once per block with floatValue, so a change takes effect at the
        /// next block; below 0.0001, or NaN, it counts as 0.0001.
        brellin::ValidGeneratorInput drive;
        SaturationCurve curve = SaturationCurve::tanhPreGain();
        /// 2 or 4; anything else (0 when left out) stops the program when built.
        int oversample = 0;
    };

    static constexpr double minDrive = 0.0001;

    explicit OversampledSaturator(const Parameters& parameters);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    const SaturationCurve& curve() const { return _curve; }
    int oversampleFactor() const { return _oversampleFactor; }

private:
    template <int Factor, class Shape>
    void run(const double* x, int held, double* out, int count, Shape shape);
    template <int Factor>
    void runCurve(const double* x, int held, double* out, int count, double d);

    brellin::ValidGeneratorInput _inputSource;
    brellin::ValidGeneratorInput _driveInput;
    SaturationCurve _curve;
    int _oversampleFactor;
    // All four exist whatever the factor: the generator never changes its
    // factor, and the unused pair costs a few hundred bytes.
    brellin::HalfbandUpsampler2x _upsampler2x;
    brellin::HalfbandDownsampler2x _downsampler2x;
    brellin::HalfbandUpsampler4x _upsampler4x;
    brellin::HalfbandDownsampler4x _downsampler4x;
};

}  // namespace fuzzmoor
