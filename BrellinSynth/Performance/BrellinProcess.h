#pragma once
// One sound of a performance. A play takes a route bus and a group of its
// own, puts the route synth (envelope and amplitude from the route bus to
// the output) at the group's tail and starts the body, which places the
// actual synthesizers. When the envelope has ended, by itself or after a
// release, a watcher on the engine's utility queue sees it and the process
// frees its group, then its bus, and is ready to play again.
//
// State moves idle -> playing -> (releasing ->) killed -> idle; only
// compare-and-swap enters playing, releasing and killed, so a kill and the
// watcher never both win. Everything but the watcher's tick runs on the main
// thread.
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Buses/ValidBus.h"
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Performance/BrellinProcessTarget.h"
#include "BrellinSynth/Performance/ProcessRecording.h"
#include "Platform/MainTask.h"
#include "Platform/TimerHandle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class WallClock;
}

namespace brellin {

namespace DiskOut {
class Audio;
}
class BrellinEventList;
class BrellinProcessContext;
class DiskOutPassthroughSynth;
class Group;
class ProcessRouteSynth;
class SynthesisEngine;

/// What an event list writes into the processes it claims.
struct EventListClaim {
    /// The list's identity; none outside a list.
    const void* listID = nullptr;
    /// Wall-clock seconds since 1970 at which the list's current run started.
    std::function<std::optional<double>()> startProvider;
    /// The engine sample at which the list's current run started.
    std::function<std::optional<std::int64_t>()> startSampleTimeProvider;
    std::weak_ptr<BrellinEventList> owner;
};

class BrellinProcess : public std::enable_shared_from_this<BrellinProcess> {
public:
    enum class State : std::uint8_t { idle = 0, playing = 1, releasing = 2, killed = 3 };

    using Body = std::function<platform::MainTask(std::shared_ptr<BrellinProcessContext>)>;

    struct Parameters {
        std::string id;
        Envelope envelope{};
        double amp = 1.0;
        double ampLag = 0.01;
        double maxUIAmpDb = 6.0;
        std::int64_t numChannels = 2;
        /// An audio bus or a bus index: the first output bus.
        ValidBus procOut = std::int64_t{0};
        BrellinProcessTarget target = BrellinProcessTarget::tail();
        Body body{};
        std::function<void(std::shared_ptr<BrellinProcessContext>)> onRelease{};
        std::function<void()> onFinished{};
        /// For the context's dates; the system's clock when none.
        std::shared_ptr<platform::WallClock> wallClock{};
    };

    /// Throws std::invalid_argument for a channel count below 1 or a control
    /// bus as the output.
    explicit BrellinProcess(Parameters parameters);
    ~BrellinProcess();
    BrellinProcess(const BrellinProcess&) = delete;
    BrellinProcess& operator=(const BrellinProcess&) = delete;

    /// Plays in `group` (or beside the target process), starting on sample
    /// `at` when it lies in the future, else now. Does nothing unless idle.
    /// Throws BrellinProcessError (cross-list target, no free buses: the
    /// process is idle again) or the engine's EngineAddError (the process
    /// stays playing until kill()).
    void play(const std::shared_ptr<SynthesisEngine>& engine, const std::shared_ptr<Group>& group,
              std::optional<std::int64_t> at = std::nullopt);
    /// In the engine's main group, now; a failure goes to the message centre.
    void play(const std::shared_ptr<SynthesisEngine>& engine);
    /// Lets the envelope fall from its release node, over `reltime` seconds
    /// as one straight line when given. An envelope without a release node
    /// is left alone (and says so).
    void release(std::optional<double> reltime = std::nullopt);
    /// Tears the play down at once.
    void kill();

    /// What a play killed by its event list leaves to the list: its group
    /// renders on inside the list group until the list's free takes both, so
    /// its route bus and stem may be given back only after that free.
    struct LeftPlay {
        std::optional<AudioBus> bus;
        std::shared_ptr<DiskOut::Audio> recorder;
        std::shared_ptr<DiskOutPassthroughSynth> recorderSynth;

        /// Closes the stem and releases the bus (to `engine`, when it still exists).
        void giveBack(SynthesisEngine* engine);
    };
    /// The claiming list's kill: a playing or releasing process forgets its
    /// group, becomes killed and posts its teardown, which then frees and
    /// releases nothing; the bus and stem are returned instead. None when
    /// the process was not playing or releasing.
    std::optional<LeftPlay> killLeavingGroup();

    State state() const { return static_cast<State>(_state.load(std::memory_order_acquire)); }
    bool isRunning() const;
    bool isReleasing() const { return state() == State::releasing; }

    /// The route synth's live amplitude while it exists, else the next play's.
    double amp() const;
    void setAmp(double amp);

    const std::string& id() const { return _p.id; }
    double maxUIAmpDb() const { return _p.maxUIAmpDb; }
    std::int64_t numChannels() const { return _p.numChannels; }
    /// Plays begun so far, failed ones included.
    std::int64_t playIndex() const { return _playIndex; }

    /// Written by the claiming event list; read at every play.
    EventListClaim& eventListClaim() { return _claim; }
    const EventListClaim& eventListClaim() const { return _claim; }
    /// The stem settings of the next plays; none records nothing.
    void setRecordingConfig(std::optional<ProcessRecordingConfig> config) { _recordingConfig = std::move(config); }

    /// The current play's process group and context; none while idle.
    const std::shared_ptr<Group>& group() const { return _group; }
    const std::shared_ptr<BrellinProcessContext>& context() const { return _context; }
    /// The current play's stem recorder; none while idle or not recording.
    const std::shared_ptr<DiskOut::Audio>& recorder() const { return _diskOut; }

private:
    bool exchange(State from, State to);
    void startRecording(const ProcessRecordingConfig& config, SynthesisEngine& engine, std::int64_t startTime,
                        std::int64_t addTime, std::int64_t playIndex);
    void startWatcher(SynthesisEngine& engine);
    void postTeardown();
    void teardown(const std::shared_ptr<SynthesisEngine>& engine);

    std::atomic<std::uint8_t> _state{0};
    Parameters _p;
    std::int64_t _procOut = 0;
    std::weak_ptr<SynthesisEngine> _engine;
    std::shared_ptr<Group> _group;
    /// The sample the current play's group was added for.
    std::int64_t _addTime = 0;
    std::optional<AudioBus> _bus;
    std::shared_ptr<ProcessRouteSynth> _routeSynth;
    std::shared_ptr<BrellinProcessContext> _context;
    platform::MainTask _bodyTask;
    platform::TimerHandle _watcher;
    EventListClaim _claim;
    std::int64_t _playIndex = 0;
    std::optional<ProcessRecordingConfig> _recordingConfig;
    std::shared_ptr<DiskOut::Audio> _diskOut;
    std::shared_ptr<DiskOutPassthroughSynth> _diskOutSynth;
};

}  // namespace brellin
