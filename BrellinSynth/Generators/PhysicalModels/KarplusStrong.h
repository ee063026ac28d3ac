#pragma once
// A plucked string: a delay line of one period that a rising trigger refills
// with an exciter, then lets ring through a one-pole loop filter and a
// feedback gain. The board's test loop plucks one with white noise; the
// resonator pedal tunes a bank of them.
//
//   auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
//       .exciter = noise, .trigger = clicks, .freq = pitch, .feedback = 0.99, .coef = 0.5,
//       .sampleRate = 48000.0, .maxDelay = 0.05});
//
// The line holds ceil(maxDelay * sampleRate) samples, fixed when built; fewer
// than 2 stop the program. No tuning correction is made for the phase delay of
// the filter or the interpolation: a coefficient away from 0 tunes slightly flat.
#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin::KarplusStrong {

struct Parameters {
    /// What a pluck writes into the line, sample by sample.
    ValidGeneratorInput exciter;
    /// A rise from 0 or below to above 0 refills the whole line (L samples,
    /// not one period); a rise during a refill starts the count again. NaN is
    /// never part of a rise.
    ValidGeneratorInput trigger;
    /// Hz; the delay is sampleRate / freq within 1 ... L - 1 samples.
    ValidGeneratorInput freq;
    /// Loop gain after the filter.
    ValidGeneratorInput feedback;
    /// One-pole loop filter coefficient, clamped to -1 ... 1 (NaN acts as 0):
    /// 0 leaves the loop unfiltered, 1 freezes it, -1 alternates its sign.
    ValidGeneratorInput coef;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Hz, the rate the string is tuned for.
    double sampleRate = 48000.0;
    /// Seconds: the longest period, which sets the line length.
    double maxDelay = 0.05;
};

/// One output channel. Generator inputs are read sample by sample from their
/// first channel (0 past a short pull or without a channel); other inputs
/// once per compute.
class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    const ValidGeneratorInput& exciter() const { return _exciter; }
    const ValidGeneratorInput& trigger() const { return _trigger; }
    const ValidGeneratorInput& freq() const { return _freq; }
    const ValidGeneratorInput& feedback() const { return _feedback; }
    const ValidGeneratorInput& coef() const { return _coef; }

    std::int64_t lineLength() const { return _loop.lineLength(); }
    /// The delay in samples the string reads at `frequency`.
    double delayFor(double frequency) const { return _loop.delayFor(frequency); }
    /// Samples of the current refill still to write.
    std::int64_t refillRemaining() const { return _refillRemaining; }
    /// The line, slot 0 first.
    const std::vector<double>& line() const { return _loop.line(); }

private:
    ValidGeneratorInput _exciter;
    bool _exciterIsGenerator;
    ValidGeneratorInput _trigger;
    bool _triggerIsGenerator;
    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
    ValidGeneratorInput _feedback;
    bool _feedbackIsGenerator;
    ValidGeneratorInput _coef;
    bool _coefIsGenerator;
    strings::StringLoop _loop;
    double _prevTrigger = 0.0;
    std::int64_t _refillRemaining = 0;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::KarplusStrong
