#pragma once
// Opens a stereo split section: one mono bus copied to a left lane, a right
// lane and the section's dry tap.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

namespace fuzzmoor {

class StereoSplitter final : public brellin::SynthesizerBase {
public:
    StereoSplitter(int inputBus, int outputBusLeft, int outputBusRight, int dryTapBus);

    int inputBus() const { return _inputBus; }
    int outputBusLeft() const { return _outputBusLeft; }
    int outputBusRight() const { return _outputBusRight; }
    int dryTapBus() const { return _dryTapBus; }

    void build() override;

private:
    int _inputBus;
    int _outputBusLeft;
    int _outputBusRight;
    int _dryTapBus;
};

}  // namespace fuzzmoor
