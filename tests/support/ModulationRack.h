#pragma once
// The modulated delays and, when asked, a stereo spring as one synthesizer,
// the way the later modulation pedals and the amplifiers run them: each reads
// the same input bus, every parameter is a live knob the main thread can turn,
// and each output goes to a bus of its own.
//
//   auto rack = std::make_shared<ModulationRack>(ModulationRack::Buses{
//       .input = 2, .chorusLeft = 0, .chorusRight = 1, .flanger = 3});
//   engine.add(rack);
//   rack->flangerFeedback.set(0.9);   // main thread, between blocks
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <cstdint>
#include <optional>

namespace fuzzmoor::test {

class ModulationRack final : public brellin::SynthesizerBase {
public:
    struct Buses {
        std::int64_t input = 0;
        std::int64_t chorusLeft = 0;
        std::int64_t chorusRight = 0;
        std::int64_t flanger = 0;
        /// The spring's left bus, its right one next to it; no spring without it.
        std::optional<std::int64_t> spring;
    };

    static constexpr double sampleRate = 48000.0;

    brellin::UIParam chorusDelay{this, "chorusDelay", 0.025};
    brellin::UIParam chorusDepth{this, "chorusDepth", 0.3};
    brellin::UIParam chorusRate{this, "chorusRate", 0.8};
    brellin::UIParam chorusMix{this, "chorusMix", 0.5};
    brellin::UIParam flangerDelay{this, "flangerDelay", 0.003};
    brellin::UIParam flangerDepth{this, "flangerDepth", 0.8};
    brellin::UIParam flangerRate{this, "flangerRate", 0.25};
    brellin::UIParam flangerFeedback{this, "flangerFeedback", 0.6};
    brellin::UIParam flangerMix{this, "flangerMix", 0.5};
    brellin::UIParam springDecay{this, "springDecay", 2.0};
    brellin::UIParam springTension{this, "springTension", 0.6};
    brellin::UIParam springDamping{this, "springDamping", 0.3};
    brellin::UIParam springMix{this, "springMix", 0.35};

    explicit ModulationRack(Buses buses) : _buses(buses) {}

    void build() override;

private:
    Buses _buses;
};

}  // namespace fuzzmoor::test
