#pragma once
// The four-track looper. Track A records the master loop, whose length fixes
// the loop for every track; A again, then B, C and D are overdubbed in step
// with it. One footswitch builds a song: record on the next beat, close the
// loop on a later beat (so the loop is a whole number of beats long), then
// overdub the selected track; Stop, Cue Stop (stop at the end of the pass),
// Reverse (on the next beat) and Reset do what they say, and tracks mute.
//
// Every operation runs on the main thread. A step quantised to a beat (the
// begin and close of the master, a cue stop, a synced reverse) waits on a
// routine; its audio side never waits for the main thread, though: a few
// blocks before the beat the looper posts each change the step makes (the
// master recorder's run, the players' restart, the overdub gates, playback
// for the recorders and the output fade, the direction) as a stamp for the
// beat's own sample, and the render applies them there. The main-thread state
// (phase, lights, the sample the take began) follows at the beat. A stamp
// posted too late for its sample moves the whole step to the first sample
// every change can still reach, and the loop is measured from where it was
// really recorded, so a loop never ends in a gap.
//
// Each side the pedal writes has four tracks of its own, made in one graph
// build and driven by every operation together; the track flags are per
// track. Erasing hands every track a blank buffer (LoopTracks).
#include "BrellinFuzzmoor/Midi/LooperTransport.h"
#include "BrellinFuzzmoor/Pedals/Looper/LoopTracks.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperTransportState.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin {
class BrellinRoutine;
class ParameterNode;
class StampedSwitch;
}  // namespace brellin

namespace platform {
class WallClock;
}

namespace fuzzmoor {

class LooperPedal final : public Pedal, public LooperTransport {
public:
    enum class QuantizedAction { beginMaster, closeMaster };

    /// Where the stamps of a beat-quantised step were posted.
    struct StampedStep {
        /// The sample the step is quantised to.
        std::int64_t beat = 0;
        /// The engine's time when the stamps were posted.
        std::int64_t postedAt = 0;
        /// The sample they were posted for: the beat, or later when they came too late for it.
        std::int64_t sampleTime = 0;
    };

    LooperPedal(int inputBus, int outputBus);
    ~LooperPedal() override;

    std::string summary() const override;
    int widthUnits() const override { return 3; }
    bool showsMixControl() const override { return false; }
    /// "Crossfade", "Playback", "Overdub", "Feedback".
    std::vector<PedalKnob> effectKnobs() const override;
    /// The "Sync to Tempo" switch.
    std::vector<PedalSwitch> effectSwitches() const override;
    /// "Loop", "Stop", "Cue Stop", "Reverse", "Reset"; each action holds the pedal weakly.
    std::vector<PedalButton> effectTransportButtons() const override;
    /// A looper holding something resets and says so: "Looper reset — engine stopped."
    void engineDidStop() override;
    /// The same with "Looper reset — rig changed."
    void rigWillTeardown() override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    // ---- Transport (main thread) ----------------------------------------------

    /// The main footswitch: record, close the loop, overdub, play again.
    void pressLoop() override;
    /// Erases every track and returns to clear.
    void resetLoop() override;
    /// Stops playback at once.
    void stopPlayback() override;
    /// Arms a stop at the end of the current pass, or disarms it.
    void toggleStopAtLoopEnd() override;
    /// Flips the direction, on the next beat while playing synced.
    void toggleReverse() override;
    /// The track buttons of the looper's view: mutes the selected track when
    /// it holds something, else selects the track.
    void tapTrack(int track);
    void selectTrack(int track) override;
    void toggleTrackMute(int track) override;
    /// Steps "Sync to Tempo" to its next option.
    void cycleSyncMode();

    const std::shared_ptr<brellin::UIParamNode>& loopOnNode() const override { return loopOn.node(); }
    const std::shared_ptr<brellin::UIParamNode>& syncToBeatNode() const override { return syncToBeat.node(); }
    PedalSwitch syncToTempoSwitch() const override;

    // ---- Read-only state (main thread) ----------------------------------------

    bool hasTrackBuffers() const override { return !_tracks.all().empty(); }
    int selectedTrack() const override { return _selectedTrack; }
    /// False for an index outside the tracks.
    bool trackHasContent(int track) const override;
    bool isTrackMuted(int track) const;
    LooperTransportState transportState() const { return _phase; }
    std::optional<int> overdubbingTrackIndex() const { return _overdubbingTrack; }
    bool isStopAtLoopEndArmed() const;
    /// The loop's length in samples; 0 without a loop.
    std::int64_t loopFrameCount() const { return _masterLength; }
    double loopLengthSeconds() const;
    /// The loop's length in beats; 0 when not measured against the clock.
    double loopLengthBeats() const { return _masterBeats; }
    /// Where the play head is in the loop (0 ..< 1), while playing; none otherwise.
    std::optional<double> playbackPosition01() const;
    /// The status line, or a notice while it shows.
    std::string stateDescription() const;
    /// The "Loop" footswitch's caption for the current phase.
    std::string loopButtonCaption() const;
    /// "A" to "H" for 0 to 7, else "?".
    static std::string trackLabel(int track);

    /// The engine sample time track A began recording at.
    std::int64_t recordStartSample() const { return _recordStartSample; }
    /// The engine sample time playback last started at.
    std::int64_t playStartSample() const { return _playStartSample; }

    /// The steps that wait on a routine: a begin or close of the master, a cue
    /// stop, a reverse flip.
    enum class WaitingStep { transport, cueStop, reverse };
    struct WaitingStepState {
        /// The sample the step is quantised to.
        std::int64_t beat = 0;
        /// Where its stamps were posted; none until then.
        std::optional<StampedStep> posted;
    };
    /// The step of that kind waiting for its sample; none when none waits.
    std::optional<WaitingStepState> waitingStep(WaitingStep which) const;
    /// Samples before its beat a waiting step posts its stamps.
    std::int64_t stampLead() const;
    /// The last begin or close of the master whose stamps were posted.
    std::optional<StampedStep> lastTransportStep() const { return _lastTransportStep; }

    /// The wall clock the notices expire by; the system's by default.
    void setWallClock(std::shared_ptr<const platform::WallClock> clock);

    // ---- Graph objects (made by the graph build) -------------------------------

    /// Four per side written, side by side: index side x 4 + track.
    const std::vector<LoopTrack>& tracks() const { return _tracks.all(); }
    /// Track `track` (0 to 3) of side `side`.
    const LoopTrack& track(int side, int track) const;
    /// 1 while track `track` overdubs.
    const std::shared_ptr<brellin::StampedSwitch>& overdubGate(int track) const;
    /// 0 while track `track` is muted.
    const std::shared_ptr<brellin::ParameterNode>& muteGate(int track) const;

    // ---- Controls -------------------------------------------------------------

    /// Seconds: the lag of the mute gates and of the loop mix's fade.
    brellin::UIParam crossfadeTime{this, "crossfadeTime", 0.05};
    /// dB: the gain of every track player.
    brellin::UIParam playbackLevel{this, "playbackLevel", 0.0};
    /// dB: the gain of the input written while overdubbing.
    brellin::UIParam overdubLevel{this, "overdubLevel", 0.0};
    /// The share of the old material kept where an overdub writes.
    brellin::UIParam feedback{this, "feedback", 1.0};
    /// Loop playback audible (1) or silenced (0).
    brellin::UIParam loopOn{this, "loopOn", 1.0};
    /// 1: the tracks play backwards; the "Reverse" footswitch's light.
    brellin::UIParam reverse{this, "reverse", 0.0};
    /// 1: transport steps wait for the next beat ("Sync"); 0: "Free".
    brellin::UIParam syncToBeat{this, "syncToBeat", 1.0};
    /// Playback runs.
    brellin::UIParam isPlaying{this, "isPlaying", 0.0};
    /// Set while the players run from their last restart.
    brellin::UIParam playTrigger{this, "playTrigger", 0.0};
    /// The "Stop" footswitch's light.
    brellin::UIParam stoppedIndicator{this, "stoppedIndicator", 0.0};
    /// A cue stop is pending; the "Cue Stop" footswitch's light.
    brellin::UIParam cueStopArmed{this, "cueStopArmed", 0.0};
    /// An overdub runs; the "Loop" footswitch's light.
    brellin::UIParam overdubIndicator{this, "overdubIndicator", 0.0};
    /// The looper holds something to reset; the "Reset" footswitch's light.
    brellin::UIParam resetIndicator{this, "resetIndicator", 0.0};

    const PedalRange crossfadeTimeRange{0.0, 2.0};
    const PedalRange levelRangeDb{-24.0, 12.0};
    const PedalRange feedbackRange{0.0, 1.0};
    /// Seconds of one track.
    const double trackSeconds = 60.0;
    /// Seconds a notice shows instead of the status line.
    const double noticeSeconds = 4.0;

private:
    using Phase = LooperTransportState;

    /// What a routine waits to do at a sample.
    enum class Step { beginMaster, closeMaster, cueStop, flipReverse };
    /// A step waiting on its routine: the transport's, the cue stop's, the reverse's.
    struct Pending {
        std::unique_ptr<brellin::BrellinRoutine> routine;
        Step step = Step::beginMaster;
        std::uint64_t generation = 0;
        std::int64_t beat = 0;
        /// Set once the step's stamps are posted.
        std::optional<StampedStep> posted;
        /// The stamps, to withdraw or to ask where they applied.
        std::vector<std::pair<brellin::StampedSwitch*, std::uint64_t>> stamps;
        /// The overdub track the stamps open (a close only).
        std::optional<int> overdubPosted;
    };
    using Slot = WaitingStep;

    // Graph.
    void prepareTracksForBuild();
    void addSide(const brellin::ValidGeneratorInput& input);

    // Quantised steps.
    void scheduleQuantized(QuantizedAction action);
    void schedule(Slot slot, Step step, std::int64_t beat, std::uint64_t generation);
    void stepDue(Slot slot, std::uint64_t generation, bool arrived);
    void postStamps(Pending& pending);
    void land(Pending& pending);
    /// Cancels the routine; a step the render has already applied comes to
    /// pass first, so the main thread never disagrees with what is heard.
    void cancel(Slot slot);
    void withdraw(Pending& pending);
    Pending& pending(Slot slot) { return _pending[static_cast<std::size_t>(slot)]; }
    std::uint64_t generationOf(Slot slot) const;
    /// Where a posted step applied: its first stamp's sample, once applied.
    static std::int64_t appliedSample(const Pending& pending);

    // The Part's steps; `at` is where the audio side acts (StampedSwitch::immediately: now).
    void beginMaster(std::int64_t t, bool immediate);
    void closeMaster(std::int64_t t, bool immediate);
    void startPlayback(std::optional<int> track, std::int64_t t, bool immediate);
    void toggleOverdub();
    void applyOverdubGates(std::int64_t at);
    void flipReverse(std::int64_t t, bool immediate);
    double playheadFraction(std::int64_t s) const;
    void finishCueStop(std::uint64_t generation);
    /// The main-thread side of every stop: phase, flags and lights.
    void enterStopped();
    /// The state a build and a reset leave: clear, no loop, every light out.
    void returnToClear();
    void resetWithNotice(const std::string& reason);

    // The audio side of the steps.
    void stampBegin(std::int64_t at, Pending* pending);
    void stampStart(std::optional<int> track, std::int64_t at, Pending* pending);
    void stampStop(std::int64_t at, Pending* pending);
    void stampDirection(bool reversed, std::int64_t at, Pending* pending);
    void stampGates(std::optional<int> track, std::int64_t at, Pending* pending);
    /// Track `track` of every side may hold something from now on.
    void noteTrackWritten(int track);
    void write(brellin::StampedSwitch& target, double value, std::int64_t at, Pending* pending);
    void pulse(brellin::StampedSwitch& target, std::int64_t at, Pending* pending);
    void setLoopLengths(std::int64_t frames);

    std::int64_t now() const;
    bool hasMasterRecorder() const;

    Phase _phase = Phase::clear;
    int _selectedTrack = 0;
    std::optional<int> _overdubbingTrack;
    std::vector<bool> _trackHasContent;
    std::vector<bool> _trackMuted;
    std::int64_t _masterLength = 0;
    double _masterBeats = 0.0;
    std::int64_t _recordStartSample = 0;
    std::int64_t _playStartSample = 0;
    double _playHeadAnchor01 = 0.0;
    std::int64_t _playHeadAnchorSample = 0;
    std::uint64_t _transportGeneration = 0;
    std::uint64_t _reverseGeneration = 0;
    std::array<Pending, 3> _pending;
    std::optional<StampedStep> _lastTransportStep;
    std::optional<std::string> _noticeText;
    std::optional<double> _noticeExpiry;
    std::shared_ptr<const platform::WallClock> _wallClock;

    // The graph's shared objects, made by the build.
    LoopTracks _tracks;
    std::int64_t _frames = 0;
    std::shared_ptr<brellin::StampedSwitch> _masterRun;
    std::shared_ptr<brellin::StampedSwitch> _playing;
    std::shared_ptr<brellin::StampedSwitch> _restart;
    std::shared_ptr<brellin::StampedSwitch> _direction;
    std::vector<std::shared_ptr<brellin::StampedSwitch>> _overdubGates;
    std::vector<std::shared_ptr<brellin::ParameterNode>> _muteGates;
    std::vector<brellin::ValidGeneratorInput> _recordLevels;
    std::vector<brellin::ValidGeneratorInput> _keepLevels;
    std::vector<brellin::ValidGeneratorInput> _trackGains;
    brellin::ValidGeneratorInput _envelope = 0.0;
};

}  // namespace fuzzmoor
