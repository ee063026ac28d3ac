#pragma once
// Tap tempo: turns the spacing of recent taps into beats per minute and sets
// the rig's tempo clock. Taps are stamped on a monotonic clock, because a
// wall clock may be stepped by time synchronisation between two taps; only
// the differences between taps matter. Main thread only.
//
// The coordinator owns one and hands each tap its tempo clock, whether tempo
// sync is on, and its list of all pedals in order (pre-board chain, post-board
// chain, then each board's and each router's pedals):
//
//   _tapTempo.tap(*_clock, tempoEnabled.get(), allPedals());
#include "Platform/Clock.h"
#include "Platform/Observation.h"

#include <chrono>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

namespace brellin {
class BrellinClock;
}  // namespace brellin

namespace fuzzmoor {

/// Anything held by something that points to it (a raw or smart pointer) and can re-apply its tempo sync.
template <typename P>
concept TempoSyncTarget = requires(P& pointer) { pointer->applyTempoSync(); };

class TapTempo {
public:
    /// A gap longer than this starts a new series (exactly this long keeps it).
    static constexpr platform::Nanoseconds restartGap = std::chrono::seconds(2);
    /// Intervals shorter than this are bounces, not beats, and are dropped.
    static constexpr platform::Nanoseconds shortestInterval = std::chrono::milliseconds(200);
    /// The most recent taps kept: at most four intervals make the tempo.
    static constexpr std::size_t keptTaps = 5;

    explicit TapTempo(std::shared_ptr<platform::MonotonicClock> clock = platform::SystemClock::shared());
    TapTempo(const TapTempo&) = delete;
    TapTempo& operator=(const TapTempo&) = delete;

    /// The times of the recent taps on the clock, oldest first. Emptying,
    /// appending and trimming are each one change. Written only by taps.
    platform::ObservableProperty<std::vector<platform::Nanoseconds>> tapTimestamps;

    /// One tap: stamps it and, when the kept intervals give a tempo, sets
    /// `tempoClock` to it. Returns the tempo set, or none when it stays.
    std::optional<double> tap(brellin::BrellinClock& tempoClock);

    /// One tap as above; when a tempo was set and `tempoSyncEnabled` holds,
    /// every pedal of `pedals` re-applies its tempo sync, in the range's order.
    template <std::ranges::input_range Pedals>
        requires TempoSyncTarget<std::ranges::range_reference_t<Pedals>>
    std::optional<double> tap(brellin::BrellinClock& tempoClock, bool tempoSyncEnabled, Pedals&& pedals) {
        const std::optional<double> bpm = tap(tempoClock);
        if (bpm && tempoSyncEnabled)
            for (auto&& pedal : pedals) pedal->applyTempoSync();
        return bpm;
    }

    const std::shared_ptr<platform::MonotonicClock>& clock() const { return _clock; }

private:
    std::shared_ptr<platform::MonotonicClock> _clock;
};

}  // namespace fuzzmoor
