#pragma once
// The string both plucked forms share: a delay line one period long, read
// with linear interpolation, passed through a one-pole loop filter and a
// feedback gain. The forms differ only in when the exciter overwrites what the
// loop would write back, so the per-sample step takes that decision as given.
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brellin::strings {

/// One input as a compute reads it sample by sample: a generator's sample i
/// of its first channel (0 past a short pull, 0 throughout without a
/// channel), anything else its scalar value for every sample.
class SampleReader {
public:
    SampleReader(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count) {
        const InputSamples read = input.readAllowingShortPull(graph, count, isGenerator);
        if (read.isScalar) {
            _fallback = read.scalar;
            return;
        }
        _samples = read.pulledChannel(0);
        if (_samples != nullptr) _held = std::min(count, read.pulled.length);
    }

    double operator[](int i) const { return i < _held ? _samples[i] : _fallback; }

private:
    const double* _samples = nullptr;
    int _held = 0;
    double _fallback = 0.0;
};

class StringLoop {
public:
    /// The longest line a string may ask for; longer ones stop the program
    /// rather than ask the allocator for gigabytes.
    static constexpr std::int64_t maximumLineLength = std::int64_t{1} << 28;

    /// A line of ceil(maxDelay * sampleRate) samples, which must come to at
    /// least 2 (a caller error otherwise: the program stops).
    StringLoop(double sampleRate, double maxDelay);

    std::int64_t lineLength() const { return _length; }

    /// The delay in samples the loop reads at `frequency`: sampleRate /
    /// frequency within 1 ... L - 1. A frequency of 0 or NaN gives L - 1, a
    /// negative one 1; the clamps are ordered so a NaN never reaches an index.
    double delayFor(double frequency) const {
        double d = _sampleRate / frequency;
        const double longest = static_cast<double>(_length - 1);
        if (!(d < longest)) d = longest;
        if (!(d > 1.0)) d = 1.0;
        return d;
    }

    /// The loop filter's coefficient as it acts: within -1 ... 1, where the
    /// loop cannot grow without bound; NaN acts as 0.
    static double clampedCoefficient(double c) {
        if (!(c == c)) return 0.0;
        return std::clamp(c, -1.0, 1.0);
    }

    /// One output sample. When `excite`, the exciter `e` is written into the
    /// line as it is; otherwise the output goes back, stored as exactly 0 once
    /// its magnitude is below 1e-30 so a silent string holds only zeros.
    double step(double e, bool excite, double frequency, double feedback, double coefficient) {
        const double d = delayFor(frequency);
        const std::int64_t n = static_cast<std::int64_t>(d);
        const double f = d - static_cast<double>(n);

        // n is 1 ... L - 1, so one conditional wrap keeps each index in the line.
        std::int64_t ia = _writePos - n;
        if (ia < 0) ia += _length;
        std::int64_t ib = ia - 1;
        if (ib < 0) ib += _length;
        const double delayed = (1.0 - f) * _line[static_cast<std::size_t>(ia)] + f * _line[static_cast<std::size_t>(ib)];

        const double c = clampedCoefficient(coefficient);
        const double y = c * _prevSample + (1.0 - std::fabs(c)) * delayed;
        const double out = feedback * y;

        double written = e;
        if (!excite) written = std::fabs(out) < 1e-30 ? 0.0 : out;
        _line[static_cast<std::size_t>(_writePos)] = written;

        _prevSample = y;
        if (++_writePos == _length) _writePos = 0;
        return out;
    }

    /// The line as it stands, slot 0 first.
    const std::vector<double>& line() const { return _line; }

private:
    double _sampleRate;
    std::int64_t _length;
    std::vector<double> _line;
    std::int64_t _writePos = 0;
    double _prevSample = 0.0;
};

}  // namespace brellin::strings
