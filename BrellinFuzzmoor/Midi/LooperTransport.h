#pragma once
// The part of a looper that MIDI and key bindings drive: its footswitch
// operations, the loop and tempo-sync flags, and its track buttons. A looper
// kind derives from Pedal and from this; the controller asks each pedal at
// run time, so the looper actions do nothing on any other pedal.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"

#include <memory>

namespace brellin {
class UIParamNode;
}

namespace fuzzmoor {

class LooperTransport {
public:
    /// Track buttons count from 0; only 0 to trackCount - 1 exist.
    static constexpr int trackCount = 4;

    virtual ~LooperTransport() = default;

    // Footswitch operations, main thread.
    /// The main footswitch: record, close the loop, overdub, play.
    virtual void pressLoop() = 0;
    virtual void resetLoop() = 0;
    virtual void stopPlayback() = 0;
    virtual void toggleStopAtLoopEnd() = 0;
    virtual void toggleReverse() = 0;

    /// The loop flag (set at 0.5 or above).
    virtual const std::shared_ptr<brellin::UIParamNode>& loopOnNode() const = 0;
    /// The tempo-sync setting, one of the options of syncToTempoSwitch().
    virtual const std::shared_ptr<brellin::UIParamNode>& syncToBeatNode() const = 0;
    /// The "Sync to Tempo" switch over syncToBeatNode().
    virtual PedalSwitch syncToTempoSwitch() const = 0;

    // Tracks.
    /// Whether the track buffers exist (they are made with the looper's graph).
    virtual bool hasTrackBuffers() const = 0;
    virtual int selectedTrack() const = 0;
    virtual bool trackHasContent(int track) const = 0;
    virtual void toggleTrackMute(int track) = 0;
    virtual void selectTrack(int track) = 0;

protected:
    LooperTransport() = default;
    LooperTransport(const LooperTransport&) = default;
    LooperTransport& operator=(const LooperTransport&) = default;
};

}  // namespace fuzzmoor
