#pragma once
// A cue list for a performance on the engine. `next()` plays the event under
// the cursor: it releases some processes and starts others, every one inside
// the list group. The first event of a run puts the list group and, after
// it, the master section on the engine: the master group holding the
// pre-master group, the master synth (which scales the list's bus by the
// smoothed master amplitude) and the post-master group. `killAll` ends the
// run, letting the kill process sound first when there is one.
//
// While played the list records its timeline (when each event played, on the
// engine's sample clock), which saves to and loads from a JSON file and
// replays each start on exactly the sample it names. With stem recording on,
// every process it starts writes its own audio file.
//
// Everything runs on the main thread, but for the replay's routine, which
// only waits on the engine's clock and posts to the main thread.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Performance/BrellinEvent.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinSynth/Performance/BrellinTimelineEntry.h"
#include "Platform/TimerHandle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class WallClock;
}

namespace brellin {

class BrellinClock;
class BrellinRoutine;
class EventListMasterSynth;
class Group;
class SynthesisEngine;
class Synthesizer;
struct ProcessRecordingConfig;

class BrellinEventList : public std::enable_shared_from_this<BrellinEventList> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    struct Parameters {
        std::string id{};
        std::vector<BrellinEvent> events{};
        std::shared_ptr<SynthesisEngine> engine{};
        /// The master gain every run starts at, linear.
        double amp = 1.0;
        /// Seconds the master gain takes to settle within 60 dB.
        double ampLag = 0.1;
        /// The bus the master scales in place; the processes are to write there.
        AudioBus bus{0, 2};
        /// Started by every run's first event.
        std::shared_ptr<BrellinProcess> initProcess{};
        /// Started by killAll before the master section goes.
        std::shared_ptr<BrellinProcess> killProcess{};
        /// For startStamp; the system's clock when none.
        std::shared_ptr<platform::WallClock> wallClock{};
    };

    /// Makes the next process of a list built from timeline files.
    using ProcessFactory = std::function<std::shared_ptr<BrellinProcess>(const std::string& instanceID)>;

    enum class ReplayState { none, replaying, finished };

    /// Claims every process; throws BrellinProcessError::processAlreadyOwned
    /// for one claimed by another list that still exists (the processes
    /// claimed before it keep this failed list's claim, which counts as free).
    static std::shared_ptr<BrellinEventList> make(Parameters parameters);

    /// A list whose events are the recorded entries of `paths`, merged in
    /// offset order: entries within `tolerance` seconds of a group's first
    /// entry form one event. Every start makes a new process from the
    /// factory of its id ("pad" gives "pad_0", "pad_1"...); a release takes
    /// the latest of that id. The events of `parameters` are replaced. Throws
    /// BrellinProcessError (buildFromFileNoInput, invalidTolerance,
    /// unknownProcessFactory, releaseBeforeStart, processAlreadyOwned), and
    /// the file's errors (platform::OutsideFileError, JsonError,
    /// BrellinTimelineError) unchanged.
    static std::shared_ptr<BrellinEventList> buildFromFiles(Parameters parameters,
                                                            const std::map<std::string, ProcessFactory>& factories,
                                                            double tolerance,
                                                            const std::vector<std::filesystem::path>& paths);

    BrellinEventList(Passkey, Parameters parameters);
    /// A list dropped while its section is on the engine kills the processes
    /// playing in it, frees the section and then gives back what they left.
    ~BrellinEventList();
    BrellinEventList(const BrellinEventList&) = delete;
    BrellinEventList& operator=(const BrellinEventList&) = delete;

    const std::string& id() const { return _id; }
    const std::vector<BrellinEvent>& events() const { return _events; }
    std::int64_t eventCount() const { return static_cast<std::int64_t>(_events.size()); }
    /// Every process of the events, then the init and kill processes, each
    /// once, in the order of first appearance.
    const std::vector<std::shared_ptr<BrellinProcess>>& allProcesses() const { return _allProcesses; }

    /// The next event to play; any integer may be written.
    std::int64_t index() const { return _index; }
    void setIndex(std::int64_t index) { _index = index; }
    /// `index` while below eventCount (a negative one too), else none.
    std::optional<std::int64_t> nextEvent() const;
    /// The event played last.
    std::optional<std::int64_t> currentEvent() const { return _currentEvent; }
    /// From a run's first event to killAll.
    bool isRunning() const { return _isRunning; }
    /// Wall-clock seconds since 1970 at which the run started.
    std::optional<double> startStamp() const { return _startStamp; }
    /// The engine sample at which the run started.
    std::optional<std::int64_t> startSampleTime() const { return _startSampleTime; }

    /// The current groups; new ones (not on the engine) after each teardown.
    const std::shared_ptr<Group>& group() const { return _group; }
    const std::shared_ptr<Group>& masterGroup() const { return _masterGroup; }
    const std::shared_ptr<Group>& preMasterGroup() const { return _preMasterGroup; }
    const std::shared_ptr<Group>& postMasterGroup() const { return _postMasterGroup; }
    /// Present while the master section is on the engine.
    const std::shared_ptr<EventListMasterSynth>& masterSynth() const { return _masterSynth; }

    /// Plays the event under the cursor and moves it on; at the end, nothing.
    void next();
    /// Plays event `eventIndex` on sample `at` when that lies in the future,
    /// else now; an index outside the list does nothing. A failed first-event
    /// setup goes to the message centre and the event is skipped.
    void play(std::int64_t eventIndex, std::optional<std::int64_t> at = std::nullopt);
    /// Releases every playing process; the run goes on.
    void releaseAll();
    /// Ends the run: every process is killed, the kill process (if any)
    /// sounds, then the master section is torn down. `index`,
    /// `currentEvent` and the timeline stay.
    void killAll();
    /// Stops a replay, kills everything, stops recording, empties the
    /// timeline and puts the cursor back to 0.
    void reset();

    /// The master synth's gain while it exists, else the next run's.
    double amp() const;
    /// Reaches the running master only; a list at rest ignores it.
    void setAmp(double amp);

    /// At the tail of the pre- or post-master group, now. Throws EngineAddError.
    void addPreMaster(const std::shared_ptr<Synthesizer>& synth);
    void addPostMaster(const std::shared_ptr<Synthesizer>& synth);

    /// Called after every played event with its index.
    std::function<void(std::int64_t)> onEvent;
    /// Called first thing in killAll.
    std::function<void()> onKillAll;

    // Timeline (BrellinEventListTimeline.cpp).

    /// A copy of the recorded (or loaded) entries.
    std::vector<BrellinTimelineEntry> timeline() const;
    /// Throws JsonError or platform::AtomicFileError; the file is then unchanged.
    void saveTimeline(const std::filesystem::path& path) const;
    /// Throws platform::OutsideFileError, JsonError or BrellinTimelineError;
    /// the timeline is then unchanged.
    void loadTimeline(const std::filesystem::path& path);
    /// Throws BrellinTimelineError (an event index outside the list, an offset
    /// not finite or beyond 10^9 s); the timeline is then unchanged.
    void setTimeline(std::vector<BrellinTimelineEntry> entries);
    void clearTimeline();
    /// The offsets of the entries of `event`, in timeline order.
    std::vector<double> fireTimes(std::int64_t event) const;
    std::optional<double> firstFireTime(std::int64_t event) const;

    /// Replays the timeline, sorted by offset, from the engine's current
    /// sample: each event is handed to the main thread `replayLookahead`
    /// before its target and starts its processes on exactly the target.
    /// Replayed events move no cursor and record nothing, nor do plays after
    /// the replay until stopTimelinePlayback(). The clock is not read: the
    /// replay runs on the engine's sample clock.
    void playTimeline(const BrellinClock& clock);
    /// Ends the replay (waiting for its thread); events already handed over still play.
    void stopTimelinePlayback();
    bool isPlayingTimeline() const { return _isPlayingTimeline; }
    ReplayState replayState() const;
    /// Seconds ahead of each target at which the replay hands the event over
    /// (0.05 by default). Throws std::invalid_argument unless finite and >= 0.
    void setReplayLookahead(double seconds);
    double replayLookahead() const { return _replayLookahead; }
    /// Replayed events that reached the main thread after their target.
    std::uint64_t lateReplayCount() const { return _lateReplayCount; }

    // Stem recording (BrellinEventListRecording.cpp).

    /// Gives every process started from now on a stem in `directory`.
    /// Compressed formats are refused with a printed line, changing nothing.
    void record(const std::filesystem::path& directory, AudioFileFormat format = AudioFileFormat::wavFloat32);
    /// Keeps the format.
    void stopRecord();
    bool isRecording() const { return _isRecording; }
    const std::optional<std::filesystem::path>& recordDirectory() const { return _recordDirectory; }
    AudioFileFormat recordFormat() const { return _recordFormat; }

private:
    struct DeferredRelease {
        std::shared_ptr<BrellinProcess> process;
        std::int64_t target;
    };

    void claimProcesses();
    std::string identityText() const;
    void postSetupFailure(const std::string& reason);
    void firstEventSetup(std::int64_t sampleTime);
    void deferRelease(const std::shared_ptr<BrellinProcess>& process, std::int64_t target);
    void applyDueReleases();
    void dropDeferredReleases();
    void pollKillProcess();
    void teardownMaster();
    std::string freeRefusedLine() const;

    void recordEntry(std::int64_t eventIndex, const BrellinEvent& event, std::int64_t sampleTime);
    void validate(const std::vector<BrellinTimelineEntry>& entries) const;
    void install(std::vector<BrellinTimelineEntry> entries);
    void playReplayed(std::int64_t eventIndex, std::int64_t target);

    std::optional<ProcessRecordingConfig> recordingConfig() const;

    std::string _id;
    std::vector<BrellinEvent> _events;
    std::shared_ptr<SynthesisEngine> _engine;
    double _initialAmp;
    double _ampLag;
    AudioBus _bus;
    std::shared_ptr<BrellinProcess> _initProcess;
    std::shared_ptr<BrellinProcess> _killProcess;
    std::shared_ptr<platform::WallClock> _wallClock;
    std::vector<std::shared_ptr<BrellinProcess>> _allProcesses;

    std::shared_ptr<Group> _group;
    std::shared_ptr<Group> _masterGroup;
    std::shared_ptr<Group> _preMasterGroup;
    std::shared_ptr<Group> _postMasterGroup;
    std::shared_ptr<EventListMasterSynth> _masterSynth;
    /// The five nodes of the master section were taken by the engine.
    bool _sectionOnEngine = false;
    /// The sample the section was added for.
    std::int64_t _sectionAddedAt = 0;
    bool _teardownPending = false;
    /// What the processes killed by killAll left, given back after the list group's free.
    std::vector<BrellinProcess::LeftPlay> _leftPlays;
    std::vector<DeferredRelease> _deferredReleases;
    platform::TimerHandle _releaseTimer;

    bool _isRunning = false;
    std::optional<double> _startStamp;
    std::optional<std::int64_t> _startSampleTime;
    std::int64_t _index = 0;
    std::optional<std::int64_t> _currentEvent;

    std::optional<std::filesystem::path> _recordDirectory;
    AudioFileFormat _recordFormat = AudioFileFormat::wavFloat32;
    bool _isRecording = false;

    mutable std::mutex _timelineMutex;
    std::vector<BrellinTimelineEntry> _timeline;
    bool _timelineOriginSet = false;
    bool _isReplaying = false;
    bool _isPlayingTimeline = false;
    std::unique_ptr<BrellinRoutine> _timelineRoutine;
    double _replayLookahead = 0.05;
    std::uint64_t _lateReplayCount = 0;
    bool _lateReplayWarned = false;
};

}  // namespace brellin
