#pragma once
// The quality of an interval: diminished or augmented any number of times,
// minor, perfect or major. Which qualities a number takes is Interval's rule.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace brellin {

class IntervalQuality {
public:
    /// In this order.
    enum class Kind : std::uint8_t { diminished, minor, perfect, major, augmented };

    constexpr IntervalQuality() noexcept = default;
    static constexpr IntervalQuality diminished(std::int64_t times) noexcept { return {Kind::diminished, times}; }
    static constexpr IntervalQuality augmented(std::int64_t times) noexcept { return {Kind::augmented, times}; }
    // Constants rather than functions: a C library may define major() and
    // minor() as macros.
    static const IntervalQuality minor, perfect, major;

    /// The quality a number has when it spans `semitones`; the pair always
    /// makes a valid Interval. The number must be at least 1.
    static IntervalQuality fromSemitones(std::int64_t number, std::int64_t semitones);

    constexpr Kind kind() const noexcept { return _kind; }
    /// How many times diminished or augmented; 0 for the other three.
    constexpr std::int64_t times() const noexcept { return _times; }
    constexpr bool isPerfect() const noexcept { return _kind == Kind::perfect; }
    /// "m", "P", "M", or "A" / "d" once per time (at least once).
    std::string abbreviation() const;

    friend constexpr bool operator==(const IntervalQuality&, const IntervalQuality&) noexcept = default;
    std::size_t hashValue() const noexcept {
        return ValueHasher().add(static_cast<int>(_kind)).add(_times).value();
    }

private:
    constexpr IntervalQuality(Kind kind, std::int64_t times) noexcept : _kind(kind), _times(times) {}

    Kind _kind = Kind::perfect;
    std::int64_t _times = 0;
};

inline constexpr IntervalQuality IntervalQuality::minor{Kind::minor, 0};
inline constexpr IntervalQuality IntervalQuality::perfect{Kind::perfect, 0};
inline constexpr IntervalQuality IntervalQuality::major{Kind::major, 0};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::IntervalQuality);
