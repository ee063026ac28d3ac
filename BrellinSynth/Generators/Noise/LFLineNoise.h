#pragma once
// Random values in (-1, 1] joined by straight lines: freq new values per
// second. The first line runs from 0 to the first value drawn.
//
//   auto sweep = std::make_shared<LFLineNoise::Audio>(LFLineNoise::Parameters{.freq = 2.0, .seed = 7});
//
// At 0 or below the line's start value holds.
#include "BrellinSynth/Generators/Noise/LFNoiseBase.h"

namespace brellin::LFLineNoise {

using Parameters = LFNoiseParameters;

class Base : public LFNoiseBase {
public:
    using Parameters = LFLineNoise::Parameters;

    double startValue() const noexcept { return _startValue; }
    double endValue() const noexcept { return _endValue; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void shift() noexcept {
        _startValue = _endValue;
        _endValue = nextBipolar();
    }
    /// Only the last two of a run of values are kept: the others are skipped.
    void advance(std::uint64_t periods) noexcept;
    double valueAt(double t) const noexcept { return _startValue + (_endValue - _startValue) * t; }

private:
    double _startValue = 0.0;
    double _endValue;
};

class Audio final : public LFSegmentAudio<Base> {
public:
    using LFSegmentAudio::LFSegmentAudio;

    /// The line's value now, without computing (0 before the first block).
    double floatValue(const SynthGraph&) override { return valueAt(segmentFraction()); }
};

/// One compute per control block: the line's value at its end, ramped to.
class Control final : public LFNoiseControl<Base> {
public:
    using LFNoiseControl::LFNoiseControl;
};

}  // namespace brellin::LFLineNoise
