#pragma once
// A crackling chaotic recurrence, y0 = |c y1 - y2 - 0.05|, output as
// 2 y0 - 1. It has no random state: every Crackle with the same chaos input
// gives the same sound. Near 1.5 it hisses; towards 2 it crackles.
//
//   auto fire = std::make_shared<Crackle::Audio>(Crackle::Parameters{.chaos = 1.9, .mul = 0.3});
//
// The chaos value is limited to 0...2 (NaN as 0) when read: beyond 2, and
// below 0, the recurrence grows without bound, and an infinity or NaN on a
// bus would poison every recursive generator after it. Should the state
// still leave the finite numbers, it starts again from 0.3 and 0.
#include "BrellinSynth/Generators/Noise/NoiseRates.h"

namespace brellin::Crackle {

struct Parameters {
    /// Read once per pull.
    ValidGeneratorInput chaos = 1.5;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base {
public:
    using Parameters = Crackle::Parameters;

    static constexpr double initialY1 = 0.3;
    static constexpr double initialY2 = 0.0;

    double y1() const noexcept { return _y1; }
    double y2() const noexcept { return _y2; }
    const MulAddSpec& mulAdd() const noexcept { return _mulAdd; }

protected:
    /// Both forms run the same recurrence: the form changes nothing.
    Base(NoiseForm form, const Parameters& parameters);

    void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
    double nextControlValue(const SynthGraph& graph, int count) noexcept;

    MulAddSpec _mulAdd;

private:
    double chaos(const SynthGraph& graph) const noexcept;

    ValidGeneratorInput _chaos;
    double _y1 = initialY1;
    double _y2 = initialY2;
};

class Audio final : public NoiseAudio<Base> {
public:
    using NoiseAudio::NoiseAudio;
};

/// One step of the recurrence per pull, ramped to.
class Control final : public NoiseControl<Base> {
public:
    using NoiseControl::NoiseControl;
};

}  // namespace brellin::Crackle
