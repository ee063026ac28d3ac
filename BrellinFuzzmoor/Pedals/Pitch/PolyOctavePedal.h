#pragma once
// "Poly Octave": four fixed octave voices (two below, two above) under the
// note, each at its own level, through a tone filter, with a volume swell:
// a fast amplitude follower of the input, a slow one of the fast one's
// envelope whose attack the Attack knob lengthens, and their ratio as the
// voices' gain, so each note's octaves fade in as the slow follower catches up.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <cstdint>

namespace fuzzmoor {

class PolyOctavePedal final : public Pedal {
public:
    PolyOctavePedal(int inputBus, int outputBus);

    brellin::UIParam subTwo{this, "subTwo", 0.0};
    brellin::UIParam subOne{this, "subOne", 0.0};
    brellin::UIParam upOne{this, "upOne", 0.5};
    brellin::UIParam upTwo{this, "upTwo", 0.0};
    brellin::UIParam dry{this, "dry", 1.0};
    /// 0 ... 1: the swell's attack from 5 ms to 1.5 s.
    brellin::UIParam attack{this, "attack", 0.0};
    /// Hz.
    brellin::UIParam tone{this, "tone", 8000.0};

    static constexpr double subTwoRatio = 0.25;
    static constexpr double subOneRatio = 0.5;
    static constexpr double upOneRatio = 2.0;
    static constexpr double upTwoRatio = 4.0;
    static constexpr double voiceWindowSize = 0.11;
    static constexpr double voiceTimeDispersion = 0.02;
    static constexpr std::uint64_t subTwoSeed = 0x9e3779b97f4a7c15ULL;
    static constexpr std::uint64_t subOneSeed = 0xc2b2ae3d27d4eb4fULL;
    static constexpr std::uint64_t upOneSeed = 0x165667b19e3779f9ULL;
    static constexpr std::uint64_t upTwoSeed = 0x2545f4914f6cdd1dULL;
    static constexpr double swellFastAttack = 0.005;
    static constexpr double swellMaxAttack = 1.5;
    static constexpr double swellRelease = 0.15;
    static constexpr double swellDenomFloor = 1e-6;
    static constexpr double swellGainFloor = 0.0;
    static constexpr double swellGainCeil = 1.0;
    static constexpr double toneQ = 0.707;
    static constexpr PedalRange levelRange{0.0, 1.0};
    static constexpr PedalRange attackRange{0.0, 1.0};
    static constexpr PedalRange toneRange{500.0, 12000.0};

    std::string summary() const override;
    /// "-2 Oct", "-1 Oct", "+1 Oct", "+2 Oct", "Dry", "Attack", "Tone".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
