#pragma once
// The ring both delay lines keep, and how they read it. The ring's length is a
// power of two, so every index wraps with a mask. A tap k samples back reads
// the sample written k samples ago; tap 0, the slot about to be written, is the
// current input sample instead, so a delay swept down to 0 never plays the
// stale sample a whole ring old that the slot still holds.
#include "BrellinSynth/Generators/Delays/DelayInterpolation.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace brellin {

class DelayRing {
public:
    /// A ring for delays up to ceil(maxDelay x sampleRate) samples: the
    /// smallest power of two above that count, and at least 2 slots. A maximum
    /// of 0 or less gives 2 slots. A product that is not finite or lies beyond
    /// the 64-bit range stops the program, naming `owner` and the values.
    DelayRing(double maxDelay, double sampleRate, std::string_view owner);

    /// The longest delay in samples (0 or less for a maximum of 0 or less).
    std::int64_t maxDelaySamples() const { return _maxDelaySamples; }
    std::int64_t length() const { return static_cast<std::int64_t>(_samples.size()); }

    /// The ring as a compute uses it: locals for the loop, stored back after it.
    struct Cursor {
        double* samples;
        std::int64_t mask;
        std::int64_t writePos;

        double tap(std::int64_t k) const { return samples[(writePos - k) & mask]; }
        void write(double value) {
            samples[writePos] = value;
            writePos = (writePos + 1) & mask;
        }
    };
    Cursor cursor() { return Cursor{_samples.data(), _mask, _writePos}; }
    void store(const Cursor& cursor) { _writePos = cursor.writePos; }

    /// The previous output of an allpass read; kept across computes.
    double allpassPrevOut = 0.0;

private:
    std::vector<double> _samples;
    std::int64_t _mask;
    std::int64_t _writePos = 0;
    std::int64_t _maxDelaySamples;
};

/// Turns a delay in seconds into a delay in samples, clamped to what a ring
/// can read: at most its maximum, at least `minimum` (which wins over a
/// maximum below it). NaN and -inf give the minimum, +inf the maximum.
struct DelayClamp {
    double samplesPerSecond;
    double minimum;
    double upper;  // the maximum, or the minimum when that is larger

    DelayClamp(double sampleRate, double minimumSamples, std::int64_t maxDelaySamples)
        : samplesPerSecond(sampleRate),
          minimum(minimumSamples),
          upper(static_cast<double>(maxDelaySamples) > minimumSamples ? static_cast<double>(maxDelaySamples)
                                                                      : minimumSamples) {}

    double samples(double seconds) const {
        const double d = seconds * samplesPerSecond;
        // Written so that NaN fails the first test.
        return d > minimum ? (d < upper ? d : upper) : minimum;
    }
};

/// One read position of a ring: the whole samples of the delay, its fraction,
/// and what the interpolation derives from the fraction. Made once per compute
/// for a constant delay, per sample for a moving one.
template <DelayInterpolation interpolation>
struct DelayTap {
    std::int64_t whole;
    double fraction;
    // cubic: the Catmull-Rom weights of p0 ... p3; allpass: the coefficient in w[0].
    double w[4] = {};

    /// `delay` is a clamped delay in samples (never negative, never NaN), so
    /// its whole part converts without saturating.
    explicit DelayTap(double delay)
        : whole(static_cast<std::int64_t>(delay)), fraction(delay - static_cast<double>(whole)) {
        const double t = fraction;
        if constexpr (interpolation == DelayInterpolation::cubic) {
            // 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3),
            // gathered by tap.
            const double t2 = t * t;
            const double t3 = t2 * t;
            w[0] = 0.5 * (2.0 * t2 - t - t3);
            w[1] = 0.5 * (2.0 - 5.0 * t2 + 3.0 * t3);
            w[2] = 0.5 * (t + 4.0 * t2 - 3.0 * t3);
            w[3] = 0.5 * (t3 - t2);
        } else if constexpr (interpolation == DelayInterpolation::allpass) {
            w[0] = (1.0 - t) / (1.0 + t);
        }
    }

    /// The delayed sample. `current` is the input sample of this step, which
    /// stands for tap 0. `allpassPrev` is read and updated by an allpass read.
    double read(const DelayRing::Cursor& ring, double current, double& allpassPrev) const {
        const std::int64_t y = whole;
        if constexpr (interpolation == DelayInterpolation::none) {
            return y == 0 ? current : ring.tap(y);
        } else if constexpr (interpolation == DelayInterpolation::linear) {
            const double p1 = y == 0 ? current : ring.tap(y);
            return fraction * ring.tap(y + 1) + (1.0 - fraction) * p1;
        } else if constexpr (interpolation == DelayInterpolation::cubic) {
            // The whole part is at least 1 here: p0 reaches tap 0 only at 1.
            const double p0 = y == 1 ? current : ring.tap(y - 1);
            return w[0] * p0 + w[1] * ring.tap(y) + w[2] * ring.tap(y + 1) + w[3] * ring.tap(y + 2);
        } else {
            const double out = fraction > 0.0 ? w[0] * (ring.tap(y) - allpassPrev) + ring.tap(y + 1) : ring.tap(y);
            allpassPrev = out;
            return out;
        }
    }
};

/// The shortest delay an interpolation reads in a plain delay line: the cubic
/// and allpass reads need a sample on the near side of the delay.
inline double minimumDelaySamples(DelayInterpolation interpolation) {
    return interpolation == DelayInterpolation::cubic || interpolation == DelayInterpolation::allpass ? 1.0 : 0.0;
}

}  // namespace brellin

namespace brellin {

/// Channel 0 of a pull spelled out over `count` samples: the pull itself when
/// it holds them all (the usual case, no copy), else `scratch` with zeros past
/// the pull's end (all zeros for a pull without a channel).
inline const double* wholeChannel(const InputSamples& read, int count, double* scratch) {
    if (const double* pulled = read.pulledChannel(0); pulled != nullptr && read.pulled.length >= count) return pulled;
    read.copyChannel(0, scratch);
    return scratch;
}

/// Runs `count` steps over the ring: step i reads the delayed sample into
/// out[i], then writes next(out[i], in[i]) into the ring. The delay is
/// seconds[i] per sample, or `constantSeconds` for the whole run when
/// `seconds` is null.
template <DelayInterpolation interpolation, class NextValue>
void runDelayRing(DelayRing& ring, const DelayClamp& clamp, const double* __restrict in, const double* seconds,
                  double constantSeconds, double* __restrict out, int count, NextValue next) {
    DelayRing::Cursor cursor = ring.cursor();
    double allpassPrev = ring.allpassPrevOut;
    if (seconds == nullptr) {
        const DelayTap<interpolation> tap(clamp.samples(constantSeconds));
        for (int i = 0; i < count; ++i) {
            const double x = in[i];
            const double y = tap.read(cursor, x, allpassPrev);
            out[i] = y;
            cursor.write(next(y, x));
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const DelayTap<interpolation> tap(clamp.samples(seconds[i]));
            const double x = in[i];
            const double y = tap.read(cursor, x, allpassPrev);
            out[i] = y;
            cursor.write(next(y, x));
        }
    }
    ring.store(cursor);
    ring.allpassPrevOut = allpassPrev;
}

/// The same, with the interpolation chosen at run time: one branch per compute.
template <class NextValue>
void runDelayRing(DelayInterpolation interpolation, DelayRing& ring, const DelayClamp& clamp, const double* in,
                  const double* seconds, double constantSeconds, double* out, int count, NextValue next) {
    switch (interpolation) {
        case DelayInterpolation::none:
            runDelayRing<DelayInterpolation::none>(ring, clamp, in, seconds, constantSeconds, out, count, next);
            return;
        case DelayInterpolation::linear:
            runDelayRing<DelayInterpolation::linear>(ring, clamp, in, seconds, constantSeconds, out, count, next);
            return;
        case DelayInterpolation::cubic:
            runDelayRing<DelayInterpolation::cubic>(ring, clamp, in, seconds, constantSeconds, out, count, next);
            return;
        case DelayInterpolation::allpass:
            runDelayRing<DelayInterpolation::allpass>(ring, clamp, in, seconds, constantSeconds, out, count, next);
            return;
    }
}

}  // namespace brellin
