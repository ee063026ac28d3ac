#pragma once
// A random value in (-1, 1] held until the next: freq new values per second.
//
//   auto wander = std::make_shared<LFStepNoise::Control>(LFStepNoise::Parameters{.freq = 4.0, .seed = 7});
//
// At 0 or below the value holds. The audio form draws at its first sample;
// a frequency of 0 makes its countdown endless, and it starts again (with a
// draw) at the first sample whose frequency is positive. Above the sample
// rate it draws every sample, and a slower frequency after that gets its
// whole first step.
#include "BrellinSynth/Generators/Noise/LFNoiseBase.h"

namespace brellin::LFStepNoise {

using Parameters = LFNoiseParameters;

class Base : public LFNoiseBase {
public:
    using Parameters = LFStepNoise::Parameters;

    /// The value being held, before mul/add.
    double currentValue() const noexcept { return _currentValue; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    /// One xorshift step per period, only the last converted.
    void advance(std::uint64_t periods) noexcept;
    double valueAt(double) const noexcept { return _currentValue; }

    double _currentValue;
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters = {});

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
    /// The value being held, without computing.
    double floatValue(const SynthGraph&) override { return _currentValue; }

private:
    double _samplesUntilStep = 0.0;
};

/// One compute per control block: the value at its end, ramped to.
class Control final : public LFNoiseControl<Base> {
public:
    using LFNoiseControl::LFNoiseControl;
};

}  // namespace brellin::LFStepNoise
