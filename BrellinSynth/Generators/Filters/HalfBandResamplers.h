#pragma once
// Raise or lower the rate of one audio stream by 2 or by 4 with one fixed
// 23-tap half-band low-pass, so a nonlinear stage can run at a multiple of the
// engine rate and be filtered back down. These are plain values, not
// generators: an oversampling generator owns one of each kind it needs (per
// channel) and calls it sample by sample inside its compute.
//
//   HalfbandUpsampler4x up;
//   HalfbandDownsampler4x down;
//   const auto [a, b, c, d] = up.process(x);
//   const double y = down.process(f(a), f(b), f(c), f(d));
//
// The filter: a centre tap of 0.5 and, at the odd distances 1, 3, ..., 11
// from it, the six values of halfbandCoefficients() (innermost last); every
// other tap is 0, and the DC gain is 1. Each 2x stage delays by 11 samples of
// its higher rate. A decimated sample stands for the instant of its newest
// high-rate input, so a 2x round trip lags by 11 base-rate samples in time and
// by 10.5 in sample indices (16.5 and 15.75 for 4x).
//
// Each resampler also takes a whole block at once (processBlock), the high
// rate then held as two arrays, the earlier and the later sample of each pair:
// the same sums in the same order, so the same bits as sample by sample, but
// in loops the compiler vectorises. The two kinds of call mix freely on one
// instance.
//
// Processing allocates nothing, locks nothing and keeps no pointer into the
// instance itself, so copies carry on independently from the same state.
#include <array>
#include <cstddef>

namespace brellin {

/// The six distinct outer taps, outermost first: the design's prototypes
/// scaled to add up to 0.25, so that with the centre tap the DC gain is 1.
using HalfbandCoefficients = std::array<double, 6>;

/// The one table, built on first use (by the first resampler made in the
/// process, whichever thread makes it) and shared read-only afterwards.
const HalfbandCoefficients& halfbandCoefficients();
/// How many times the table has been built in this process: 1 once any
/// resampler exists, however many threads raced to make the first ones.
int halfbandCoefficientBuilds();

/// sum over k of c[k] (at(k) + at(11 - k)), outermost first: the one order
/// of additions every path takes, sample by sample or by block.
template <class At>
inline double halfbandOuterTaps(const HalfbandCoefficients& c, At at) {
    return c[0] * (at(0) + at(11)) + c[1] * (at(1) + at(10)) + c[2] * (at(2) + at(9)) + c[3] * (at(3) + at(8)) +
           c[4] * (at(4) + at(7)) + c[5] * (at(5) + at(6));
}

/// How many input frames a block call handles per pass over its stack copy of
/// the history; longer blocks take several passes.
inline constexpr int halfbandBlockPiece = 64;

/// Two samples at the high rate in, one out.
class HalfbandDownsampler2x {
public:
    HalfbandDownsampler2x() : _coefs(&halfbandCoefficients()) {}

    /// Two consecutive high-rate samples, older first; the filter evaluated at
    /// the newer one's instant.
    double process(double older, double newer) {
        const int n = _writeIdx + 1 == ringLength ? 0 : _writeIdx + 1;
        store(_writeIdx, older);
        store(n, newer);
        _writeIdx = n + 1 == ringLength ? 0 : n + 1;
        // age[j] is the sample written j writes before the newest.
        const double* age = _delayLine.data() + n + ringLength;
        // The even ages are the newer samples of the last twelve pairs.
        return halfbandOuterTaps(*_coefs, [age](int k) { return age[-2 * k]; }) + 0.5 * age[-11];
    }

    /// `count` pairs, older[i] then newer[i], into out[i].
    void processBlock(const double* older, const double* newer, int count, double* out);

    /// Back to the state of a new instance.
    void reset() {
        _delayLine.fill(0.0);
        _writeIdx = 0;
    }

private:
    static constexpr int ringLength = 23;

    // Every sample is kept twice, one ring length apart, so all 23 ages read
    // without wrapping.
    void store(int position, double sample) {
        _delayLine[static_cast<std::size_t>(position)] = sample;
        _delayLine[static_cast<std::size_t>(position + ringLength)] = sample;
    }

    std::array<double, 2 * ringLength> _delayLine{};
    int _writeIdx = 0;
    const HalfbandCoefficients* _coefs;
};

/// One sample in, two at the high rate out.
class HalfbandUpsampler2x {
public:
    HalfbandUpsampler2x() : _coefs(&halfbandCoefficients()) {}

    /// The two high-rate samples that follow `x`, earlier first: the filtered
    /// phase, then the centre tap's phase (the input 5 calls ago, unchanged).
    std::array<double, 2> process(double x) {
        const int n = _writeIdx;
        _delayLine[static_cast<std::size_t>(n)] = x;
        _delayLine[static_cast<std::size_t>(n + ringLength)] = x;
        _writeIdx = n + 1 == ringLength ? 0 : n + 1;
        const double* age = _delayLine.data() + n + ringLength;
        const double filtered = halfbandOuterTaps(*_coefs, [age](int k) { return age[-k]; });
        // Zero stuffing halves the level; both phases make it up.
        return {2.0 * filtered, age[-5]};
    }

    /// `count` samples in; earlier[i] and later[i] are what process(in[i])
    /// would return.
    void processBlock(const double* in, int count, double* earlier, double* later);

    /// Back to the state of a new instance.
    void reset() {
        _delayLine.fill(0.0);
        _writeIdx = 0;
    }

private:
    static constexpr int ringLength = 12;

    std::array<double, 2 * ringLength> _delayLine{};
    int _writeIdx = 0;
    const HalfbandCoefficients* _coefs;
};

/// Four samples at four times the rate in, one out: 4x to 2x, then 2x to 1x.
class HalfbandDownsampler4x {
public:
    /// Four consecutive 4x-rate samples, oldest first.
    double process(double s0, double s1, double s2, double s3) {
        const double d0 = stage1.process(s0, s1);
        const double d1 = stage1.process(s2, s3);
        return stage2.process(d0, d1);
    }

    /// `count` engine-rate samples out of 2 x `count` 4x-rate pairs, each pair
    /// (older[j], newer[j]) two consecutive samples, as
    /// HalfbandUpsampler4x::processBlock gives them.
    void processBlock(const double* older, const double* newer, int count, double* out);

    void reset() {
        stage1.reset();
        stage2.reset();
    }

    HalfbandDownsampler2x stage1;
    HalfbandDownsampler2x stage2;
};

/// One sample in, four at four times the rate out: 1x to 2x, then 2x to 4x.
class HalfbandUpsampler4x {
public:
    /// The four samples, earliest first.
    std::array<double, 4> process(double x) {
        const auto [u0, u1] = stage1.process(x);
        const auto [a0, a1] = stage2.process(u0);
        const auto [b0, b1] = stage2.process(u1);
        return {a0, a1, b0, b1};
    }

    /// `count` samples in, 2 x `count` pairs out: process(in[i]) returns
    /// {earlier[2i], later[2i], earlier[2i + 1], later[2i + 1]}.
    void processBlock(const double* in, int count, double* earlier, double* later);

    void reset() {
        stage1.reset();
        stage2.reset();
    }

    HalfbandUpsampler2x stage1;
    HalfbandUpsampler2x stage2;
};

}  // namespace brellin
