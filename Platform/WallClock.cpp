/*
 * Supplies calendar time from the system clock, or from a stored value whose mutex lets threads
 * read and change it concurrently.
 */
#include "Platform/WallClock.h"

#include <ctime>

namespace platform {

WallTime SystemWallClock::now() const {
    timespec realTime{};
    clock_gettime(CLOCK_REALTIME, &realTime);
    std::tm local{};
    // Converts the same second that is returned, so the offset reflects daylight saving at that
    // moment.
    localtime_r(&realTime.tv_sec, &local);
    return WallTime{static_cast<double>(realTime.tv_sec) + static_cast<double>(realTime.tv_nsec) * 1e-9,
                    static_cast<std::int32_t>(local.tm_gmtoff)};
}

WallTime FixedWallClock::now() const {
    std::lock_guard guard(_mutex);
    return _time;
}

void FixedWallClock::set(WallTime time) {
    std::lock_guard guard(_mutex);
    _time = time;
}

void FixedWallClock::advance(double seconds) {
    std::lock_guard guard(_mutex);
    _time.secondsSince1970 += seconds;
}

}  // namespace platform
