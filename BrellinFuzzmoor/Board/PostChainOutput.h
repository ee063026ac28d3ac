#pragma once
// The end of the post chain: copies its left and right tails to the hardware
// outputs 0 and 1, summing into them like every bus output.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

namespace fuzzmoor {

class PostChainOutput final : public brellin::SynthesizerBase {
public:
    /// Main thread; the chain adds it to the engine.
    PostChainOutput(int leftInputBus, int rightInputBus);

    int leftInputBus() const { return _leftInputBus; }
    int rightInputBus() const { return _rightInputBus; }
    /// Always the hardware outputs 0 and 1.
    int leftOutputBus() const { return 0; }
    int rightOutputBus() const { return 1; }

    void build() override;

private:
    const int _leftInputBus;
    const int _rightInputBus;
};

}  // namespace fuzzmoor
