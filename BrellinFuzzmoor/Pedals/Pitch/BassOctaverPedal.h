#pragma once
// "Bass Octaver": one and two octaves below the note, mixed with it. Two ways
// to find them run side by side and the Mode switch picks one live, without a
// new graph: "Flip" divides a conditioned, hard-driven copy of the input with
// two flip-flop dividers; "Track" follows the note with a pitch tracker and
// plays two square oscillators at a half and a quarter of its frequency.
// Both octave voices follow the input's level through a 5 ms / 100 ms
// amplitude follower, so they fade with the note.
//
// The tracker listens to the conditioned signal (high-pass 30 Hz, low-pass
// 500 Hz) kept one sample in four: at 12 kHz its 512-sample analysis spans
// lags 12 ... 200, which is 60 ... 1000 Hz at 48 kHz. At the full rate it
// could reach no note below about 188 Hz.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class BassOctaverPedal final : public Pedal {
public:
    BassOctaverPedal(int inputBus, int outputBus);

    brellin::UIParam oct1{this, "oct1", 0.7};
    brellin::UIParam oct2{this, "oct2", 0.0};
    brellin::UIParam direct{this, "direct", 1.0};
    /// 0 flip-flop divider, 1 pitch tracking.
    brellin::UIParam mode{this, "mode", 0.0};

    static constexpr double dcBlockFreq = 30.0;
    static constexpr double conditionCutoff = 500.0;
    static constexpr double limiterDrive = 50.0;
    static constexpr double subToneCutoff = 800.0;
    static constexpr double filterQ = 0.707;
    static constexpr double envAttack = 0.005;
    static constexpr double envRelease = 0.1;
    static constexpr double octave1Ratio = 0.5;
    static constexpr double octave2Ratio = 0.25;
    static constexpr double trackMinFreq = 60.0;
    static constexpr double trackMaxFreq = 1000.0;
    static constexpr int trackFftSize = 512;
    static constexpr int trackDecimation = 4;
    static constexpr int divisorOctave1 = 2;
    static constexpr int divisorOctave2 = 4;
    static constexpr double selectRoundingBias = 0.5;
    static constexpr double modeFlipFlopValue = 0.0;
    static constexpr double modeTrackingValue = 1.0;
    static constexpr PedalRange levelRange{0.0, 1.0};

    std::string summary() const override;
    /// "OCT 1", "OCT 2", "Direct".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Mode": "Flip" and "Track"; acts live.
    std::vector<PedalSwitch> effectSwitches() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
