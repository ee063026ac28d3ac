#pragma once
// Calendar time for stamps that people read (messages, saved dates): seconds
// since 1970 in UTC plus the local time-zone offset at that moment.
#include <cstdint>
#include <mutex>

namespace platform {

struct WallTime {
    double secondsSince1970 = 0.0;
    /// Local time minus UTC, in seconds (east of Greenwich is positive).
    std::int32_t utcOffsetSeconds = 0;

    friend bool operator==(const WallTime&, const WallTime&) = default;
};

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual WallTime now() const = 0;
};

/// The system's real-time clock and the process's time zone (`TZ`).
class SystemWallClock final : public WallClock {
public:
    WallTime now() const override;
};

/// A wall clock that says what it is told.
class FixedWallClock final : public WallClock {
public:
    explicit FixedWallClock(WallTime time = {}) : _time(time) {}

    WallTime now() const override;
    void set(WallTime time);
    void advance(double seconds);

private:
    mutable std::mutex _mutex;
    WallTime _time;
};

}  // namespace platform
