#pragma once
// What the feedback comb and the Schroeder all-pass share: the gain that
// makes a recirculating signal fall 60 dB in the decay time, and the read of
// their rings. Neither ring is ever read at distance 0: that slot is the one
// the sample being computed goes into, and it still holds the sample of a
// whole ring ago, so a delay swept towards 0 would play a stale echo. Every
// interpolation therefore reads at least one sample back, and the cubic read
// at delays below 2 samples takes its near point p0 from one sample back.
#include "BrellinSynth/Generators/Delays/DelayInterpolation.h"
#include "BrellinSynth/Generators/Delays/DelayRing.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cmath>
#include <vector>

namespace brellin {

/// What a comb or an all-pass is built from.
struct RingFilterParameters {
    ValidGeneratorInput input;
    /// Seconds: the longest delay the ring holds.
    double maxDelay = 0.0;
    /// Seconds, at the engine's sample rate.
    ValidGeneratorInput delay;
    /// Seconds for a recirculating signal to fall 60 dB; its sign is the feedback's.
    ValidGeneratorInput decayTime;
    /// Hz: sizes the ring, nothing else.
    double sampleRate = 0.0;
    DelayInterpolation interpolation = DelayInterpolation::none;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// 0.001^(delaySecs / |decayTime|), negative for a negative decay time; 0
/// when the delay is not above 0 or the decay time is 0 or NaN (a NaN gain
/// would fill the ring with NaN for good).
inline double decayFeedbackGain(double delaySecs, double decayTime) {
    constexpr double lnThousandth = -6.907755278982137;
    if (!(delaySecs > 0.0) || decayTime == 0.0 || std::isnan(decayTime)) return 0.0;
    const double g = std::exp(lnThousandth * delaySecs / std::fabs(decayTime));
    return decayTime < 0.0 ? -g : g;
}

/// The shortest delay a feedback ring reads, whatever the interpolation.
inline constexpr double ringFilterMinimumDelay = 1.0;

/// Below this a stored ring value is stored as 0.
inline constexpr double ringFilterSilenceFloor = 1e-30;
inline double flushedForRing(double v) { return std::fabs(v) < ringFilterSilenceFloor ? 0.0 : v; }

/// The delayed sample of `ring` at `tap`, never reaching distance 0.
template <DelayInterpolation interpolation>
inline double readFeedbackRing(const DelayTap<interpolation>& tap, const DelayRing::Cursor& ring, double& allpassPrev) {
    if constexpr (interpolation == DelayInterpolation::cubic) {
        // p0 stands one sample back where the delay is below 2 (the whole
        // part is then 1): distance 0 is never read.
        const std::int64_t y = tap.whole;
        return tap.w[0] * ring.tap(y > 1 ? y - 1 : 1) + tap.w[1] * ring.tap(y) + tap.w[2] * ring.tap(y + 1) +
               tap.w[3] * ring.tap(y + 2);
    } else {
        // At delays of 1 or more the other reads never come near distance 0.
        return tap.read(ring, 0.0, allpassPrev);
    }
}

/// Where a compute's delay and decay time come from: per sample (a pointer,
/// zeros past a short pull) or one value for the block.
struct RingFilterControls {
    const double* delaySeconds = nullptr;
    const double* decayTimes = nullptr;
    double delayScalar = 0.0;
    double decayScalar = 0.0;

    bool constant() const { return delaySeconds == nullptr && decayTimes == nullptr; }
    double delayAt(int i) const { return delaySeconds != nullptr ? delaySeconds[i] : delayScalar; }
    double decayAt(int i) const { return decayTimes != nullptr ? decayTimes[i] : decayScalar; }
};

/// The signal, delay and decay time of a ring filter, resolved when it is
/// built, and the gain cached for constant controls.
class RingFilterInputs {
public:
    RingFilterInputs(const ValidGeneratorInput& input, const ValidGeneratorInput& delay,
                     const ValidGeneratorInput& decayTime);

    struct Block {
        /// `count` input samples (zeros past a short pull).
        const double* in;
        RingFilterControls controls;
        /// The cached gain, for constant controls.
        double gain;
    };
    /// Pulls the three for `count` samples. A generator control with a channel
    /// moves per sample (0 past a short pull); otherwise its scalar serves the
    /// block, and when both do the gain is worked out again only if one of
    /// them changed (a NaN always counts as a change).
    Block read(const SynthGraph& graph, int count);

    double cachedGain() const { return _cachedGain; }

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _delay;
    ValidGeneratorInput _decayTime;
    bool _delayIsGenerator;
    bool _decayTimeIsGenerator;
    // -1 makes the first compute with constant controls work the gain out.
    double _prevDelaySecs = -1.0;
    double _prevDecayTime = -1.0;
    double _cachedGain = 0.0;
    std::vector<double> _inputScratch;
    std::vector<double> _delayScratch;
    std::vector<double> _decayScratch;
};

/// Calls step(tap, gain, i) for every sample: one tap and the cached gain for
/// constant controls, else both worked out per sample.
template <DelayInterpolation interpolation, class Step>
inline void forEachRingStep(const RingFilterControls& controls, const DelayClamp& clamp, double cachedGain,
                            int count, Step step) {
    if (controls.constant()) {
        const DelayTap<interpolation> tap(clamp.samples(controls.delayScalar));
        for (int i = 0; i < count; ++i) step(tap, cachedGain, i);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const double seconds = controls.delayAt(i);
        const DelayTap<interpolation> tap(clamp.samples(seconds));
        step(tap, decayFeedbackGain(seconds, controls.decayAt(i)), i);
    }
}

/// Runs `run.template operator()<interpolation>()` for the interpolation chosen at run time.
template <class Run>
inline void withInterpolation(DelayInterpolation interpolation, Run&& run) {
    switch (interpolation) {
        case DelayInterpolation::none: run.template operator()<DelayInterpolation::none>(); return;
        case DelayInterpolation::linear: run.template operator()<DelayInterpolation::linear>(); return;
        case DelayInterpolation::cubic: run.template operator()<DelayInterpolation::cubic>(); return;
        case DelayInterpolation::allpass: run.template operator()<DelayInterpolation::allpass>(); return;
    }
}

}  // namespace brellin
