#pragma once
// The dynamic stochastic oscillator read through a Catmull-Rom curve: the
// walks of `Gendy1`, but each segment is the cubic through the four points
// around it, read live from the amplitudes, so the step a point takes when it
// is left already bends the next segment (as its p0; also as its p2 with two
// points in use). The curve passes through each point and may overshoot
// between them, beyond -1 ... 1 by at most a quarter.
//
//   auto curve = std::make_shared<Gendy2::Audio>(Gendy2::Parameters{.minfreq = 100.0, .maxfreq = 300.0, .seed = 3});
#include "BrellinSynth/Generators/Stochastic/GendyWalk.h"

namespace brellin::Gendy2 {

using Parameters = GendyParameters;

inline constexpr GendySeedConstants audioSeed{0x24681357FEDCBA98ULL, 0xFAC5ADB83422A9AFULL};
inline constexpr GendySeedConstants controlSeed{0xABCDEF0124681357ULL, 0x756051EEEE960060ULL};

/// The Catmull-Rom curve at t from p1 (t = 0) toward p2 (t = 1).
inline double catmullRom(double p0, double p1, double p2, double p3, double t) noexcept {
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
}

class Base : public GendyDurationWalk {
public:
    using Parameters = Gendy2::Parameters;

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph& graph, int count) noexcept;

private:
    void boundary(const Block& block) noexcept;
    /// The curve of the current segment where it stands, with `n` points in use.
    double curveValue(int n) const noexcept;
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

}  // namespace brellin::Gendy2
