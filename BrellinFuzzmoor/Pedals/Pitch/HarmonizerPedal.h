#pragma once
// "Harmonizer": two harmony voices at chromatic intervals above or below the
// played note, mixed with it. There is no key or scale: each voice keeps its
// interval whatever is played. The intervals are live inputs, so changing
// one moves that voice at once, without a new graph.
#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor {

class HarmonizerPedal final : public Pedal {
public:
    HarmonizerPedal(int inputBus, int outputBus);

    /// Semitones, one of the interval stops.
    brellin::UIParam voice1{this, "voice1", 4.0};
    brellin::UIParam voice2{this, "voice2", 7.0};
    brellin::UIParam voice1Level{this, "voice1Level", 0.6};
    brellin::UIParam voice2Level{this, "voice2Level", 0.45};
    brellin::UIParam direct{this, "direct", 1.0};

    static constexpr double windowSize = 0.1;
    static constexpr PedalRange levelRange{0.0, 1.0};

    /// The fifteen intervals a voice may take, as (title, semitones).
    static std::vector<PedalSelectorKnob::Stop> intervalStops();

    std::string summary() const override;
    /// "V1 Level", "V2 Level", "Direct".
    std::vector<PedalKnob> effectKnobs() const override;
    /// "Voice 1", "Voice 2"; neither rebuilds the graph.
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
