#pragma once
// The cookbook biquads: the engine's general-purpose second-order filters.
// Low-pass, high-pass, all-pass, notch, two band-pass forms, low and high
// shelf and peaking equaliser, each a namespace with one audio-rate class and
// a pure design function of its parameter values and the sample rate.
//
//   auto tone = std::make_shared<RBJLowPass::Audio>(
//       RBJLowPass::Parameters{.input = guitar, .freq = toneKnob, .q = 0.707});
//   auto mids = std::make_shared<RBJBandPass::Audio>(
//       RBJBandPass::BandwidthParameters{.input = guitar, .freq = 800.0, .bandwidth = 1.5});
//
// Two paths, fixed when the filter is built:
// - Constant: no parameter is a generator. Each parameter is read once per
//   compute and the design is cached, redone only when a value or the
//   engine's sample rate changes (NaN always counts as a change).
// - Modulated: some parameter is a generator (a live parameter node is one).
//   Each compute designs twice, from the first and from the last sample of
//   every parameter's block, and moves the five coefficients linearly between
//   the two sets sample by sample; samples in between are never looked at.
//
// A design is valid for 0 < freq <= 0.5 fs 0.999 (and a shelf slope above 0);
// anything else, NaN included, is the all-zero set: silence, or a ramp from or
// to it on the modulated path. Q, width and slope below 1e-6 act as 1e-6. A
// design that still comes out non-finite (a NaN Q, width or gain, a gain too
// large to represent) is the all-zero set too, so it silences the filter only
// while it lasts.
// Missing input samples (a short pull, no channel) are filtered as zeros.
// After each compute y1 and y2 are stored as 0 once below 1e-30.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <cstdint>

namespace brellin {

/// Frequency and Q: the low-pass, high-pass, all-pass, notch and peaking forms
/// of Q. Hz for the frequency.
struct CookbookQParameters {
    ValidGeneratorInput input;
    ValidGeneratorInput freq;
    ValidGeneratorInput q;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// Frequency and a band-pass width given in octaves.
struct CookbookBandwidthParameters {
    ValidGeneratorInput input;
    ValidGeneratorInput freq;
    ValidGeneratorInput bandwidth;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// A shelf: corner frequency, gain in dB and the shelf slope (1 is the
/// steepest shelf without overshoot).
struct CookbookShelfParameters {
    ValidGeneratorInput input;
    ValidGeneratorInput freq;
    ValidGeneratorInput gain;
    ValidGeneratorInput slope;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The peaking equaliser: centre frequency, gain in dB, Q.
struct CookbookPeakingParameters {
    ValidGeneratorInput input;
    ValidGeneratorInput freq;
    ValidGeneratorInput gain;
    ValidGeneratorInput q;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What every cookbook biquad does with its `ParameterCount` parameter inputs
/// (frequency first); a member supplies its design.
template <int ParameterCount>
class CookbookBiquad : public AudioGenerator {
public:
    using Values = std::array<double, ParameterCount>;

    BlockResult computeSamples(const SynthGraph& graph, int count) final;

    /// The filtered signal, as resolved when built.
    const ValidGeneratorInput& input() const { return _input; }
    /// The Direct Form I memory as carried to the next compute.
    const BiquadState& state() const { return _state; }
    /// Whether some parameter is a generator (decided when built).
    bool isModulated() const { return _isModulated; }
    /// Designs the constant path's cache has made; the modulated path's two
    /// per compute are not counted.
    std::int64_t cachedDesigns() const { return _cachedDesigns; }

    /// The member's design for these parameter values (in field order).
    virtual BiquadCoeffs designFor(const Values& values, double sampleRate) const = 0;

protected:
    /// `previous` is where the cache's parameter values start (-1 or NaN).
    CookbookBiquad(const ValidGeneratorInput& input,
                   const std::array<const ValidGeneratorInput*, ParameterCount>& parameters,
                   const ValidGeneratorInput& mul, const ValidGeneratorInput& add, double previous);

private:
    /// Designs the cache anew when a value or the sample rate changed.
    const BiquadCoeffs& cachedDesign(const SynthGraph& graph, double sampleRate);
    /// The start and the end set of a modulated compute.
    void modulatedDesigns(const SynthGraph& graph, int count, double sampleRate, BiquadCoeffs& start,
                          BiquadCoeffs& end) const;

    ValidGeneratorInput _input;
    std::array<ValidGeneratorInput, ParameterCount> _parameters;
    std::array<bool, ParameterCount> _isGenerator{};
    bool _isModulated = false;
    BiquadCoeffs _cachedCoeffs;
    Values _previous{};
    double _previousSampleRate = -1.0;
    BiquadState _state;
    MulAddSpec _mulAdd;
    std::int64_t _cachedDesigns = 0;
};

extern template class CookbookBiquad<2>;
extern template class CookbookBiquad<3>;

namespace RBJLowPass {
using Parameters = CookbookQParameters;
/// |H| is 1 at DC, Q at the corner, 0 at Nyquist.
BiquadCoeffs design(double freq, double q, double sampleRate);
class Audio final : public CookbookBiquad<2> {
public:
    explicit Audio(const Parameters& parameters);
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override { return design(v[0], v[1], sampleRate); }
};
}  // namespace RBJLowPass

namespace RBJHighPass {
using Parameters = CookbookQParameters;
/// |H| is 0 at DC, Q at the corner, 1 at Nyquist.
BiquadCoeffs design(double freq, double q, double sampleRate);
class Audio final : public CookbookBiquad<2> {
public:
    explicit Audio(const Parameters& parameters);
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override { return design(v[0], v[1], sampleRate); }
};
}  // namespace RBJHighPass

namespace RBJAllPass {
using Parameters = CookbookQParameters;
/// |H| is 1 everywhere; the phase turns through -180 degrees at freq.
BiquadCoeffs design(double freq, double q, double sampleRate);
class Audio final : public CookbookBiquad<2> {
public:
    explicit Audio(const Parameters& parameters);
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override { return design(v[0], v[1], sampleRate); }
};
}  // namespace RBJAllPass

namespace RBJNotch {
using Parameters = CookbookQParameters;
/// |H| is 0 at freq and 1 at DC and Nyquist.
BiquadCoeffs design(double freq, double q, double sampleRate);
class Audio final : public CookbookBiquad<2> {
public:
    explicit Audio(const Parameters& parameters);
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override { return design(v[0], v[1], sampleRate); }
};
}  // namespace RBJNotch

/// The band-pass with a 0 dB peak at freq. Its width is built from either
/// parameter set, so the mode is always stated by the fields named.
namespace RBJBandPass {
enum class WidthMode { bandwidth, q };
using BandwidthParameters = CookbookBandwidthParameters;
using QParameters = CookbookQParameters;
BiquadCoeffs design(double freq, double width, WidthMode mode, double sampleRate);
class Audio final : public CookbookBiquad<2> {
public:
    /// The width in octaves.
    explicit Audio(const BandwidthParameters& parameters);
    /// The width as Q.
    explicit Audio(const QParameters& parameters);
    WidthMode widthMode() const { return _widthMode; }
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override {
        return design(v[0], v[1], _widthMode, sampleRate);
    }

private:
    WidthMode _widthMode;
};
}  // namespace RBJBandPass

/// The constant-skirt band-pass: its peak gain is Q.
namespace RBJBandPassSkirt {
enum class WidthMode { q, bandwidth };
using QParameters = CookbookQParameters;
using BandwidthParameters = CookbookBandwidthParameters;
BiquadCoeffs design(double freq, double width, WidthMode mode, double sampleRate);
class Audio final : public CookbookBiquad<2> {
public:
    /// The width as Q.
    explicit Audio(const QParameters& parameters);
    /// The width in octaves.
    explicit Audio(const BandwidthParameters& parameters);
    WidthMode widthMode() const { return _widthMode; }
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override {
        return design(v[0], v[1], _widthMode, sampleRate);
    }

private:
    WidthMode _widthMode;
};
}  // namespace RBJBandPassSkirt

namespace RBJLowShelf {
using Parameters = CookbookShelfParameters;
/// The gain at DC, half of it (in dB) at freq, 0 dB at Nyquist.
BiquadCoeffs design(double freq, double gain, double slope, double sampleRate);
class Audio final : public CookbookBiquad<3> {
public:
    explicit Audio(const Parameters& parameters);
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override {
        return design(v[0], v[1], v[2], sampleRate);
    }
};
}  // namespace RBJLowShelf

namespace RBJHighShelf {
using Parameters = CookbookShelfParameters;
/// The gain at Nyquist, half of it (in dB) at freq, 0 dB at DC.
BiquadCoeffs design(double freq, double gain, double slope, double sampleRate);
class Audio final : public CookbookBiquad<3> {
public:
    explicit Audio(const Parameters& parameters);
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override {
        return design(v[0], v[1], v[2], sampleRate);
    }
};
}  // namespace RBJHighShelf

namespace RBJPeakingEQ {
using Parameters = CookbookPeakingParameters;
/// The gain at freq, 0 dB at DC and Nyquist.
BiquadCoeffs design(double freq, double gain, double q, double sampleRate);
class Audio final : public CookbookBiquad<3> {
public:
    explicit Audio(const Parameters& parameters);
    BiquadCoeffs designFor(const Values& v, double sampleRate) const override {
        return design(v[0], v[1], v[2], sampleRate);
    }
};
}  // namespace RBJPeakingEQ

}  // namespace brellin
