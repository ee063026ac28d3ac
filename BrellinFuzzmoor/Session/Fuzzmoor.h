#pragma once
// The session coordinator: the one object that owns the live rig on an
// engine. It holds the boards with their input taps and output stages, the
// input feed with the optional pre-board chain in front of it, the post-mix
// buses with the optional post-board chain behind them, the A/B routers, the
// shared test loop, the rig-level mixing state, the MIDI map, the tempo clock
// and the scope tap; it captures the whole rig as a FuzzmoorState and builds
// it again from one.
//
//   auto fuzzmoor = std::make_shared<Fuzzmoor>(engine, InputSource::testLoop());
//   auto board = fuzzmoor->addBoard();              // the first board builds the input feed
//   board->add(pedal);                              // or buildBoardSegments(record, *board)
//   fuzzmoor->finalizeBoard(board);                 // its output stage, with the rig's state
//   ...
//   fuzzmoor->loadRig(record, false);               // a failed load keeps the rig it had
//
// Every node of the session goes directly after the node before it in signal
// order (input, pre-board chain, feed writer, each board from its tap to its
// output stage, routers, post-board chain), so one render runs the rig front
// to back. A failure part-way through any build takes back what that build
// added and took before it is rethrown.
//
// Main thread only. Nothing here is touched by the render: values reach it
// through the nodes' live parameters, structure through the engine's adds and
// removals. Releasing the coordinator removes nothing from the engine; only
// teardown() does.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/SessionProperty.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoor/Tempo/TapTempo.h"
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Buses/ControlBus.h"
#include "Platform/Clock.h"
#include "Platform/TimerHandle.h"
#include "Platform/Uuid.h"
#include "Platform/WallClock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brellin {
class BrellinClock;
class ScopeCapture;
class SynthesisEngine;
}  // namespace brellin

namespace platform {
class WallClock;
}  // namespace platform

namespace fuzzmoor {

class BoardOutputMaster;
class ChainRouter;
class FeedPassThrough;
class HardwareInputPassThrough;
class Pedal;
class PedalBoard;
class PostChain;
class RecordTap;
class RigEntry;
class TestLoopSource;
class TestLoopTap;
class TunerTap;

/// A board's pedals segment by segment: a parallel section's branch A before
/// B, a stereo section's left lane before its right.
std::vector<std::shared_ptr<Pedal>> pedalsBySegment(const PedalBoard& board);

class Fuzzmoor {
public:
    /// Beats per minute of a new coordinator's clock.
    static constexpr double defaultTempoBpm = 120.0;
    /// Frames per bus of the scope capture.
    static constexpr int defaultScopeBufferSize = 2048;

    struct Settings {
        /// Stamps tempo taps; only differences between taps matter.
        std::shared_ptr<platform::MonotonicClock> tapClock = platform::SystemClock::shared();
        /// Stamps the names of recording files.
        std::shared_ptr<const platform::WallClock> wallClock = std::make_shared<platform::SystemWallClock>();
    };

    /// An empty session on `engine`, which must be stopped: a clock at 120
    /// bpm and the scope tap over the engine's hardware buses. Adds nothing
    /// to the engine and takes no bus. Cannot fail.
    Fuzzmoor(std::shared_ptr<brellin::SynthesisEngine> engine, InputSource inputSource, Settings settings);
    Fuzzmoor(std::shared_ptr<brellin::SynthesisEngine> engine, InputSource inputSource)
        : Fuzzmoor(std::move(engine), inputSource, Settings{}) {}
    ~Fuzzmoor();
    Fuzzmoor(const Fuzzmoor&) = delete;
    Fuzzmoor& operator=(const Fuzzmoor&) = delete;

    const std::shared_ptr<brellin::SynthesisEngine>& engine() const { return _engine; }
    const std::shared_ptr<brellin::BrellinClock>& clock() const { return _clock; }

    // ---- Observable state ------------------------------------------------------------
    // Values notify only on a real change (NaN always differs); object lists
    // and bypassedBoards notify on every store.

    SessionProperty<std::vector<std::shared_ptr<PedalBoard>>, platform::ChangeRule::always> boards;
    SessionProperty<InputSource> inputSource;
    SessionProperty<std::optional<MIDIMap>> midiMap;
    SessionProperty<std::optional<platform::Uuid>> currentRigID;
    SessionProperty<std::optional<std::filesystem::path>> recordingFolder;
    SessionProperty<bool> isRecording{false};
    SessionProperty<bool> tunerEngaged{false};
    SessionProperty<bool> tunerMutesRig{true};
    SessionProperty<bool> tempoEnabled{true};
    SessionProperty<std::shared_ptr<brellin::ScopeCapture>> scopeTap;
    SessionProperty<std::vector<PedalState>> preBoardStates;
    SessionProperty<std::vector<PedalState>> postBoardStates;
    SessionProperty<std::vector<std::shared_ptr<ChainRouter>>, platform::ChangeRule::always> routers;
    /// The solo board's index in `boards`; none after select-all, a single
    /// board's switch, the solo board's removal and a teardown.
    SessionProperty<std::optional<int>> activeBoardIndex;
    SessionProperty<bool> rigBypassed{false};
    SessionProperty<double> rigVolume{1.0};
    SessionProperty<bool> rigMuted{false};
    SessionProperty<bool> inputMuted{false};
    /// Bypassed boards by object identity; a rebuilt board is a new object.
    SessionProperty<std::set<const PedalBoard*>, platform::ChangeRule::always> bypassedBoards;

    /// Times of the recent tempo taps on the tap clock, oldest first.
    platform::ObservableProperty<std::vector<platform::Nanoseconds>>& tapTimestamps() {
        return _tapTempo.tapTimestamps;
    }

    // ---- Plain stores: the value and nothing else (no node, pedal or rebuild) -------

    void assignMidiMap(std::optional<MIDIMap> map);
    void assignCurrentRigID(std::optional<platform::Uuid> id);
    void assignRecordingFolder(std::optional<std::filesystem::path> folder);
    void assignTunerMutesRig(bool mutes);
    void assignTapTimestamps(std::vector<platform::Nanoseconds> taps);
    void assignTempoEnabled(bool enabled);
    void assignInputSource(InputSource source);
    void assignPreBoardStates(std::vector<PedalState> states);
    void assignPostBoardStates(std::vector<PedalState> states);

    // ---- Tempo -------------------------------------------------------------------------

    /// Stores the flag; on, every pedal re-applies its tempo sync; off, every
    /// tempo-dependent switch goes to its first option. Both on every call.
    void setTempoEnabled(bool enabled);
    /// A tempo that is not finite and above 0 is ignored. Otherwise sets the
    /// clock and, with sync on, re-syncs every pedal.
    void setBpm(double bpm);
    /// One tap: the spacing of the recent taps sets the clock and, with sync
    /// on, re-syncs allPedals() in order.
    void tapTempo();

    // ---- Boards ------------------------------------------------------------------------

    /// A new empty board labelled "Board " and the new count, fed through an
    /// input tap right after the feed writer (the first board builds the
    /// feed). Throws the feed's errors, BusAllocatorError or the engine's add
    /// error; then nothing is appended, and a feed it built stays.
    std::shared_ptr<PedalBoard> addBoard();
    /// Gives a filled board its output stage, carrying the solo board, rig
    /// bypass, volume and mute and the board's own bypass over to it. Throws
    /// BusAllocatorError or the engine's add error; the board then stays
    /// silent and the caller removes it.
    void finalizeBoard(const std::shared_ptr<PedalBoard>& board);
    /// Takes the board, its tap and its output stage out of the session.
    void removeBoard(const std::shared_ptr<PedalBoard>& board);
    /// Moves the board to `destination` (clamped to the list), keeping the solo board.
    void moveBoard(const std::shared_ptr<PedalBoard>& board, int destination);
    /// Makes the board the only audible one over `crossfadeSeconds`.
    void selectBoard(const std::shared_ptr<PedalBoard>& board, double crossfadeSeconds);
    /// The same as selectBoard.
    void soloBoard(const std::shared_ptr<PedalBoard>& board, double crossfadeSeconds);
    void selectAllBoards(double crossfadeSeconds);
    /// Makes one board audible or silent; no board is the solo board afterwards.
    void setBoardAudible(const std::shared_ptr<PedalBoard>& board, bool audible, double crossfadeSeconds);
    /// Whether the board's select gain is above one half; false without an output stage.
    bool isBoardAudible(const std::shared_ptr<PedalBoard>& board) const;
    /// The board whose segments hold the pedal; routers and chains are not searched.
    std::shared_ptr<PedalBoard> board(const Pedal& containing) const;

    // ---- Rig-level controls (never the routers) ---------------------------------------

    void setRigVolume(double volume);
    void toggleRigMuted();
    void setRigMuted(bool muted);
    void toggleRigBypassed();
    void setRigBypassed(bool bypassed);
    void setInputMuted(bool muted);
    void toggleInputMuted();
    void setBoardBypassed(const std::shared_ptr<PedalBoard>& board, bool bypassed);
    bool isBoardBypassed(const std::shared_ptr<PedalBoard>& board) const;

    // ---- The session graph -------------------------------------------------------------

    struct TestSourceFeed {
        std::shared_ptr<TestLoopSource> source;
        int busIndex;
    };
    struct InputFeed {
        int busIndex;
        std::shared_ptr<FeedPassThrough> writer;
    };

    /// The shared test loop and its bus, made on first use.
    TestSourceFeed ensureTestSource();
    /// The input feed with the pre-board chain in front of it. Throws
    /// liveInputRequiresInputChannels or inputChannelOutOfRange before
    /// anything is made.
    InputFeed buildFeed();
    /// The post-mix buses, or none when no post-board chain is wanted.
    std::optional<std::pair<int, int>> ensurePostMixBuses();
    /// The post-board chain from postBoardStates.
    void buildPostChain();
    /// A router on the current input source and the clock, appended to `routers`.
    std::shared_ptr<ChainRouter> makeChainRouter();
    /// Takes the whole session graph off the engine and gives back every bus.
    /// Keeps the chain recipes, input source, MIDI map, tempo, volume and
    /// mutes; clears the solo board, rig bypass and board bypasses. Never fails.
    void teardown();
    void teardownFeed();
    void teardownPostChain();

    /// Every live pedal: pre-board chain, post-board chain, then each board
    /// segment by segment (branch A before B, left before right), then each
    /// router's board A and board B.
    std::vector<std::shared_ptr<Pedal>> allPedals() const;
    std::vector<std::shared_ptr<Pedal>> preBoardPedals() const;
    std::vector<std::shared_ptr<Pedal>> postBoardPedals() const;
    /// The live chain captured, or its recipe while it is not built.
    std::vector<PedalState> preChainStates() const;
    std::vector<PedalState> postChainStates() const;

    /// Gives every pedal its stop hook in allPedals() order, then stops the engine.
    void stopEngine();

    /// The pieces the session placed on the engine, changed only by the
    /// coordinator's own operations. Read-only, for inspection.
    struct SessionGraph {
        std::shared_ptr<TestLoopSource> globalTestSource;
        std::optional<brellin::AudioBus> globalTestBus;
        std::vector<std::shared_ptr<TestLoopTap>> testLoopTaps;
        std::vector<std::shared_ptr<HardwareInputPassThrough>> inputPassThroughs;
        std::vector<std::shared_ptr<BoardOutputMaster>> outputMasters;
        std::optional<brellin::AudioBus> feedBus;
        std::shared_ptr<FeedPassThrough> feedWriter;
        std::shared_ptr<PedalBoard> preChainBoard;
        std::shared_ptr<FeedPassThrough> preChainFeedTap;
        std::optional<brellin::AudioBus> postMixLeft;
        std::optional<brellin::AudioBus> postMixRight;
        std::shared_ptr<PostChain> postChain;
    };
    const SessionGraph& sessionGraph() const { return _graph; }

    // ---- Scope tap ---------------------------------------------------------------------

    /// A new scope capture over every input bus, then every output bus, given
    /// to the engine. The engine must be stopped.
    void installScopeTap(int bufferSize);
    /// "Out L", "Out R", "Out 2"... for output buses, "In 0"... for input buses.
    std::string scopeLaneLabel(int bus) const;

    // ---- Engine reconfiguration --------------------------------------------------------
    // The rig is captured, torn down and built again from the capture around
    // the change; ids, chains and sections come back, the MIDI map, tempo,
    // volume and mutes are untouched, and rig and board bypasses are cleared.
    // A refused or failed change leaves the rig, the input source and the
    // engine's layout as they were, and its error is rethrown.

    /// With the engine stopped: false when the record lacks either count or
    /// both equal the engine's; otherwise reconfigures at the current sample
    /// rate and returns true. Throws engineIsRunning on a running engine
    /// whatever the record holds, and what reconfigureEngine throws.
    bool applyChannelLayout(const FuzzmoorState& state);
    /// Sets the sample rate, then the output count, then the input count, on
    /// a stopped engine (engineIsRunning otherwise, before anything changes).
    /// A layout the engine's setters would refuse throws their invalidValue
    /// error before the teardown. A live input whose channel the new layout
    /// lacks becomes the test loop before the rebuild. The scope tap is
    /// installed again for the resulting layout after every call.
    void reconfigureEngine(double sampleRate, int inputChannels, int outputChannels);
    /// Nothing when `source` is the one in use; otherwise the rig is rebuilt
    /// with its board feeds on the new source.
    void setInputSource(InputSource source);

    // ---- Board editing -----------------------------------------------------------------
    // An edit never patches live nodes. A board edit captures the board,
    // edits the record and lets rebuildBoard put a board built from it in the
    // old one's place (same id, label and pedal ids; level, audibility and
    // board bypass start afresh, a solo stays); that new board is returned.
    // A chain edit edits the chain's records and rebuilds the whole rig, the
    // engine stopped through stopEngine() around it when it ran.
    //
    // Linear indices count the main lane's pedal segments only; a left or
    // right lane names the parallel section, stereo split or unzip at its
    // region. Refusals come before anything changes, in this order: an
    // unknown type (unknownPedalType), a region outside the segments
    // (pedalIndexOutOfRange with the region and the segment count) or on a
    // pedal or merge (notABranchRegion), then the index (pedalIndexOutOfRange
    // with the index and the length it was checked against; a bad `from`
    // before a bad `to`). A failed board rebuild keeps the old board; a
    // failed chain rebuild builds the previous rig again, with its stored
    // chain lists, restarts an engine that ran, and rethrows.

    /// A new pedal of `type`, with a fresh id and the kind's defaults, at the
    /// end of the lane: on the main lane directly behind the last linear
    /// pedal (ahead of the sections that follow it), at the end of a board
    /// without one.
    std::shared_ptr<PedalBoard> appendPedal(const PedalType& type, const std::shared_ptr<PedalBoard>& board,
                                            PedalLane lane = PedalLane::main());
    /// The same at `index` of the lane, 0 to its length: on the main lane
    /// ahead of the pedal that had that index, behind the last at the length.
    std::shared_ptr<PedalBoard> insertPedal(const PedalType& type, int index, const std::shared_ptr<PedalBoard>& board,
                                            PedalLane lane = PedalLane::main());
    std::shared_ptr<PedalBoard> removePedal(int index, const std::shared_ptr<PedalBoard>& board,
                                            PedalLane lane = PedalLane::main());
    /// Moves a pedal within one lane; `to` counts positions before the move
    /// (0 to the length), so from 0 to the length moves it behind the last.
    std::shared_ptr<PedalBoard> movePedal(int from, int to, const std::shared_ptr<PedalBoard>& board,
                                          PedalLane lane = PedalLane::main());
    /// Takes the pedal at `index` of lane `from` and appends it to lane `to`.
    /// A target region behind the main-lane pedal taken out is counted after
    /// that pedal's removal.
    std::shared_ptr<PedalBoard> movePedal(PedalLane from, int index, PedalLane to,
                                          const std::shared_ptr<PedalBoard>& board);
    /// Appends a stereo split with empty lanes, route stereo; cannotSplitStereoChain on a stereo board.
    std::shared_ptr<PedalBoard> appendStereoSplit(const std::shared_ptr<PedalBoard>& board);
    /// A stereo unzip with empty lanes, route stereo, directly behind segment
    /// `afterSegment`. A mono chain there fails in the rebuild (cannotUnzipMonoChain).
    std::shared_ptr<PedalBoard> insertStereoUnzip(int afterSegment, const std::shared_ptr<PedalBoard>& board);
    /// Whether the segment behind `afterSegment` exists and is a stereo unzip. Never throws.
    bool isStereoUnzip(int afterSegment, const std::shared_ptr<PedalBoard>& board) const;
    /// Appends a parallel section with empty branches, mode both.
    std::shared_ptr<PedalBoard> appendParallelSplit(const std::shared_ptr<PedalBoard>& board);
    /// Appends a merge to mono; cannotMergeMonoChain on a mono board.
    std::shared_ptr<PedalBoard> appendMergeToMono(const std::shared_ptr<PedalBoard>& board);
    /// Removes the segment at `index` with every pedal in it.
    std::shared_ptr<PedalBoard> removeSegment(int index, const std::shared_ptr<PedalBoard>& board);

    /// The pre-board chain's edits, on its current records (the live chain's
    /// captures, its stored list while it is not built).
    void appendPrePedal(const PedalType& type);
    void insertPrePedal(const PedalType& type, int index);
    void removePrePedal(int index);
    void movePrePedal(int from, int to);
    /// The post-board chain's edits, the same way.
    void appendPostPedal(const PedalType& type);
    void insertPostPedal(const PedalType& type, int index);
    void removePostPedal(int index);
    void movePostPedal(int from, int to);
    /// Rebuilds the rig from the current records of the pre- or post-board
    /// chain that holds `pedal` (this very object), as a chain edit does, so
    /// a change that needs a new graph is built: true then. False, with
    /// nothing done, when neither chain holds it. A failed rebuild puts the
    /// rig back and rethrows.
    bool rebuildChainHolding(const Pedal& pedal);

    // ---- Recording and tuner -----------------------------------------------------------
    // Two taps right after the engine's main group, outside the rig: they hear
    // everything the rig wrote in the same block, and no rig rebuild moves them.
    // An engine stop drops them; recording and tuner stay on until stopped.

    /// The live recording taps: the output's, then the input's when there is one.
    SessionProperty<std::vector<std::shared_ptr<RecordTap>>, platform::ChangeRule::always> recordTaps;
    SessionProperty<std::shared_ptr<TunerTap>, platform::ChangeRule::always> tunerTap;
    /// Allocated at the first engagement and kept for the rest of the session.
    SessionProperty<std::optional<brellin::ControlBus>, platform::ChangeRule::always> tunerScratchControlBus;
    /// The rig mute in force when the tuner was last engaged while it mutes the rig.
    SessionProperty<bool> tunerRestoreMuteOnDisengage{false};

    /// How often a running recording checks its writers for a failed write or a full file.
    static constexpr platform::Nanoseconds recordingPollInterval = std::chrono::milliseconds(500);

    /// Records outputs 0 and 1 (fewer with fewer outputs) to "output-" + stamp
    /// + ".wav" and the input bus to "input-" + stamp + ".wav" in
    /// recordingFolder, made with its parents; "-2", "-3"... before ".wav" when
    /// either name is taken. Throws recordingFolderNotSet, the file system's
    /// error, the engine's add error or recordTapFailedToOpen, leaving nothing
    /// on the engine and nothing open. Does nothing while recording.
    void startRecording();
    /// Takes the taps off the engine and closes both files; reports frames the
    /// disk could not take. Never throws; does nothing when not recording.
    void stopRecording();
    /// The audio bus input taps read: the first board's head bus for the test
    /// loop, the live channel's engine bus otherwise. Prints why there is none.
    std::optional<int> resolveInputTapBus() const;

    /// The tuner on the input bus; mutes the rig while tunerMutesRig is set.
    /// Failures are printed and leave it disengaged. Never throws.
    void engageTuner();
    /// Restores the rig mute of the engagement when tunerMutesRig is set now.
    void disengageTuner();
    void toggleTunerEngaged();
    /// The last published reading; none while disengaged.
    std::optional<double> currentPitchHz() const;
    std::optional<double> currentPitchConfidence() const;

    // ---- Capture and recall ------------------------------------------------------------

    FuzzmoorState captureState() const;
    /// The rig as a library entry: this id and name, captureState(), dated
    /// now by `clock` in whole seconds, and no place in the library's order.
    /// Defined beside RigEntry (include BrellinFuzzmoor/RigLibrary/RigEntry.h).
    RigEntry captureEntry(std::string name, platform::Uuid id, const platform::WallClock& clock) const;
    /// The same, dated by the system's clock.
    RigEntry captureEntry(std::string name, platform::Uuid id) const;
    /// Replaces the live rig by the record's. A record newer than the format
    /// throws PresetError before anything changes. When the build fails, the
    /// previous rig is built again (a failure there is logged) and the build's
    /// error is rethrown.
    void loadRig(const FuzzmoorState& state, bool keepingCurrentInput);
    /// Builds the record's boards, routers and chains into a torn-down
    /// session; on failure tears down again and rethrows.
    void buildRig(const FuzzmoorState& state);
    /// Tears the session down and builds the record's boards, routers and
    /// chains; the input source, MIDI map and tempo stay as they are. When
    /// the build fails, the rig as it was is built again (a failure there is
    /// logged), the stored chain lists are put back, and the build's error is
    /// rethrown.
    void rebuildRig(const FuzzmoorState& state);
    std::shared_ptr<ChainRouter> buildChainRouter(const ChainRouterState& state);
    /// A new board built from `record` takes the old one's place (and its
    /// solo). When the new board cannot be built the old one stays.
    std::shared_ptr<PedalBoard> rebuildBoard(const std::shared_ptr<PedalBoard>& board, const BoardState& record);
    /// Writes the record's values into the live rig, whose structure must
    /// match; boards whose graph must change are rebuilt. Never throws.
    void applyState(const FuzzmoorState& state);
    /// The canonical JSON text of captureState().
    std::string rigData() const;
    /// Writes rigData() atomically; throws platform::AtomicFileError.
    void saveRig(const std::filesystem::path& file) const;
    /// Decodes a rig (platform::JsonError) and loads it with a new input source.
    void loadRigData(std::string_view json);
    /// Reads the file (std::filesystem::filesystem_error) and loads it as loadRigData.
    void loadRig(const std::filesystem::path& file);

private:
    /// Tears the session down, makes `change` and builds `next`. When either
    /// fails, `putBack` undoes what `change` did, `previous` (the rig captured
    /// before) is built again, a failure there is logged, and the first error
    /// is rethrown.
    void replaceRig(const FuzzmoorState& previous, const std::function<void()>& change, const FuzzmoorState& next,
                    const std::function<void()>& putBack);

    enum class Chain { pre, post };
    /// Edits the chain's current records (`edit` may refuse: nothing has
    /// changed then) and rebuilds the rig from them, the engine stopped around it.
    void editChain(Chain chain, const std::function<void(std::vector<PedalState>&)>& edit);

    std::optional<int> indexOf(const std::shared_ptr<PedalBoard>& board) const;
    void removeTap(const std::shared_ptr<PedalBoard>& board);
    void syncAllPedals();
    void releaseBus(std::optional<brellin::AudioBus>& bus);
    void teardownPreChain();
    void pollRecording();

    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<brellin::BrellinClock> _clock;
    TapTempo _tapTempo;

    SessionGraph _graph;

    std::shared_ptr<const platform::WallClock> _wallClock;
    platform::TimerHandle _recordingPoll;
};

}  // namespace fuzzmoor
