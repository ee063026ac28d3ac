#pragma once
// What the blown and bowed waveguides share: delay lines read with linear
// interpolation before the sample's writes, values flushed to exactly 0 below
// 1e-30 so no denormal circulates, the private breath noise, and the bound
// that keeps every model finite whatever its inputs.
//
// The bound: every value written to a line is held within ±lineLimit (a NaN
// is written as 0), and the inputs that scale a loop (bow velocity and force,
// breath, noise gain, reed stiffness, reflections) are taken within ±lineLimit
// with NaN as 0. A model played in its range never comes near it; one that
// would grow without end (a bow force of 0 lets the string gain on every
// pass) saturates there rather than run to infinity, and no input can put an
// infinity or a NaN on the bus.
#include "BrellinSynth/Random/BrellinRandom.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace brellin::waveguides {

inline constexpr double lineLimit = 1000.0;

/// 0 for magnitudes below 1e-30, so decaying values end as exact zeros.
inline double flushed(double x) noexcept { return std::fabs(x) < 1e-30 ? 0.0 : x; }

/// An input as a loop takes it: within ±lineLimit, NaN as `ifNaN`.
inline double limited(double x, double ifNaN = 0.0) noexcept {
    if (std::isnan(x)) return ifNaN;
    return x > lineLimit ? lineLimit : (x < -lineLimit ? -lineLimit : x);
}

/// ceil(maxDelay x sampleRate) samples; fewer than 2, a length that is not
/// finite or one past a quarter billion stop the program (a caller error).
std::int64_t lineLengthFor(double sampleRate, double maxDelay);

/// Where a delay reads: the whole samples behind the write head and the
/// fraction toward the next older sample.
struct Tap {
    std::int64_t whole;
    double fraction;
    /// `delay` must lie within 1 ... the line's length - 1.
    static Tap of(double delay) noexcept {
        const auto n = static_cast<std::int64_t>(delay);
        return Tap{n, delay - static_cast<double>(n)};
    }
};

/// A line as a compute runs it: the state in locals, so the loop keeps the
/// write head in a register; the line takes it back at the end.
struct LineCursor {
    double* data;
    std::int64_t length;
    std::int64_t w;

    /// What was written `tap` samples ago, linearly interpolated: a delay of
    /// 1 reads the last write.
    double read(Tap tap) const noexcept {
        std::int64_t a = w - tap.whole;
        if (a < 0) a += length;
        const std::int64_t b = a == 0 ? length - 1 : a - 1;
        return (1.0 - tap.fraction) * data[a] + tap.fraction * data[b];
    }
    /// Writes `x` (flushed, within the bound) and moves on one slot.
    void write(double x) noexcept {
        data[w] = stored(x);
        if (++w == length) w = 0;
    }
    /// How a written value is kept: flushed, within ±lineLimit, NaN as 0.
    static double stored(double x) noexcept { return flushed(limited(x)); }
};

/// A zeroed circular line with its write position.
class Line {
public:
    explicit Line(std::int64_t length) : _samples(static_cast<std::size_t>(length), 0.0), _length(length) {}

    std::int64_t length() const noexcept { return _length; }
    /// The line, slot 0 first.
    const std::vector<double>& samples() const noexcept { return _samples; }

    LineCursor cursor() noexcept { return LineCursor{_samples.data(), _length, _w}; }
    void takeBack(const LineCursor& cursor) noexcept { _w = cursor.w; }

private:
    std::vector<double> _samples;
    std::int64_t _length;
    std::int64_t _w = 0;
};

/// The breath noise: a private xorshift state, seeded once at construction
/// from the seed tick source, one draw per sample in -1 ... 1.
class BreathNoise {
public:
    /// The state is `fallback` for a tick count of 0, else ticks XOR
    /// `salt`, or `salt` itself when that is 0.
    BreathNoise(std::uint64_t salt, std::uint64_t fallback) noexcept;

    double next() noexcept {
        _state = BrellinRandom::step(_state);
        return 2.0 * BrellinRandom::unitOf(_state) - 1.0;
    }
    std::uint64_t state() const noexcept { return _state; }

private:
    std::uint64_t _state;
};

}  // namespace brellin::waveguides
