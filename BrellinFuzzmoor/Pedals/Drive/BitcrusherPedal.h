#pragma once
// Sample-and-hold decimation, then bit reduction of the held steps, then a
// tone low-pass that smooths both.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Graph/AudioGenerator.h"

#include <memory>

namespace fuzzmoor {

class BitcrusherPedal final : public Pedal {
public:
    BitcrusherPedal(int inputBus, int outputBus);

    std::string summary() const override;
    std::vector<PedalKnob> effectKnobs() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// The decimator of the last graph built, while that graph lives: what
    /// the low-pass hears is its output quantised.
    std::shared_ptr<brellin::AudioGenerator> decimator() const { return _decimator.lock(); }

    brellin::UIParam crush{this, "crush", 8.0};
    brellin::UIParam bits{this, "bits", 8.0};
    brellin::UIParam tone{this, "tone", 4000.0};

    const double filterQ = 0.707;
    const PedalRange crushRange{1.0, 50.0};
    const PedalRange bitsRange{1.0, 16.0};
    const PedalRange toneRange{800.0, 8000.0};

private:
    std::weak_ptr<brellin::AudioGenerator> _decimator;
};

}  // namespace fuzzmoor
