/*
 * Follows a beat from a stream of detection values, one feature frame at a time. Each push stores
 * the rise above a running mean in a ring and moves the phase on, and every few frames
 * re-estimates the period from that ring. The estimate is smoothed into the period, and the phase
 * is then realigned to the stored onsets. Trigger flags are only raised here, so the caller clears
 * them between reads.
 */
#include "BrellinSynth/Generators/Analysis/BeatTrackerCore.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin {

BeatTrackerCore::BeatTrackerCore(double tempoLimitA, double tempoLimitB, double preferredBPM, double windowSeconds,
                                 double rate) {
    platform::precondition(std::isfinite(tempoLimitA) && std::isfinite(tempoLimitB) && std::isfinite(preferredBPM) &&
                               std::isfinite(windowSeconds) && std::isfinite(rate),
                           "BeatTrackerCore: tempo limits, preferred tempo, window and rate must be finite");
    featureRate = std::max(rate, 1.0);
    const double framesPerMinute = 60.0 * featureRate;
    const double lo = std::max(std::min(tempoLimitA, tempoLimitB), 1.0);
    // Keeps the range at least 1 BPM wide, so equal limits of 60 become 60 to 61.
    const double hi = std::max(std::max(tempoLimitA, tempoLimitB), lo + 1.0);
    lagMin = std::max(static_cast<int>(std::floor(framesPerMinute / hi)), 1);
    // Rounded outwards to cover the whole range: at 86 frames a second, 60 to 200 BPM gives
    // periods of 25.8 to 86 frames and lags 25 to 86.
    lagMax = std::max(static_cast<int>(std::ceil(framesPerMinute / lo)), lagMin + 1);
    minPeriod = framesPerMinute / hi;
    maxPeriod = framesPerMinute / lo;
    const int w = static_cast<int>(std::ceil(std::max(windowSeconds, 0.1) * featureRate));
    const int m = std::max(w, 2 * lagMax);
    int size = 2;
    while (size < m) size *= 2;
    ring.assign(static_cast<std::size_t>(size), 0.0);
    // The size is a power of two so that this mask can wrap indices; a 516-frame window gets a
    // ring of 1024.
    ringMask = size - 1;
    windowLen = std::max(lagMin + 1, std::min(size - lagMax, m));
    meanAdaptCoeff = 1.0 - std::exp(-1.0 / featureRate);
    preferredLag = framesPerMinute / std::max(preferredBPM, 1.0);
    period = preferredLag;
    tempoBPM = std::clamp(preferredBPM, lo, hi);
}

void BeatTrackerCore::push(double x) {
    meanODF += (x - meanODF) * meanAdaptCoeff;
    const double d = x - meanODF;
    ring[static_cast<std::size_t>(writeIndex & ringMask)] = d < 1e-30 ? 0.0 : d;
    ++writeIndex;
    ++featureCount;
    advancePhase();
    --analysisCountdown;
    // The countdown runs on below zero until enough frames exist, so with lags 25 to 86 the first
    // analysis falls on frame 111, then one every analysisHop frames.
    if (analysisCountdown <= 0 && featureCount >= lagMin + lagMax) {
        analysisCountdown = analysisHop;
        estimateTempo();
    }
}

void BeatTrackerCore::advancePhase() {
    const double next = phase + 1.0 / std::max(period, beatTrackMinimumPeriod);
    if (next >= 1.0) beatTriggered = true;
    // A boundary is crossed when the floor changes: at a period of 43, phase 0.24 moves to 0.263,
    // 4 * phase goes from 0.96 to 1.05, and a sixteenth fires. Crossing 1 raises all three flags.
    if (std::floor(2.0 * phase) < std::floor(2.0 * next)) eighthTriggered = true;
    if (std::floor(4.0 * phase) < std::floor(4.0 * next)) sixteenthTriggered = true;
    phase = next - std::floor(next);
}

double BeatTrackerCore::autocorrelation(int lag, int count) const {
    const int terms = count - lag;
    if (terms <= 0) return 0.0;
    double sum = 0.0;
    for (int k = 0; k < terms; ++k) sum += newest(k) * newest(k + lag);
    // Divided by the number of terms so that long lags, which have fewer, are not marked down.
    return sum / terms;
}

double BeatTrackerCore::refineLag(int lag, int count) const {
    if (lag - 1 < lagMin || lag + 1 > lagMax) return lag;
    const double c = autocorrelation(lag - 1, count);
    const double d = autocorrelation(lag, count);
    const double e = autocorrelation(lag + 1, count);
    const double q = c - 2.0 * d + e;
    if (std::fabs(q) < 1e-12) return lag;
    const double offset = 0.5 * (c - e) / q;
    // The lag was chosen by weighted score, so it need not be a peak of these raw values; a
    // far-off vertex is refused. Values 2, 4, 3 give an offset of 1/6.
    return std::fabs(offset) > 1.0 ? lag : lag + offset;
}

void BeatTrackerCore::estimateTempo() {
    const int n = static_cast<int>(std::min<std::int64_t>(windowLen, featureCount));
    if (lagMax >= n) return;
    int best = -1;
    double bestScore = 0.0;
    double bestA = 0.0;
    for (int lag = lagMin; lag <= lagMax; ++lag) {
        const double a = autocorrelation(lag, n);
        const double octaves = std::log2(lag / preferredLag) / preferenceWidth;
        // At twice the preferred lag, octaves is 1 / 0.9 and the weight about 0.54.
        const double score = std::exp(-0.5 * octaves * octaves) * a;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
            bestA = a;
        }
    }
    // Without a clear period, as in silence, the old period, tempo and phase carry on.
    if (best < 0 || !(bestA > beatTrackAutocorrelationFloor)) return;
    const double candidate = std::clamp(refineLag(best, n), minPeriod, maxPeriod);
    // With the default weight, a period of 43 and a candidate of 40 give 42.7.
    period = std::max((1.0 - tempoSmoothing) * candidate + tempoSmoothing * period, beatTrackMinimumPeriod);
    tempoBPM = featureRate * 60.0 / period;
    alignPhase(candidate);
}

void BeatTrackerCore::alignPhase(double candidate) {
    const int q = std::max(1, static_cast<int>(std::lround(candidate)));
    const int n = static_cast<int>(std::min<std::int64_t>(windowLen, featureCount));
    if (n < q) return;
    int bestOffset = 0;
    double best = -1.0;
    for (int i = 0; i < q; ++i) {
        double s = 0.0;
        for (int j = i; j < n; j += q) s += newest(j);
        if (s > best) {
            best = s;
            bestOffset = i;
        }
    }
    // The offset is how many frames ago the last beat fell, so 10 frames at a period of 43 is
    // phase 0.23. The comb uses the unsmoothed candidate, so the offset can exceed the period,
    // hence the wrap below.
    const double p = bestOffset / std::max(period, beatTrackMinimumPeriod);
    const double aligned = p - std::floor(p);
    // Moved on across the wrap (the beat is now, or was a frame or two ago):
    // the advance will not cross it again, so the beat is raised here rather
    // than lost.
    if (aligned < phase - 0.5) beatTriggered = eighthTriggered = sixteenthTriggered = true;
    phase = aligned;
}

}  // namespace brellin
