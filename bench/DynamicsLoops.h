#pragma once
// The dynamics generators' arithmetic written out by hand, one sample at a
// time, for the reference loops the benchmarks time them against: the
// compressor's level, hard-knee curve, power of ten and gain smoother; the
// brick-wall look-ahead limiter with its window maximum in a monotonic queue;
// the comparator with hysteresis.
#include <cmath>
#include <cstdint>
#include <vector>

#include <math.h>  // exp10, a GNU extension declared here only

namespace brellin::bench {

/// The one-pole coefficient of a time constant in seconds.
inline double onePole(double seconds, double sampleRate) { return std::exp(-1.0 / (seconds * sampleRate)); }

/// A hard-knee compressor: per sample one log10, one power of ten and the
/// one-pole smoother of the linear gain.
struct PlainCompressor {
    struct Curve {
        double threshold;
        /// 1 / ratio - 1.
        double slope;
        /// Linear.
        double makeup;
        /// The attack and release coefficients.
        double a;
        double r;

        static Curve of(double thresholdDb, double ratio, double makeupDb, double attack, double release,
                        double sampleRate) {
            return {thresholdDb, 1.0 / ratio - 1.0, ::exp10(makeupDb / 20.0), onePole(attack, sampleRate),
                    onePole(release, sampleRate)};
        }
    };

    double g = 1.0;

    double step(double x, const Curve& k) {
        const double m = std::fabs(x);
        const double over = 20.0 * std::log10(m < 1e-9 ? 1e-9 : m) - k.threshold;
        const double target = ::exp10((over > 0.0 ? k.slope * over : 0.0) / 20.0) * k.makeup;
        const double c = target < g ? k.a : k.r;
        g = target * (1.0 - c) + g * c;
        return x * g;
    }
    void end() { g = std::fabs(g) < 1e-30 ? 0.0 : g; }
};

/// A look-ahead of `lookAhead` samples: each output is the input of that many
/// samples before, times a gain that drops at once to ceiling / peak when the
/// window's peak (the delayed sample to the newest) is over the ceiling and
/// recovers with the release coefficient.
class PlainLimiter {
public:
    explicit PlainLimiter(int lookAhead)
        : _lookAhead(lookAhead),
          _delay(static_cast<std::size_t>(lookAhead) + 1, 0.0),
          _peaks(static_cast<std::size_t>(lookAhead) + 2),
          _expires(static_cast<std::size_t>(lookAhead) + 2) {}

    double step(double x, double ceiling, double c) {
        _delay[_write] = x;
        _write = _write == _lookAhead ? 0 : _write + 1;  // now at the sample L before x
        const double m = std::fabs(x);
        const int capacity = _lookAhead + 2;
        while (_entries > 0) {
            const int newest = (_tail == 0 ? capacity : _tail) - 1;
            if (m < _peaks[newest]) break;
            _tail = newest;
            --_entries;
        }
        _peaks[_tail] = m;
        _expires[_tail] = _position + _lookAhead;
        _tail = _tail + 1 == capacity ? 0 : _tail + 1;
        ++_entries;
        while (_expires[_head] < _position) {
            _head = _head + 1 == capacity ? 0 : _head + 1;
            --_entries;
        }
        ++_position;
        const double peak = _peaks[_head];
        const double target = peak > ceiling && peak > 0.0 ? ceiling / peak : 1.0;
        _gain = target < _gain ? target : (1.0 - c) * target + c * _gain;
        return _delay[_write] * _gain;
    }
    void end() { _gain = std::fabs(_gain) < 1e-30 ? 0.0 : _gain; }

private:
    int _lookAhead;
    std::vector<double> _delay;
    int _write = 0;
    std::vector<double> _peaks;
    std::vector<std::int64_t> _expires;
    int _head = 0;
    int _tail = 0;
    int _entries = 0;
    std::int64_t _position = 0;
    double _gain = 1.0;
};

/// A comparator with hysteresis, 0 or 1.
struct PlainSchmidt {
    bool on = false;

    double step(double x, double lo, double hi) {
        on = on ? !(x < lo) : x > hi;
        return on ? 1.0 : 0.0;
    }
};

}  // namespace brellin::bench
