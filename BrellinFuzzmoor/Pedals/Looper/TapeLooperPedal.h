#pragma once
// A one-loop looper styled on a tape machine. Record, play a phrase of up to
// 30 seconds, Record again and the phrase loops at once; Record while it
// plays overdubs on top, Stop and Clear do what they say, and "Half" and
// "Rev" play the loop an octave down or backwards. Every press acts at once
// on the main thread; the render sees it through parameter nodes and buffer
// slots only.
//
// Each side the pedal writes has a track of its own (buffer, take recorder,
// overdub recorder, player), built together in one graph build and driven
// together by every transport operation, so on a stereo lane both sides loop.
// The players and the overdub recorders restart from one trigger, on the same
// sample, so an overdub lands on the frame it is heard over.
#include "BrellinFuzzmoor/Pedals/Looper/LoopTracks.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor {

class TapeLooperPedal final : public Pedal {
public:
    /// What one side loops with: its buffer, take and overdub recorders, player.
    using Track = LoopTrack;

    TapeLooperPedal(int inputBus, int outputBus);
    ~TapeLooperPedal() override;

    std::string summary() const override;
    int widthUnits() const override { return 2; }
    bool showsMixControl() const override { return false; }
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalSwitch> effectSwitches() const override;
    /// "Record", "Stop", "Clear"; each action holds the pedal weakly.
    std::vector<PedalButton> effectTransportButtons() const override;
    void engineDidStop() override { clearLoop(); }
    void rigWillTeardown() override { clearLoop(); }
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    // ---- Transport (main thread) ----------------------------------------------

    /// The "Record" footswitch: record a take, close it and play, overdub on
    /// and off, or play again after a stop.
    void pressRecord();
    /// The "Stop" footswitch, while the loop plays.
    void stopPlayback();
    /// The "Clear" footswitch, an engine stop and a rig change: back to empty
    /// with a blank buffer. Direction and Speed keep their settings.
    void clearLoop();
    /// The "Record" footswitch's caption for the current phase.
    std::string recordButtonCaption() const;

    // ---- Read-only state (main thread) ----------------------------------------

    bool hasLoop() const { return _masterLength > 0; }
    std::int64_t loopFrameCount() const { return _masterLength; }
    double loopLengthSeconds() const { return static_cast<double>(_masterLength) / sampleRate(); }
    bool isOverdubbing() const { return _overdubbing; }
    /// One per side written, left first; empty before the first build.
    const std::vector<Track>& tracks() const { return _tracks.all(); }
    /// 1 while an overdub runs; made by the graph build.
    const std::shared_ptr<brellin::ParameterNode>& overdubGate() const { return _overdubGate; }

    // ---- Controls -------------------------------------------------------------

    /// dB: the gain of the loop.
    brellin::UIParam playbackLevel{this, "playbackLevel", 0.0};
    /// The share of the old loop kept where an overdub writes.
    brellin::UIParam feedback{this, "feedback", 1.0};
    /// 1: the loop plays backwards.
    brellin::UIParam reverse{this, "reverse", 0.0};
    /// 1: the loop plays at half speed, an octave down.
    brellin::UIParam halfSpeed{this, "halfSpeed", 0.0};
    /// Playback runs; also runs the overdub recorders.
    brellin::UIParam isPlaying{this, "isPlaying", 0.0};
    /// Players and overdub recorders restart at frame 0 on its rise from 0 to 1.
    brellin::UIParam playTrigger{this, "playTrigger", 0.0};
    /// The "Record" footswitch's light.
    brellin::UIParam recordIndicator{this, "recordIndicator", 0.0};
    /// The "Stop" footswitch's light.
    brellin::UIParam stoppedIndicator{this, "stoppedIndicator", 0.0};

    const double playFadeTime = 0.02;
    const double forwardRate = 1.0;
    const double reverseRateSpan = 2.0;
    const double halfSpeedDrop = 0.5;
    /// The longest take.
    const double loopSeconds = 30.0;
    const PedalRange levelRangeDb{-24.0, 12.0};
    const PedalRange feedbackRange{0.0, 1.0};

private:
    enum class Phase { empty, recording, playing, stopped };

    /// The state every build starts from: empty, no track.
    void startBuild();
    Track makeTrack(const brellin::ValidGeneratorInput& input) const;
    void startPlayback();
    void applyGate();

    LoopTracks _tracks;
    std::shared_ptr<brellin::ParameterNode> _overdubGate;
    // What every side's graph shares, made once per build.
    brellin::ValidGeneratorInput _rate = 1.0;
    brellin::ValidGeneratorInput _recordLevel = 0.0;
    brellin::ValidGeneratorInput _keepLevel = 1.0;
    brellin::ValidGeneratorInput _playbackGain = 1.0;
    brellin::ValidGeneratorInput _envelope = 0.0;
    std::int64_t _frames = 0;
    Phase _phase = Phase::empty;
    bool _overdubbing = false;
    std::int64_t _masterLength = 0;
};

}  // namespace fuzzmoor
