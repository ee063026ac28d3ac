#pragma once
// Estimates the frequency of a signal from its upward zero crossings (a
// sample above 0 after one at or below 0): the sample rate over the samples
// counted from one accepted crossing to the next, held between crossings, 0
// before the first. A crossing is accepted only when at least 5 samples have
// been counted since the last accepted one, so the estimate never exceeds a
// fifth of the sample rate; the first is measured from construction, and the
// very first sample is never a crossing. Nothing decays: a signal that stops
// crossing keeps its last estimate.
//
//   auto hz = std::make_shared<ZeroCrossing::Audio>(ZeroCrossing::Parameters{.in = lowPassed});
#include "BrellinSynth/Generators/Triggers/RuleRates.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin::ZeroCrossing {

struct Parameters {
    /// Always pulled.
    ValidGeneratorInput in;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// Fewer samples than this since the last accepted crossing, and a crossing is ignored.
inline constexpr std::int64_t shortestPeriod = 5;

/// The input, the stage and the estimator's state.
class Base {
public:
    using Parameters = ZeroCrossing::Parameters;

    /// The estimate after the last compute (before mul/add).
    double frequency() const { return _freq; }

protected:
    explicit Base(const Parameters& parameters);

    /// The estimator over one pull; returns the estimate after its last sample.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    MulAddSpec _mulAdd;
    double _prevSample = 0.0;
    /// Samples counted since the last accepted crossing.
    std::int64_t _count = 0;
    double _freq = 0.0;
    bool _initialized = false;
};

/// The estimate after each sample.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// The estimate after the pull's last sample, held across the pull.
class Control final : public triggers::RuleControl<Base> {
public:
    using RuleControl::RuleControl;
};

}  // namespace brellin::ZeroCrossing
