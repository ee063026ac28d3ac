#pragma once
// The string both plucked forms share: a delay line one period long, read
// with linear interpolation, passed through a one-pole loop filter and a
// feedback gain. The forms differ only in when the exciter overwrites what the
// loop would write back, so the per-sample step takes that decision as given.
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>
#include <bit>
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
    /// One value for every sample: a scalar, or no channel.
    bool isScalar() const { return _mask == 0; }
    /// One value, bit for bit, in each of the first `count` samples: a
    /// scalar, or a pull that holds it throughout (a knob at rest).
    bool holdsOneValue(int count) const {
        if (isScalar()) return true;
        if (_held < count) return false;
        // Without an early exit the loop vectorises, and a block at rest is
        // read through once whatever it holds.
        const auto first = std::bit_cast<std::uint64_t>(_samples[0]);
        std::uint64_t differs = 0;
        for (int i = 1; i < count; ++i) differs |= std::bit_cast<std::uint64_t>(_samples[i]) ^ first;
        return differs == 0;
    }
    /// The pulled samples, held() of them; a scalar's one value.
    const double* samples() const { return _samples; }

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

    /// Consecutive samples that make one choice: `length` of them (at least
    /// 1), all writing the exciter into the line as it is, or all writing the
    /// output back.
    struct ExciteRun {
        int length;
        bool excite;
    };

    /// Renders `count` samples into `out`. `exciteRunFrom(i)` is asked, in
    /// order, for the run that starts at sample i, where the last one ended;
    /// runs end by `count`. Where the output goes back it is stored as
    /// exactly 0 once its magnitude is below 1e-30, so a silent string holds
    /// only zeros.
    template <class ExciteRunFrom>
    void render(double* out, int count, const SampleReader& exciter, const SampleReader& frequency,
                const SampleReader& feedback, const SampleReader& coefficient, ExciteRunFrom&& exciteRunFrom) {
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
        auto tune = [&](double fr) {
            if (!(fr == lastFrequency)) {
                const double d = delayFor(fr);
                n = static_cast<std::int64_t>(d);
                f = d - static_cast<double>(n);
                lastFrequency = fr;
            }
        };
        // n is 1 ... L - 1, so one conditional wrap keeps each index in the line.
        auto readIndex = [&] {
            std::int64_t ia = w - n;
            if (ia < 0) ia += length;
            return ia;
        };
        auto nextIndex = [&](std::int64_t ia) { return ia == 0 ? length - 1 : ia - 1; };
        ExciteRun run{0, false};

        if (!(feedback.holdsOneValue(count) && coefficient.holdsOneValue(count) && exciter.held() >= count &&
              frequency.held() >= count)) {
            // Gain or coefficient move, or an input ends early: sample by sample.
            for (int i = 0; i < count; ++i) {
                if (run.length == 0) run = exciteRunFrom(i);
                --run.length;
                tune(frequency[i]);
                const std::int64_t ia = readIndex();
                const std::int64_t ib = nextIndex(ia);
                const double delayed = (1.0 - f) * line[ia] + f * line[ib];
                const double c = clampedCoefficient(coefficient[i]);
                const double y = c * previous + (1.0 - std::fabs(c)) * delayed;
                const double o = feedback[i] * y;
                line[w] = run.excite ? exciter[i] : flushed(o);
                previous = y;
                if (++w == length) w = 0;
                out[i] = o;
            }
        } else {
            // The usual string: one gain and coefficient for the compute,
            // given as values or as blocks that hold one value. It
            // runs in stretches over which the indices neither wrap nor the
            // choice or the frequency change, so a sample does no more than
            // the loop's own arithmetic. The same operations in the same
            // order as above: the same bits.
            const double g = feedback.at(0);
            const double c = clampedCoefficient(coefficient.at(0));
            const double keep = 1.0 - std::fabs(c);
            auto stretch = [&]<bool excite>(int i, int most) {
                const double* a = line + readIndex();
                const double* b = line + nextIndex(readIndex());
                double* written = line + w;
                const double fr = lastFrequency;
                const double near = 1.0 - f;
                const double far = f;
                int k = 0;
                // The first sample is tuned already; a NaN frequency, equal to
                // nothing, so runs one sample a stretch.
                do {
                    const double delayed = near * a[k] + far * b[k];
                    const double y = c * previous + keep * delayed;
                    const double o = g * y;
                    if constexpr (excite) written[k] = exciter.at(i + k);
                    else written[k] = flushed(o);
                    previous = y;
                    out[i + k] = o;
                    ++k;
                } while (k < most && frequency.at(i + k) == fr);
                return k;
            };
            int i = 0;
            while (i < count) {
                if (run.length == 0) run = exciteRunFrom(i);
                tune(frequency.at(i));
                const std::int64_t ia = readIndex();
                const std::int64_t ib = nextIndex(ia);
                const auto most = static_cast<int>(std::min<std::int64_t>(
                    {static_cast<std::int64_t>(run.length), length - w, length - ia, length - ib}));
                const int done = run.excite ? stretch.template operator()<true>(i, most)
                                            : stretch.template operator()<false>(i, most);
                i += done;
                run.length -= done;
                w += done;
                if (w == length) w = 0;
            }
        }

        _writePos = w;
        _prevSample = previous;
    }

    /// The line as it stands, slot 0 first.
    const std::vector<double>& line() const { return _line; }

private:
    static double flushed(double o) { return std::fabs(o) < 1e-30 ? 0.0 : o; }

    double _sampleRate;
    std::int64_t _length;
    std::vector<double> _line;
    std::int64_t _writePos = 0;
    double _prevSample = 0.0;
};

}  // namespace brellin::strings
