#pragma once
// "Whammy": an expression-pedal pitch bend. The mode picks a shift at the
// heel and one at the toe; the pedal sweeps linearly in semitones between
// them, so the ratio moves exponentially. Blending modes mix the shifted
// voice half and half with the dry input; "Dive Bomb" splits its three
// octaves over two shifters in series.
//
// The mode is read once, when the graph is built (it rebuilds the graph on
// change); the pedal position is read live, once per block by the shifter.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fuzzmoor {

class WhammyPedal final : public Pedal {
public:
    struct Mode {
        const char* title;
        /// Semitones at the heel (position 0) and the toe (position 1).
        double heel;
        double toe;
        /// The shifted voice is mixed with the dry input.
        bool blend;
        /// The shift is split over two shifters in series.
        bool twoStage;
    };

    static constexpr std::array<Mode, 17> modes{{
        {"2 Oct Up", 0.0, 24.0, false, false},
        {"Oct Up", 0.0, 12.0, false, false},
        {"Oct Down", 0.0, -12.0, false, false},
        {"2 Oct Down", 0.0, -24.0, false, false},
        {"Dive Bomb", 0.0, -36.0, false, true},
        {"Drop Tune", -2.0, -2.0, false, false},
        {"Oct Up/Dn", 12.0, -12.0, true, false},
        {"5Dn/4Dn", -7.0, -5.0, true, false},
        {"4Dn/3Dn", -5.0, -4.0, true, false},
        {"5Up/7Up", 7.0, 11.0, true, false},
        {"5Up/6Up", 7.0, 9.0, true, false},
        {"4Up/5Up", 5.0, 7.0, true, false},
        {"3Up/4Up", 4.0, 5.0, true, false},
        {"m3Up/3Up", 3.0, 4.0, true, false},
        {"2Up/3Up", 2.0, 4.0, true, false},
        {"Detune Shallow", 0.0, 0.07, true, false},
        {"Detune Deep", 0.0, 0.2, true, false},
    }};

    WhammyPedal(int inputBus, int outputBus);

    /// The expression pedal: 0 heel, 1 toe.
    brellin::UIParam position{this, "position", 0.0};
    /// An index into `modes`.
    brellin::UIParam mode{this, "mode", 0.0};

    static constexpr double windowSize = 0.11;
    static constexpr double timeDispersion = 0.02;
    static constexpr std::uint64_t pitchShiftSeed = 0x7a1190d50c7a1beeULL;
    static constexpr std::uint64_t pitchShiftSeedStage2 = 0x51a62b0f3d449c17ULL;
    static constexpr double harmonyVoiceGain = 0.5;
    static constexpr double twoStageSplit = 0.5;
    static constexpr PedalRange positionRange{0.0, 1.0};

    /// The entry a stored mode value picks: the nearest whole number (halves
    /// away from zero), limited to 0 ... 16; a value that is not finite picks 0.
    static std::size_t modeIndex(double value);

    std::string summary() const override;
    /// "Pedal".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Mode", one stop per mode; rebuilds the graph.
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
