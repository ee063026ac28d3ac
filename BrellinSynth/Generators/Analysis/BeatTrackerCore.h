#pragma once
// The beat follower behind BeatTrack::Control: a novelty curve at a fixed
// feature rate, a tempo-weighted autocorrelation of it every few frames for
// the beat period (a log-normal preference around the preferred tempo, then
// parabolic refinement and smoothing), a comb over the recent novelty for the
// beat phase, and a phase that advances one frame at a time and raises the
// beat, eighth and sixteenth flags as it crosses their boundaries.
//
//   BeatTrackerCore core(60.0, 200.0, 120.0, 6.0, beatTrackFeatureRate);
//   core.featureHop = 558;                     // samples a frame, set by the control
//   core.push(detection);                      // one feature frame
//   if (core.beatTriggered) ...
//
// Before the first analysis the beats run at the preferred period. Its steps
// and fields are public so each can be driven and read on its own.
#include <cstdint>
#include <vector>

namespace brellin {

/// Feature frames per second.
inline constexpr double beatTrackFeatureRate = 86.0;
/// Output channels: beat, eighth, sixteenth, tempo.
inline constexpr int beatTrackOutputChannels = 4;
/// The defaults: analysis window (s), tempo limits and preferred tempo (BPM).
inline constexpr double beatTrackDefaultWindowSeconds = 6.0;
inline constexpr double beatTrackDefaultTempoLimitLow = 60.0;
inline constexpr double beatTrackDefaultTempoLimitHigh = 200.0;
inline constexpr double beatTrackDefaultPreferredBPM = 120.0;
/// Width of the tempo preference, in octaves.
inline constexpr double beatTrackPreferenceWidth = 0.9;
/// Weight of the old period when a new one is smoothed in.
inline constexpr double beatTrackTempoSmoothing = 0.9;
/// Feature frames between two tempo analyses.
inline constexpr int beatTrackAnalysisHop = 8;
/// The shortest period in frames the phase ever advances by.
inline constexpr double beatTrackMinimumPeriod = 1.0;
/// An autocorrelation at or below this finds no tempo.
inline constexpr double beatTrackAutocorrelationFloor = 1e-9;

class BeatTrackerCore {
public:
    /// The limits in either order; a window below 0.1 s counts as 0.1 s.
    /// Non-finite arguments stop the program. Allocates the ring.
    BeatTrackerCore(double tempoLimitA, double tempoLimitB, double preferredBPM, double windowSeconds,
                    double featureRate = beatTrackFeatureRate);

    /// One feature frame of detection value `x`: novelty into the ring, the
    /// phase one frame on, and a tempo analysis when one is due.
    void push(double x);
    /// The phase one frame on; raises the flags it crosses.
    void advancePhase();
    /// The tempo-weighted autocorrelation over the newest frames, the
    /// refinement, the smoothed period and the phase alignment.
    void estimateTempo();
    /// `lag` moved to the parabola's peak through its neighbours, when both
    /// lie in the lag range and the peak is within one lag.
    double refineLag(int lag, int count) const;
    /// Mean product of the newest `count` - `lag` frames with those `lag` earlier.
    double autocorrelation(int lag, int count) const;
    /// The phase from the comb offset whose frames hold the most novelty. A
    /// phase moved on across the beat raises the three flags, as the advance
    /// would have.
    void alignPhase(double period);

    int featureHop = 0;
    int ringMask;
    int windowLen;
    int lagMin;
    int lagMax;
    int analysisHop = beatTrackAnalysisHop;
    double preferredLag;
    double preferenceWidth = beatTrackPreferenceWidth;
    double tempoSmoothing = beatTrackTempoSmoothing;
    double meanAdaptCoeff;
    double featureRate;
    double minPeriod;
    double maxPeriod;
    std::vector<double> ring;
    std::int64_t sampleAccum = 0;
    double odfAccum = 0.0;
    std::int64_t writeIndex = 0;
    std::int64_t featureCount = 0;
    double meanODF = 0.0;
    double period;
    double phase = 0.0;
    int analysisCountdown = beatTrackAnalysisHop;
    bool beatTriggered = false;
    bool eighthTriggered = false;
    bool sixteenthTriggered = false;
    double tempoBPM;

private:
    double newest(std::int64_t back) const {
        return ring[static_cast<std::size_t>((writeIndex - 1 - back) & ringMask)];
    }
};

}  // namespace brellin
