#pragma once
// The stage every board ends in. It fades between the board's processed tail
// and its dry input for the board bypass and again for the rig bypass (both
// equal-power), then applies the board's selection gain (how the coordinator
// switches boards), its master gain and the rig's volume and mute, and adds
// the result into a pair of output buses, so several boards mix there.
//
//   BoardOutputMaster stage({.boardOutputBus = tail, .dryInputBus = head,
//                            .outputLeftBus = 0, .outputRightBus = 1});
//
// A mono board feeds both sides the same signal; the dry input is mono and
// feeds both sides when bypassed.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <memory>
#include <optional>

namespace fuzzmoor {

class BoardOutputMaster final : public brellin::SynthesizerBase {
public:
    struct Buses {
        /// The board's (left) tail.
        int boardOutputBus = 0;
        /// None for a mono board.
        std::optional<int> boardOutputBusRight;
        /// The board's unprocessed input: its head bus, or a router's mix bus.
        int dryInputBus = 0;
        int outputLeftBus = 0;
        int outputRightBus = 1;
    };

    /// Seconds the bypasses, the volume and the mute take to settle within 60 dB.
    static constexpr double bypassLagTime = 0.02;
    /// position = value x bipolarSpan - bipolarOffset maps 0...1 onto a crossfade's -1...1.
    static constexpr double bipolarSpan = 2.0;
    static constexpr double bipolarOffset = 1.0;

    explicit BoardOutputMaster(Buses buses);

    const Buses& buses() const { return _buses; }

    // The live parameters; the coordinator publishes their nodes to the
    // board bar, the rig controls and the MIDI map.
    const std::shared_ptr<brellin::UIParamNode>& masterGainNode() const { return _masterGain.node(); }
    const std::shared_ptr<brellin::UIParamNode>& selectGainNode() const { return _selectGain.node(); }
    const std::shared_ptr<brellin::UIParamNode>& crossfadeTimeNode() const { return _crossfadeTime.node(); }
    const std::shared_ptr<brellin::UIParamNode>& boardBypassNode() const { return _boardBypass.node(); }
    const std::shared_ptr<brellin::UIParamNode>& rigBypassNode() const { return _rigBypass.node(); }
    const std::shared_ptr<brellin::UIParamNode>& rigVolumeNode() const { return _rigVolume.node(); }
    const std::shared_ptr<brellin::UIParamNode>& rigMuteNode() const { return _rigMute.node(); }

    void build() override;

private:
    brellin::UIParam _masterGain{this, "_masterGain", 0.8};
    brellin::UIParam _selectGain{this, "_selectGain", 1.0};
    brellin::UIParam _crossfadeTime{this, "_crossfadeTime", 0.02};
    brellin::UIParam _boardBypass{this, "_boardBypass", 0.0};
    brellin::UIParam _rigBypass{this, "_rigBypass", 0.0};
    brellin::UIParam _rigVolume{this, "_rigVolume", 1.0};
    brellin::UIParam _rigMute{this, "_rigMute", 0.0};
    Buses _buses;
};

}  // namespace fuzzmoor
