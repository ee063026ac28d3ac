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
#include <limits>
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
            _value = read.scalar;
            _held = count;
            return;
        }
        if (const double* samples = read.pulledChannel(0)) {
            _samples = samples;
            _mask = ~0;
            _held = std::min(count, read.pulled.length);
        } else {
            _held = count;  // no channel: the stored 0 throughout
        }
    }
    // Points into itself: never copied or moved.
    SampleReader(const SampleReader&) = delete;
    SampleReader& operator=(const SampleReader&) = delete;

    /// Samples `at` may read: all of the compute but past a short pull.
    int held() const { return _held; }
    /// Sample i below held(), without a branch: a scalar is read at index 0.
    double at(int i) const { return _samples[i & _mask]; }
    /// Sample i anywhere in the compute.
    double operator[](int i) const { return i < _held ? at(i) : 0.0; }

private:
    double _value = 0.0;
    const double* _samples = &_value;
    int _mask = 0;
    int _held = 0;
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
    /// frequency within 1 ... L - 1. A frequency of 0 (either sign) or NaN
    /// gives L - 1, a negative one 1; the clamps are ordered so a NaN never
    /// reaches an index.
    double delayFor(double frequency) const {
        // -0 divides to -infinity: it must read as the 0 it equals.
        const double d = frequency == 0.0 ? std::numeric_limits<double>::infinity() : _sampleRate / frequency;
        const double longest = static_cast<double>(_length - 1);
        if (!(d < longest)) return longest;
        return d > 1.0 ? d : 1.0;
    }

    /// The loop filter's coefficient as it acts: within -1 ... 1, where the
    /// loop cannot grow without bound; NaN acts as 0.
    static double clampedCoefficient(double c) {
        if (std::isnan(c)) return 0.0;
        return std::clamp(c, -1.0, 1.0);
    }

    /// Renders `count` samples into `out`. `exciteAt(i)` decides, once per
    /// sample and in order, whether sample i writes the exciter into the line
    /// as it is; otherwise the output goes back, stored as exactly 0 once its
    /// magnitude is below 1e-30 so a silent string holds only zeros.
    template <class ExciteAt>
    void render(double* out, int count, const SampleReader& exciter, const SampleReader& frequency,
                const SampleReader& feedback, const SampleReader& coefficient, ExciteAt&& exciteAt) {
        // The state lives in locals for the loop, so the compiler keeps the
        // filter memory in a register rather than reloading it past each
        // store into the line or the output.
        double* line = _line.data();
        const std::int64_t length = _length;
        std::int64_t w = _writePos;
        double previous = _prevSample;
        // The delay is worked out again only when the frequency changes.
        double lastFrequency = std::numeric_limits<double>::quiet_NaN();
        std::int64_t n = 1;
        double f = 0.0;

        auto step = [&](int i, double e, double fr, double g, double coef) {
            if (!(fr == lastFrequency)) {
                const double d = delayFor(fr);
                n = static_cast<std::int64_t>(d);
                f = d - static_cast<double>(n);
                lastFrequency = fr;
            }
            // n is 1 ... L - 1, so one conditional wrap keeps each index in the line.
            std::int64_t ia = w - n;
            if (ia < 0) ia += length;
            std::int64_t ib = ia - 1;
            if (ib < 0) ib += length;
            const double delayed = (1.0 - f) * line[ia] + f * line[ib];

            const double c = clampedCoefficient(coef);
            const double y = c * previous + (1.0 - std::fabs(c)) * delayed;
            const double o = g * y;

            double written = e;
            if (!exciteAt(i)) written = std::fabs(o) < 1e-30 ? 0.0 : o;
            line[w] = written;

            previous = y;
            if (++w == length) w = 0;
            out[i] = o;
        };

        const int direct = std::min({count, exciter.held(), frequency.held(), feedback.held(), coefficient.held()});
        for (int i = 0; i < direct; ++i) step(i, exciter.at(i), frequency.at(i), feedback.at(i), coefficient.at(i));
        // Past a short pull.
        for (int i = direct; i < count; ++i) step(i, exciter[i], frequency[i], feedback[i], coefficient[i]);

        _writePos = w;
        _prevSample = previous;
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
