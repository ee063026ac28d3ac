#pragma once
// The ring modulator's product: one mono signal multiplied by a sine carrier
// at 2 or 4 times the engine rate, between the half-band resamplers, so the
// sum and difference tones above half the engine rate are filtered out
// instead of folding back.
//
//   auto ring = std::make_shared<OversampledRingModulator>(OversampledRingModulator::Parameters{
//       .input = guitar, .freq = frequencyKnob, .oversample = 2});
//
// The carrier frequency is read once per block; the carrier's phase runs on
// across blocks and frequency changes, kept in [0, 2 pi) between samples, so
// a change of frequency never clicks. A negative frequency runs the phase
// backwards; a frequency that is not finite is not guarded and makes the
// output so. The output lags the input by the resamplers' round trip (see
// HalfBandResamplers.h).
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <numbers>

namespace fuzzmoor {

class OversampledRingModulator final : public brellin::AudioGenerator {
public:
    struct Parameters {
        /// The signal; always pulled. Samples past a short pull read as 0, and
        /// an input without a channel reads as silence (the state runs on).
        brellin::ValidGeneratorInput input;
        /// The carrier in Hz, read once per block with floatValue.
        brellin::ValidGeneratorInput freq;
        /// 2 or 4; anything else (0 when left out) stops the program when built.
        int oversample = 0;
    };

    static constexpr double twoPi = 2.0 * std::numbers::pi;

    explicit OversampledRingModulator(const Parameters& parameters);

    /// On an engine below 1 Hz (or NaN) the block is silence and the phase
    /// stays where it was.
    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;

    int oversampleFactor() const { return _oversampleFactor; }
    /// The carrier's phase in radians, where the next sample starts.
    double phase() const { return _phase; }

private:
    template <int Factor>
    void run(const double* x, int held, double* out, int count, double inc);

    brellin::ValidGeneratorInput _inputSource;
    brellin::ValidGeneratorInput _freqInput;
    int _oversampleFactor;
    double _phase = 0.0;
    // All four exist whatever the factor: the generator never changes its
    // factor, and the unused pair costs a few hundred bytes.
    brellin::HalfbandUpsampler2x _upsampler2x;
    brellin::HalfbandDownsampler2x _downsampler2x;
    brellin::HalfbandUpsampler4x _upsampler4x;
    brellin::HalfbandDownsampler4x _downsampler4x;
};

}  // namespace fuzzmoor
