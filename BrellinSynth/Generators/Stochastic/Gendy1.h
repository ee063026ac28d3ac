#pragma once
// An oscillator by dynamic stochastic synthesis: one cycle of its waveform is
// a closed chain of control points joined by straight lines, and each time the
// oscillator leaves a point, the point takes one random step in amplitude
// (within -1 ... 1) and one in duration (within the band minfreq and maxfreq
// allow), so the waveform, its pitch and its spectrum drift for ever. The
// same seed and inputs replay the same sound.
//
//   auto drift = std::make_shared<Gendy1::Audio>(Gendy1::Parameters{
//       .ampdist = DistributionKind::cauchy, .durdist = DistributionKind::uniform,
//       .minfreq = 200.0, .maxfreq = 800.0, .seed = 7});
//
// Inputs are read once per pull. A segment lasts ceil(its duration) samples
// in the audio form; the control form advances by each pull's length,
// carrying fractions, and ramps to the value where it ends.
#include "BrellinSynth/Generators/Stochastic/GendyWalk.h"

namespace brellin::Gendy1 {

using Parameters = GendyParameters;

inline constexpr GendySeedConstants audioSeed{0x13572468ABCDEF01ULL, 0xCDFA9A876133FC36ULL};
inline constexpr GendySeedConstants controlSeed{0xFEDCBA9813572468ULL, 0x20710477D9A9375FULL};

class Base : public GendyDurationWalk {
public:
    using Parameters = Gendy1::Parameters;

    /// Where the current segment starts and ends, copied when it began.
    double curAmp() const noexcept { return _curAmp; }
    double nextAmp() const noexcept { return _nextAmp; }

protected:
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph& graph, int count) noexcept;

private:
    void boundary(const Block& block) noexcept;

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

}  // namespace brellin::Gendy1
