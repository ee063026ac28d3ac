#pragma once
// A mono bus copy through a mute gain of 1 - inputMute: the graph both input
// taps share. With inputMute at 0 the input passes sample for sample; at 1
// the tap writes silence. A live write reaches the sound as the parameter
// node's ramp over the next block, so muting every board at once never clicks.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <memory>

namespace fuzzmoor {

class MutablePassThrough : public brellin::SynthesizerBase {
public:
    struct Parameters {
        int inputBusIndex = 0;
        int outputBusIndex = 0;
    };

    int inputBusIndex() const { return _inputBusIndex; }
    int outputBusIndex() const { return _outputBusIndex; }

    /// 0 passes, 1 mutes; registered as "inputMute". Main thread.
    double inputMute() const;
    void setInputMute(double value);
    /// For live writes from any thread.
    const std::shared_ptr<brellin::UIParamNode>& inputMuteNode() const { return _inputMute.node(); }

    void build() final;

protected:
    explicit MutablePassThrough(Parameters parameters);

private:
    brellin::UIParam _inputMute{this, "_inputMute", 0.0};
    const int _inputBusIndex;
    const int _outputBusIndex;
};

}  // namespace fuzzmoor
