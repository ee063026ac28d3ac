#pragma once
// The dynamic stochastic oscillator at a fixed pitch: N equal segments make
// one period of `freq`, so only the amplitudes walk. A segment is never
// shorter than one sample; in the audio form it lasts ceil(L) samples, L =
// (sampleRate / freq) / N, so the played period is N x ceil(L) samples.
//
//   auto tone = std::make_shared<Gendy3::Audio>(Gendy3::Parameters{.freq = 110.0, .seed = 7});
//
// The audio form takes a new L at the next boundary (its first segment lasts
// 100 samples); the control form takes it at the start of every pull, and a
// segment that has already run that long starts again from its first point.
// A frequency at or below 0.001 Hz, or NaN, plays as 0.001 Hz.
#include "BrellinSynth/Generators/Stochastic/GendyWalk.h"

namespace brellin::Gendy3 {

struct Parameters {
    DistributionKind ampdist = DistributionKind::uniform;
    /// Parameter of the amplitude step distribution.
    ValidGeneratorInput adparam = 1.0;
    /// Hz: the frequency of the whole cycle.
    ValidGeneratorInput freq = 440.0;
    /// Multiplier of the amplitude steps.
    ValidGeneratorInput ampscale = 0.5;
    /// Points allocated, at least 2 (fewer stop the program).
    int initCPs = 12;
    /// Points in use, rounded every pull; at most initCPs.
    ValidGeneratorInput knum = 12.0;
    /// Without a seed, the seed tick source is read once.
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

inline constexpr GendySeedConstants audioSeed{0x76543210BA98FEDCULL, 0xA8F98CFF7066EDEBULL};
inline constexpr GendySeedConstants controlSeed{0x01234567FEDCBA98ULL, 0xDF8EFB883422A9AFULL};

class Base : public GendyWalk {
public:
    using Parameters = Gendy3::Parameters;

    double curAmp() const noexcept { return _curAmp; }
    double nextAmp() const noexcept { return _nextAmp; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph& graph, int count) noexcept;

private:
    struct Block {
        GendyStep amp;
        double ampscale;
        int n;
        double segmentLength;
    };
    Block beginFixedBlock(const SynthGraph& graph) noexcept;
    void boundary(const Block& block) noexcept;

    std::array<ValidGeneratorInput, 4> _inputs;
    DistributionKind _ampdist;
    double _curAmp;
    double _nextAmp;
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One compute per pull: the value where the pull ends, ramped to.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::Gendy3
