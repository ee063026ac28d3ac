#pragma once
// Random values in (-1, 1] joined by parabolas: each segment runs from y1
// towards y2 on the parabola through the previous, current and next values,
// freq new values per second. Between values it can overshoot -1...1.
//
//   auto drift = std::make_shared<LFCurveNoise::Control>(LFCurveNoise::Parameters{.freq = 1.0, .seed = 7});
//
// At 0 or below the segment's start value holds.
#include "BrellinSynth/Generators/Noise/LFNoiseBase.h"

namespace brellin::LFCurveNoise {

using Parameters = LFNoiseParameters;

class Base : public LFNoiseBase {
public:
    using Parameters = LFCurveNoise::Parameters;

    double y0() const noexcept { return _y0; }
    double y1() const noexcept { return _y1; }
    double y2() const noexcept { return _y2; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void shift() noexcept {
        _y0 = _y1;
        _y1 = _y2;
        _y2 = nextBipolar();
    }
    /// Only the last three of a run of values are kept: the others are skipped.
    void advance(std::uint64_t periods) noexcept;
    /// The parabola through (-1, y0), (0, y1), (1, y2) at t.
    double valueAt(double t) const noexcept { return (((_y0 + _y2) * 0.5 - _y1) * t + (_y2 - _y0) * 0.5) * t + _y1; }

private:
    // Drawn in this order.
    double _y0;
    double _y1;
    double _y2;
};

class Audio final : public LFSegmentAudio<Base> {
public:
    using LFSegmentAudio::LFSegmentAudio;
};

/// One compute per control block: the curve's value at its end, ramped to.
class Control final : public LFNoiseControl<Base> {
public:
    using LFNoiseControl::LFNoiseControl;
};

}  // namespace brellin::LFCurveNoise
