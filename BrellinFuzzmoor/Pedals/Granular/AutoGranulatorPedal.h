#pragma once
// "Auto Granulator": the granulator's wash with a grain size that follows the
// player's dynamics. The input's level (an amplitude follower) maps linearly,
// unclamped, from 0 ... 0.5 onto the grain range: with Response "Loud→Short"
// silence gives Max Grain and a level of 0.5 Min Grain, with "Loud→Long" the
// other way round. A level past 0.5 carries the size past the knob's end, and
// the granulator holds it within its shortest and longest grain; Min Grain
// above Max Grain simply turns the map round. Response blends the two maps
// live, so it needs no rebuild.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class AutoGranulatorPedal final : public Pedal {
public:
    AutoGranulatorPedal(int inputBus, int outputBus);

    /// Seconds.
    brellin::UIParam minGrain{this, "minGrain", 0.02};
    /// Seconds.
    brellin::UIParam maxGrain{this, "maxGrain", 0.25};
    brellin::UIParam overlap{this, "overlap", 4.0};
    brellin::UIParam spread{this, "spread", 0.7};
    /// 0 loud gives short grains, 1 loud gives long grains.
    brellin::UIParam response{this, "response", 0.0};

    /// Seconds: the longest grain the granulator holds.
    static constexpr double maxGrainSize = 0.4;
    /// The follower level that maps onto the far end of the grain range.
    static constexpr double ampSensitivity = 0.5;
    /// Seconds.
    static constexpr double amplitudeAttack = 0.01;
    static constexpr double amplitudeRelease = 0.2;
    static constexpr double responseLoudShortValue = 0.0;
    static constexpr double responseLoudLongValue = 1.0;
    static constexpr PedalRange minGrainRange{0.005, 0.1};
    static constexpr PedalRange maxGrainRange{0.05, 0.4};
    static constexpr PedalRange overlapRange{1.0, 16.0};
    static constexpr PedalRange spreadRange{0.0, 1.0};

    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    std::string summary() const override;
    /// "Min Grain", "Max Grain", "Overlap", "Spread".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Response": "Loud→Short", "Loud→Long"; no rebuild.
    std::vector<PedalSwitch> effectSwitches() const override;
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
