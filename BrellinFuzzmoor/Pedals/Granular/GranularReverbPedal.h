#pragma once
// "Granular Reverb": a cloud of pitch-scattered grains of the live input
// poured into a 40 m room. Density and Grain set how many grains sound at once
// (never counted below one), and the cloud is scaled by 0.5 / sqrt of that
// count so its loudness holds as grains pile up; Pitch moves every grain by
// semitones and Scatter spreads each grain's rate in proportion to it. The
// room hears the cloud through its own dry path as well as its reflections.
//
// The cloud's random sequence has a fixed seed, so two pedals, or one after a
// rebuild (which empties its capture), play alike.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <cstdint>

namespace fuzzmoor {

class GranularReverbPedal final : public Pedal {
public:
    GranularReverbPedal(int inputBus, int outputBus);

    /// Seconds.
    brellin::UIParam decay{this, "decay", 4.0};
    /// Grains per second.
    brellin::UIParam density{this, "density", 25.0};
    /// Seconds a grain lasts.
    brellin::UIParam grain{this, "grain", 0.12};
    /// Semitones.
    brellin::UIParam pitch{this, "pitch", 0.0};
    brellin::UIParam scatter{this, "scatter", 0.15};
    brellin::UIParam damp{this, "damp", 0.5};

    static constexpr double cloudPosition = 0.1;
    static constexpr double cloudPositionSpread = 0.1;
    static constexpr double cloudGain = 0.5;
    static constexpr double minOverlap = 1.0;
    static constexpr std::uint64_t cloudSeed = 0x3C6EF372FE94F82BULL;
    static constexpr std::int64_t captureLength = 131072;
    static constexpr double roomSizeMeters = 40.0;
    static constexpr double reverbEarlyLevel = 0.2;
    static constexpr double reverbTailLevel = 0.6;
    static constexpr double reverbDryLevel = 0.3;
    static constexpr PedalRange decayRange{0.2, 12.0};
    static constexpr PedalRange densityRange{5.0, 80.0};
    static constexpr PedalRange grainRange{0.02, 0.3};
    static constexpr PedalRange pitchRange{-24.0, 24.0};
    static constexpr PedalRange scatterRange{0.0, 0.5};
    static constexpr PedalRange normalizedRange{0.0, 1.0};

    std::string summary() const override;
    /// "Decay", "Density", "Grain", "Pitch", "Scatter", "Damp".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
