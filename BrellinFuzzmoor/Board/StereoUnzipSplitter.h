#pragma once
// Opens an unzip section on a stereo chain: each side to its own lane, and
// the mono sum 0.5 x (L + R) as the section's dry tap, which the bypass route
// puts on both sides.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

namespace fuzzmoor {

class StereoUnzipSplitter final : public brellin::SynthesizerBase {
public:
    StereoUnzipSplitter(int inputLeft, int inputRight, int outputBusLeft, int outputBusRight, int dryTapBus);

    int inputLeft() const { return _inputLeft; }
    int inputRight() const { return _inputRight; }
    int outputBusLeft() const { return _outputBusLeft; }
    int outputBusRight() const { return _outputBusRight; }
    int dryTapBus() const { return _dryTapBus; }

    void build() override;

private:
    int _inputLeft;
    int _inputRight;
    int _outputBusLeft;
    int _outputBusRight;
    int _dryTapBus;
};

}  // namespace fuzzmoor
