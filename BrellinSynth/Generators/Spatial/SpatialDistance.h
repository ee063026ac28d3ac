#pragma once
// A mono source heard from a distance in metres: quieter in inverse
// proportion to the distance beyond a reference distance, darker through a
// one-pole low-pass whose corner falls with the square of that gain (air
// absorption), and Doppler-shifted by its radial velocity (metres per second,
// positive away) through a delay line read at 1 - v/c, held within 0.25 ... 4.
//
//   auto far = std::make_shared<SpatialDistance::Audio>(SpatialDistance::Parameters{
//       .input = voice, .distance = 20.0, .velocity = approach, .maxDelayTime = 0.5});
//
// The distance sets level and tone only; the delay starts at its minimum (the
// sample just written, delay 1) and grows only with velocity, up to L - 2
// samples, L = ceil(maxDelayTime * sampleRate) + 4. A NaN distance counts as
// the reference distance (gain 1, the full corner).
//
// Construction stops the program unless maxDelayTime >= 0.001, speedOfSound >
// 0, referenceDistance > 0 and 0 < airAbsorptionCutoff < sampleRate / 2.
#include "BrellinSynth/Generators/Spatial/DopplerDelay.h"
#include "BrellinSynth/Generators/Shaping/SampleReader.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::SpatialDistance {

struct Parameters {
    ValidGeneratorInput input;
    /// Metres.
    ValidGeneratorInput distance = 1.0;
    /// Metres per second, positive away from the listener.
    ValidGeneratorInput velocity = 0.0;
    double referenceDistance = 1.0;
    /// Hz, at and inside the reference distance.
    double airAbsorptionCutoff = 10000.0;
    double speedOfSound = 343.0;
    double sampleRate = 48000.0;
    double maxDelayTime = 1.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    /// Samples the source is heard late by now, counting the sample just
    /// written as 1 (1 ... L - 2).
    double delaySamples() const { return _line.delaySamples() + 1.0; }
    std::int64_t delayLineLength() const { return _line.length(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _inputSource;
    bool _inputIsGenerator;
    ValidGeneratorInput _distanceSource;
    bool _distanceIsGenerator;
    ValidGeneratorInput _velocitySource;
    bool _velocityIsGenerator;
    double _referenceDistance;
    double _speedOfSoundRecip;
    DopplerDelay _line;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::SpatialDistance
