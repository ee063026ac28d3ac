#pragma once
// The driver of an engine that must never touch audio: nothing is set up,
// started or rendered, and nothing fails. Work scheduled on such an engine
// waits for a render that never comes, unless a test drives processBlock.
#include "BrellinSynth/Engine/Core/AudioDriver.h"

namespace brellin {

class OfflineDriver final : public AudioDriver {
public:
    void setup(SynthesisEngine& engine) override;
    void start() override;
    void stop() override;
};

}  // namespace brellin
