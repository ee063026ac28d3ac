#pragma once
// The stage every pedal shares, written out by hand for one side, around a
// wet signal the caller computes sample by sample: the equal-power dry/wet
// crossfade panned by the mix (its sine and cosine each sample, as the
// crossfade takes an audio-rate pan), the bypass slew, the bypass crossfade
// and the level product, reading the input bus and adding into the output bus.
#include "Platform/Vector.h"
#include "bench/BenchSupport.h"

#include <numbers>
#include <type_traits>

namespace brellin::bench {

inline constexpr double pedalFadeTime = 0.03;

inline double clampedPan(double pan) { return pan < 1.0 ? (pan < -1.0 ? -1.0 : pan) : 1.0; }

struct StageState {
    double mix = 1.0;
    double bypass = 0.0;
    double level = 1.0;
    double slew = 0.0;
};

/// One block: reads `inBus`, adds into `outBus`; `wet(dry)`, or `wet(i, dry)`
/// where the reference's wet arithmetic needs the sample's place in the
/// block, gives the wet sample.
template <class Wet>
void fusedStage(const float* inBus, float* outBus, StageState& s, Wet&& wet) {
    constexpr double halfPi = std::numbers::pi / 2.0;
    const double step = 1.0 / (pedalFadeTime * applicationSampleRate);
    double slew = s.slew;
    for (int i = 0; i < applicationBlockSize; ++i) {
        const double dry = inBus[i];
        double w;
        if constexpr (std::is_invocable_v<Wet&, int, double>)
            w = wet(i, dry);
        else
            w = wet(dry);
        const platform::SineCosine m = platform::sinCos((clampedPan(s.mix * 2.0 - 1.0) + 1.0) * 0.5 * halfPi);
        const double mixed = m.sine * w + m.cosine * dry;
        const double target = s.bypass;
        slew = target > slew + step ? slew + step : (target < slew - step ? slew - step : target);
        const platform::SineCosine b = platform::sinCos((clampedPan(slew * 2.0 - 1.0) + 1.0) * 0.5 * halfPi);
        const double switched = b.sine * dry + b.cosine * mixed;
        outBus[i] += static_cast<float>(switched * s.level);
    }
    s.slew = slew;
}

}  // namespace brellin::bench
