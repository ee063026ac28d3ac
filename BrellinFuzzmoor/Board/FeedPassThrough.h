#pragma once
// Copies one mono audio bus into another at unity gain, summing into the
// target like every bus output. The rig's feed writer: it carries the test
// loop (or the pre-board chain's output) into the feed bus the boards' taps read.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

namespace fuzzmoor {

class FeedPassThrough final : public brellin::SynthesizerBase {
public:
    struct Parameters {
        int inputBusIndex = 0;
        int outputBusIndex = 0;
    };

    /// Main thread; the caller adds it to the engine where it belongs.
    explicit FeedPassThrough(Parameters parameters);

    int inputBusIndex() const { return _inputBusIndex; }
    int outputBusIndex() const { return _outputBusIndex; }

    void build() override;

private:
    const int _inputBusIndex;
    const int _outputBusIndex;
};

}  // namespace fuzzmoor
