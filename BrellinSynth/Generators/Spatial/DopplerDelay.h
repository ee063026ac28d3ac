#pragma once
// What every moving source shares: a ring read at a variable rate for the
// Doppler shift, and a one-pole low-pass for air absorption whose corner falls
// with the square of the distance gain. The distance panners and the distance
// model each keep one and drive it sample by sample; the gain, the corner's
// clamps and the order of the steps are theirs.
//
// The ring holds L = ceil(maxDelay * sampleRate) + 4 samples. Each sample is
// written, then the reader moves on by the rate; the reader is held between
// the sample just written (no delay) and L - 3 samples before it, where the
// pitch returns to the source's. It never passes the writer, however fast it
// reads. A new line starts with no delay.
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace brellin {

class DopplerDelay {
public:
    /// The longest ring a line may hold, in samples.
    static constexpr double maxLength = 1 << 30;

    /// Air absorption's corner at gain 1, both rates in Hz. A delay longer
    /// than the ring may hold stops the program.
    DopplerDelay(double maxDelaySeconds, double sampleRate, double airAbsorptionCutoff)
        : _line(ringLength(maxDelaySeconds, sampleRate), 0.0),
          _length(static_cast<std::int64_t>(_line.size())),
          _lengthF(static_cast<double>(_line.size())),
          _airAbsorptionCutoff(airAbsorptionCutoff),
          _sampleRateRecip(1.0 / sampleRate),
          _maxCutoffHz(0.499 * sampleRate) {}

    std::int64_t length() const { return _length; }
    /// Samples the reader lies behind the sample just written (0 ... L - 3).
    double delaySamples() const { return _gap - 1.0; }

    /// The read rate for a radial velocity times 1 / speed of sound: 1 - v/c,
    /// held within 0.25 ... 4 (NaN gives 4).
    static double rate(double velocityOverSpeed) noexcept {
        const double rho = 1.0 - velocityOverSpeed;
        return rho < 4.0 ? std::max(rho, 0.25) : 4.0;
    }

    /// Writes `x`, moves the reader on by `rate` and reads the line there.
    double writeAndRead(double x, double rate) noexcept {
        _line[static_cast<std::size_t>(_writePos)] = x;
        _writePos = _writePos + 1 == _length ? 0 : _writePos + 1;
        // The gap is kept whole rather than found again from the two wrapped
        // positions: a reader faster than twice the writer would otherwise
        // overtake it and, wrapped, look like the longest delay.
        _gap = std::min(std::max(_gap + 1.0 - rate, 1.0), _lengthF - 2.0);
        double readPos = static_cast<double>(_writePos) - _gap;
        if (readPos < 0.0) readPos += _lengthF;
        const double whole = std::trunc(readPos);
        const double f = readPos - whole;
        const std::int64_t k = static_cast<std::int64_t>(whole) % _length;
        const std::int64_t k2 = k + 1 == _length ? 0 : k + 1;
        return (1.0 - f) * _line[static_cast<std::size_t>(k)] + f * _line[static_cast<std::size_t>(k2)];
    }

    /// Low-passes `x` at the corner gain^2 * cutoff, held within 1 Hz ...
    /// 0.499 * sampleRate; the exponential is computed only when the corner
    /// changes. The gain must be a number.
    double absorb(double x, double gain) noexcept {
        double corner = gain * gain * _airAbsorptionCutoff;
        corner = std::max(std::min(corner, _maxCutoffHz), 1.0);
        if (corner != _lastCutoff) {
            _lastCoefficient = std::exp(corner * -6.283185307179586 * _sampleRateRecip);
            _lastCutoff = corner;
        }
        const double y = _lastCoefficient * _lowPassState + (1.0 - _lastCoefficient) * x;
        _lowPassState = std::fabs(y) < 1e-30 ? 0.0 : y;
        return y;
    }

    /// The preconditions of the distance panners, in their order, each
    /// stopping the program with a message that starts with `who`.
    static void checkPannerSettings(const char* who, double maxDelay, double speedOfSound,
                                    double airAbsorptionCutoff, double sampleRate) {
        check(maxDelay >= 0.001, who, "maxDelay is below 0.001 s");
        check(speedOfSound > 0.0, who, "speedOfSound is not above 0");
        check(airAbsorptionCutoff > 0.0, who, "airAbsorptionCutoff is not above 0");
        check(airAbsorptionCutoff < 0.5 * sampleRate, who, "airAbsorptionCutoff is not below half the sample rate");
        check(std::isfinite(maxDelay * sampleRate), who, "maxDelay * sampleRate is not finite");
    }
    static void check(bool condition, const char* who, const char* what) {
        if (!condition) [[unlikely]]
            platform::preconditionFailure(std::string(who) + ": " + what);
    }

private:
    static std::size_t ringLength(double maxDelaySeconds, double sampleRate) {
        const double samples = std::ceil(maxDelaySeconds * sampleRate) + 4.0;
        check(samples <= maxLength, "DopplerDelay", "maxDelay * sampleRate is longer than a delay line may be");
        return static_cast<std::size_t>(samples);
    }

    std::vector<double> _line;
    std::int64_t _length;
    double _lengthF;
    std::int64_t _writePos = 0;
    // The reader's distance behind the next write, 1 ... L - 2: 1 reads the
    // sample just written.
    double _gap = 1.0;
    double _airAbsorptionCutoff;
    double _sampleRateRecip;
    double _maxCutoffHz;
    double _lowPassState = 0.0;
    // -1: no coefficient yet, so the first sample computes one.
    double _lastCutoff = -1.0;
    double _lastCoefficient = 0.0;
};

}  // namespace brellin
