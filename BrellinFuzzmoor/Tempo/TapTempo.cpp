/*
 * Keeps a short series of tap times and sets the clock from the mean of their usable intervals.
 * The series lives in the observable property; each tap edits a local copy and publishes it after
 * every step.
 */
#include "BrellinFuzzmoor/Tempo/TapTempo.h"

#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <cassert>
#include <cstdint>

namespace fuzzmoor {

TapTempo::TapTempo(std::shared_ptr<platform::MonotonicClock> clock) : _clock(std::move(clock)) {
    platform::precondition(_clock != nullptr, "TapTempo: no clock to stamp taps on");
}

std::optional<double> TapTempo::tap(brellin::BrellinClock& tempoClock) {
    assert(platform::isMainThread());
    const platform::Nanoseconds now = _clock->now();

    std::vector<platform::Nanoseconds> taps = tapTimestamps.get();
    if (!taps.empty() && now - taps.back() > restartGap) {
        taps.clear();
        tapTimestamps.set(taps);
    }
    taps.push_back(now);
    // Published before trimming, so observers briefly see six taps when five were already kept.
    tapTimestamps.set(taps);
    if (taps.size() > keptTaps) {
        taps.erase(taps.begin(), taps.end() - static_cast<std::ptrdiff_t>(keptTaps));
        tapTimestamps.set(taps);
    }
    if (taps.size() < 2) return std::nullopt;

    platform::Nanoseconds sum{0};
    std::int64_t kept = 0;
    for (std::size_t i = 1; i < taps.size(); ++i) {
        const platform::Nanoseconds interval = taps[i] - taps[i - 1];
        // Only the interval is dropped; the tap stays and the next interval starts from it. Taps
        // at 0, 500, 600 and 1100 ms leave 500 and 500, which gives 120 bpm.
        if (interval < shortestInterval) continue;
        sum += interval;
        ++kept;
    }
    if (kept == 0) return std::nullopt;

    const double meanSeconds = std::chrono::duration<double>(sum).count() / static_cast<double>(kept);
    const double bpm = 60.0 / meanSeconds;
    if (!(bpm > 0.0)) return std::nullopt;
    tempoClock.setBpm(bpm);
    return bpm;
}

}  // namespace fuzzmoor
