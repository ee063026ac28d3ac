#pragma once
// "Room Reverb": a room dialled in metres ("Size") and its decay in seconds
// ("Decay"), both handed to the room reverb as they stand; "Tail" weighs the
// late reverberation against the early reflections.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbGraph.h"

namespace fuzzmoor {


class RoomReverbPedal final : public Pedal {
public:
    RoomReverbPedal(int inputBus, int outputBus);

    brellin::UIParam size{this, "size", 30.0};
    brellin::UIParam decay{this, "decay", 3.0};
    brellin::UIParam damp{this, "damp", 0.5};
    brellin::UIParam tail{this, "tail", 0.6};

    static constexpr double gverbDryLevel = 0.0;
    static constexpr double earlyLevel = 0.4;

    std::string summary() const override;
    /// "Size", "Decay", "Damp", "Tail".
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

}  // namespace fuzzmoor
