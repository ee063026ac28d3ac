#pragma once
// The stage every pedal shares, written out by hand for one side, as the
// references of the pedal benchmarks run it: the equal-power dry/wet
// crossfade panned by the mix, the bypass slew and its crossfade, the level,
// reading the input bus and adding into the output bus. The pans are
// audio-rate inputs in the pedal, so the sine and cosine are taken sample by
// sample here too.
#include "Platform/Vector.h"
#include "bench/BenchSupport.h"

#include <numbers>

namespace brellin::bench {

/// The pedal's bypass fade, seconds.
inline constexpr double pedalFadeTime = 0.03;

inline double clampedPan(double pan) { return pan < 1.0 ? (pan < -1.0 ? -1.0 : pan) : 1.0; }

struct StageState {
    double mix = 1.0;
    double bypass = 0.0;
    double level = 1.0;
    double slew = 0.0;
};

/// One block of the stage: `wetAt(i, dry)` is the wet graph's sample i, given
/// the dry one, so a reference's own wet arithmetic runs in the same loop.
template <class WetAt>
void fusedStage(const float* inBus, float* outBus, StageState& s, WetAt&& wetAt) {
    constexpr double halfPi = std::numbers::pi / 2.0;
    const double step = 1.0 / (pedalFadeTime * applicationSampleRate);
    double slew = s.slew;
    for (int i = 0; i < applicationBlockSize; ++i) {
        const double dry = inBus[i];
        const double wet = wetAt(i, dry);
        const platform::SineCosine m = platform::sinCos((clampedPan(s.mix * 2.0 - 1.0) + 1.0) * 0.5 * halfPi);
        const double mixed = m.sine * wet + m.cosine * dry;
        const double target = s.bypass;
        slew = target > slew + step ? slew + step : (target < slew - step ? slew - step : target);
        const platform::SineCosine b = platform::sinCos((clampedPan(slew * 2.0 - 1.0) + 1.0) * 0.5 * halfPi);
        const double switched = b.sine * dry + b.cosine * mixed;
        outBus[i] += static_cast<float>(switched * s.level);
    }
    s.slew = slew;
}

}  // namespace brellin::bench
