/*
 * Plays cues on the engine, each releasing some processes and starting others inside one list
 * group. The first cue adds the section: the list group, then a master group holding the
 * pre-master group, the master synth and the post-master group. It also stamps the start times
 * that claimed processes read back. killAll ends the processes, lets a kill process play out if
 * there is one, then frees the section and installs fresh groups; while _teardownPending is set,
 * no new section is set up. What killed processes leave collects in _leftPlays until the groups
 * holding them are freed.
 */
#include "BrellinSynth/Performance/BrellinEventList.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Performance/BrellinProcessError.h"
#include "BrellinSynth/Performance/EngineRetry.h"
#include "BrellinSynth/Performance/EventListMasterSynth.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"
#include "Platform/MainExecutor.h"
#include "Platform/WallClock.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

using namespace std::chrono_literals;

namespace brellin {
namespace {

constexpr platform::Nanoseconds killProcessPoll = 10ms;
// A deferred release lands up to about one poll after its target: 10 ms is 480 samples at 48 kHz.
constexpr platform::Nanoseconds releasePoll = 10ms;

std::shared_ptr<Group> newGroup() {
    return std::make_shared<Group>();
}

// Hands the message to the main executor instead of posting it in place; the task owns both
// strings, and is mutable so that it can move them on.
void postMessage(BrellinMessageTier tier, std::string text, std::string source) {
    platform::MainExecutor::current().post([tier, text = std::move(text), source = std::move(source)]() mutable {
        BrellinMessageCenter::shared().post(tier, std::move(text), std::move(source));
    });
}

/// Gives back what killed processes left once their groups render no more.
void giveBack(const std::weak_ptr<SynthesisEngine>& weakEngine, std::vector<BrellinProcess::LeftPlay>& plays) {
    // The engine may be gone by now; the plays are then given back with a null engine pointer.
    auto engine = weakEngine.lock();
    for (auto& play : plays) play.giveBack(engine.get());
    plays.clear();
}

/// Frees the master group, then the list group; only then are the left
/// plays given back, since the killed processes' groups render inside the
/// list group until its free.
void freeSection(std::weak_ptr<SynthesisEngine> engine, std::shared_ptr<Group> masterGroup,
                 std::shared_ptr<Group> listGroup, std::int64_t addedAt, std::vector<BrellinProcess::LeftPlay> leftPlays,
                 std::string refusedLine) {
    // Shared, so that the plays live on until the inner callback has run, and so that this
    // callback, which is not mutable, can still clear them.
    auto plays = std::make_shared<std::vector<BrellinProcess::LeftPlay>>(std::move(leftPlays));
    freeGroupThen(engine, std::move(masterGroup), addedAt, refusedLine,
                  [engine, listGroup = std::move(listGroup), addedAt, plays, refusedLine]() mutable {
                      freeGroupThen(engine, std::move(listGroup), addedAt, refusedLine,
                                    [engine, plays] { giveBack(engine, *plays); });
                  });
}

}  // namespace

// Claiming needs weak_from_this, which is empty inside the constructor, hence the second step. If
// a process belongs to another living list, claimProcesses throws and the new list dies here; the
// claims it had already taken then have an expired owner and count as free.
std::shared_ptr<BrellinEventList> BrellinEventList::make(Parameters parameters) {
    auto list = std::make_shared<BrellinEventList>(Passkey{}, std::move(parameters));
    list->claimProcesses();
    return list;
}

BrellinEventList::BrellinEventList(Passkey, Parameters parameters)
    : _id(std::move(parameters.id)),
      _events(std::move(parameters.events)),
      _engine(std::move(parameters.engine)),
      _initialAmp(parameters.amp),
      _ampLag(parameters.ampLag),
      _bus(parameters.bus),
      _initProcess(std::move(parameters.initProcess)),
      _killProcess(std::move(parameters.killProcess)),
      _wallClock(std::move(parameters.wallClock)),
      _group(newGroup()),
      _masterGroup(newGroup()),
      _preMasterGroup(newGroup()),
      _postMasterGroup(newGroup()) {
    if (!_wallClock) {
        _wallClock = std::make_shared<platform::SystemWallClock>();
    }
    // Keeps a process once however many cues name it: one started in cue 0 and released in cue 1
    // is claimed and killed a single time. An absent init or kill process is null and skipped.
    auto keep = [this](const std::shared_ptr<BrellinProcess>& process) {
        if (process && std::find(_allProcesses.begin(), _allProcesses.end(), process) == _allProcesses.end()) {
            _allProcesses.push_back(process);
        }
    };
    for (const auto& event : _events) {
        for (const auto& process : event.starts) keep(process);
        for (const auto& process : event.releases) keep(process);
    }
    keep(_initProcess);
    keep(_killProcess);
}

BrellinEventList::~BrellinEventList() {
    _releaseTimer.cancel();
    if (!_sectionOnEngine || !_engine) {
        return;
    }
    // The section would render for good: it goes, and with it every process
    // still playing inside the list group.
    for (const auto& process : _allProcesses) {
        if (auto left = process->killLeavingGroup()) _leftPlays.push_back(std::move(*left));
    }
    // The task runs without the list, so it captures the groups, plays and text themselves and not
    // `this`. The engine is held weakly: a pending cleanup does not keep it alive.
    platform::MainExecutor::current().post(
        [engine = std::weak_ptr<SynthesisEngine>(_engine), master = _masterGroup, list = _group, at = _sectionAddedAt,
         plays = std::move(_leftPlays), line = freeRefusedLine()]() mutable {
            freeSection(engine, std::move(master), std::move(list), at, std::move(plays), std::move(line));
        });
}

void BrellinEventList::claimProcesses() {
    std::weak_ptr<BrellinEventList> weakSelf = weak_from_this();
    for (const auto& process : _allProcesses) {
        EventListClaim& claim = process->eventListClaim();
        // A claim whose list is gone counts as free.
        if (claim.listID != nullptr && claim.listID != this && !claim.owner.expired()) {
            throw BrellinProcessError::processAlreadyOwned(process->id(), _id);
        }
        claim.listID = this;
        // Reads the stamp when asked, not when claimed, so the process sees the current run's
        // start, and nothing before the first cue, after killAll or once the list is gone.
        claim.startProvider = [weakSelf]() -> std::optional<double> {
            auto list = weakSelf.lock();
            return list ? list->_startStamp : std::nullopt;
        };
        claim.startSampleTimeProvider = [weakSelf]() -> std::optional<std::int64_t> {
            auto list = weakSelf.lock();
            return list ? list->_startSampleTime : std::nullopt;
        };
        claim.owner = weakSelf;
    }
}

std::string BrellinEventList::identityText() const {
    // Two hex digits per byte hold the largest address, so to_chars cannot run out of room. It
    // writes no terminator; `end` bounds the text.
    char digits[2 * sizeof(std::uintptr_t)];
    const auto end = std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(this), 16).ptr;
    return "0x" + std::string(digits, end);
}

std::string BrellinEventList::freeRefusedLine() const {
    return "[BrellinEventList '" + _id + "'] Warning: the engine has refused to free the group for 1 s; still trying";
}

std::optional<std::int64_t> BrellinEventList::nextEvent() const {
    if (_index < eventCount()) {
        return _index;
    }
    return std::nullopt;
}

void BrellinEventList::next() {
    if (_index < eventCount()) {
        // The index moves on before play runs, so a cue whose setup fails is passed over as well.
        // Calling play directly leaves the index where it was.
        play(_index++);
    }
}

void BrellinEventList::postSetupFailure(const std::string& reason) {
    postMessage(BrellinMessageTier::error, "BrellinEventList " + identityText() + " first-event setup failed: " + reason,
                "BrellinEventList.play");
}

void BrellinEventList::play(std::int64_t eventIndex, std::optional<std::int64_t> at) {
    if (eventIndex < 0 || eventIndex >= eventCount()) {
        return;
    }
    const std::int64_t now = _engine->currentTime();
    // A time in the past becomes now: with the engine at 48000, a request for 47000 plays at
    // 48000, while one for 96000 stands.
    const std::int64_t sampleTime = at && *at > now ? *at : now;
    if (!_isRunning) {
        // The old section is still on the engine, and groups may not be added twice.
        if (_teardownPending) {
            postSetupFailure("teardown pending");
            return;
        }
        try {
            firstEventSetup(sampleTime);
        } catch (const std::exception& error) {
            postSetupFailure(error.what());
            return;
        }
    }
    _currentEvent = eventIndex;
    const BrellinEvent& event = _events[static_cast<std::size_t>(eventIndex)];
    for (const auto& process : event.releases) {
        // The gate cannot be closed ahead of time, so releases of a future cue wait in the
        // deferred list, where the process's state is checked when they fall due. Starts need no
        // such wait: they take the sample time directly.
        if (sampleTime > now) {
            deferRelease(process, sampleTime);
        } else if (process->state() == BrellinProcess::State::playing) {
            process->release();
        }
    }
    for (const auto& process : event.starts) {
        process->setRecordingConfig(recordingConfig());
        try {
            process->play(_engine, _group, sampleTime);
        } catch (const std::exception&) {
            // A process that cannot start leaves the others to start.
        }
    }
    if (!_isReplaying) {
        recordEntry(eventIndex, event, sampleTime);
    }
    // Called as soon as the cue has been handed to the engine, even if its sample time still lies
    // ahead; not called when the setup failed.
    if (onEvent) {
        onEvent(eventIndex);
    }
}

void BrellinEventList::firstEventSetup(std::int64_t sampleTime) {
    auto synth = std::make_shared<EventListMasterSynth>(_bus, _initialAmp, _ampLag);
    // The order matters, as a position refers to a node placed by an earlier step. The two tail
    // steps leave the master group as pre-master group, master synth, post-master group.
    const std::pair<std::shared_ptr<Synthesizer>, NodePosition> steps[] = {
        {_group, NodePosition::head(_engine->mainGroup())},
        {_masterGroup, NodePosition::after(_group)},
        {_preMasterGroup, NodePosition::head(_masterGroup)},
        {synth, NodePosition::tail(_masterGroup)},
        {_postMasterGroup, NodePosition::tail(_masterGroup)},
    };
    std::vector<std::shared_ptr<Synthesizer>> added;
    try {
        for (const auto& [node, position] : steps) {
            _engine->add(node, position, sampleTime);
            added.push_back(node);
        }
    } catch (...) {
        // Undone in reverse, inner nodes before the groups that hold them. If adding the synth
        // throws, the pre-master group goes first, then the master group, then the list group.
        for (auto node = added.rbegin(); node != added.rend(); ++node) {
            if (_engine->remove(*node, sampleTime)) continue;
            postMessage(BrellinMessageTier::warning,
                        "BrellinEventList " + identityText() + " rollback: " +
                            "engine.remove failed for partially-added node " +
                            "(pendingQueue full); will be cleaned up by reset().",
                        "BrellinEventList._firstEventSetup");
            // Left on the engine, the node would render for good: ask again
            // until the engine takes the removal.
            retryOnEngine(
                _engine, [node = *node, sampleTime](SynthesisEngine& engine) { return engine.remove(node, sampleTime); },
                "[BrellinEventList '" + _id + "'] Warning: the engine has refused to remove a node for 1 s; still trying");
        }
        throw;
    }
    // Reached only when all the nodes are on the engine: a failed setup leaves these fields
    // untouched, so _isRunning stays false and the next play tries the setup again.
    _masterSynth = std::move(synth);
    _sectionOnEngine = true;
    _sectionAddedAt = sampleTime;
    _isRunning = true;
    _startStamp = _wallClock->now().secondsSince1970;
    _startSampleTime = sampleTime;
    // Starts at the first cue's sample time, ahead of that cue's own starts. A failure here does
    // not fail the setup.
    if (_initProcess && !_initProcess->isRunning()) {
        try {
            _initProcess->play(_engine, _group, sampleTime);
        } catch (const std::exception&) {
        }
    }
}

void BrellinEventList::deferRelease(const std::shared_ptr<BrellinProcess>& process, std::int64_t target) {
    // One timer serves all waiting releases. It holds the list weakly, so a waiting release does
    // not keep the list alive.
    _deferredReleases.push_back({process, target});
    if (_releaseTimer.isActive()) {
        return;
    }
    // The envelope reads its gate once per render segment: a release given
    // once the engine stands at or past the target takes effect on the first
    // block start at or after it.
    _releaseTimer = platform::MainExecutor::current().scheduleRepeating(
        releasePoll, releasePoll, [weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock()) self->applyDueReleases();
        });
}

void BrellinEventList::applyDueReleases() {
    const std::int64_t now = _engine->currentTime();
    std::vector<std::shared_ptr<BrellinProcess>> due;
    // Due releases leave the list, and an idle timer is stopped, before the first release is
    // carried out below.
    std::erase_if(_deferredReleases, [&](const DeferredRelease& release) {
        if (release.target > now) return false;
        due.push_back(release.process);
        return true;
    });
    if (_deferredReleases.empty()) {
        dropDeferredReleases();
    }
    for (const auto& process : due) {
        // The process may have ended or been killed since the release was deferred.
        if (process->state() == BrellinProcess::State::playing) process->release();
    }
}

void BrellinEventList::dropDeferredReleases() {
    _deferredReleases.clear();
    _releaseTimer.cancel();
    _releaseTimer = {};
}

void BrellinEventList::releaseAll() {
    // Waiting releases are pointless now: whatever is playing, the init and kill processes
    // included, is released at once.
    dropDeferredReleases();
    for (const auto& process : _allProcesses) {
        if (process->state() == BrellinProcess::State::playing) process->release();
    }
}

void BrellinEventList::killAll() {
    // Runs before anything changes, so the callback still finds the processes and the section as
    // they were.
    if (onKillAll) {
        onKillAll();
    }
    dropDeferredReleases();
    for (const auto& process : _allProcesses) {
        if (process == _killProcess) continue;
        if (auto left = process->killLeavingGroup()) _leftPlays.push_back(std::move(*left));
    }
    // With a teardown already pending, the plays just gathered simply wait in _leftPlays, and that
    // teardown takes them along.
    if (!_teardownPending) {
        if (!_sectionOnEngine) {
            // Nothing of the list renders: a kill process started now would
            // play in a group the engine never reaches and never end.
            giveBack(_engine, _leftPlays);
        } else if (_killProcess && !_killProcess->isRunning()) {
            _teardownPending = true;
            try {
                // If it cannot start, the first poll finds it not running and tears the section
                // down, so the failure needs no handling here.
                _killProcess->play(_engine, _group);
            } catch (const std::exception&) {
            }
            pollKillProcess();
        } else {
            // A kill process already sounding plays inside the list group,
            // which goes now: it ends with the others.
            if (_killProcess) {
                if (auto left = _killProcess->killLeavingGroup()) _leftPlays.push_back(std::move(*left));
            }
            _teardownPending = true;
            teardownMaster();
        }
    }
    // Cleared even while the kill process still sounds. A cue played in that time enters the setup
    // branch of play and is turned away there because the teardown is pending.
    _isRunning = false;
    _startStamp.reset();
    _startSampleTime.reset();
}

void BrellinEventList::pollKillProcess() {
    // Each look posts the next one. The strong reference keeps the list alive until the teardown
    // has run, so its destructor cannot interrupt a sounding kill process.
    platform::MainExecutor::current().postAfter(killProcessPoll, [self = shared_from_this()] {
        if (self->_killProcess->isRunning()) {
            self->pollKillProcess();
        } else {
            self->teardownMaster();
        }
    });
}

void BrellinEventList::teardownMaster() {
    if (_masterSynth) {
        // A refusal leaves it to the master group's free.
        (void)_engine->remove(_masterSynth, std::max(_sectionAddedAt, _engine->currentTime()));
        _masterSynth.reset();
    }
    if (_sectionOnEngine) {
        // freeSection gets its own references to the groups and takes the plays out of the list,
        // so the fields can be refilled below while the engine is still freeing the old section.
        freeSection(_engine, _masterGroup, _group, _sectionAddedAt, std::exchange(_leftPlays, {}), freeRefusedLine());
    } else {
        giveBack(_engine, _leftPlays);
    }
    _sectionOnEngine = false;
    // New objects, since the old groups may still be on the engine when the next section is set
    // up. Synths added before or after the master belonged to the old groups and must be added
    // again.
    _group = newGroup();
    _masterGroup = newGroup();
    _preMasterGroup = newGroup();
    _postMasterGroup = newGroup();
    _teardownPending = false;
}

// With a kill process to play, the teardown is still pending on return, and a cue played before it
// has finished is refused with a message. After that, next() begins again at cue 0.
void BrellinEventList::reset() {
    stopTimelinePlayback();
    killAll();
    stopRecord();
    clearTimeline();
    _timelineOriginSet = false;
    _index = 0;
    _currentEvent.reset();
}

double BrellinEventList::amp() const {
    return _masterSynth ? _masterSynth->amp().value() : _initialAmp;
}

void BrellinEventList::setAmp(double amp) {
    // Without a master synth, as before the first cue, the call changes nothing, and the section
    // starts at _initialAmp.
    if (_masterSynth) {
        _masterSynth->amp().set(amp);
    }
}

void BrellinEventList::addPreMaster(const std::shared_ptr<Synthesizer>& synth) {
    // The pre-master group reaches the engine with the first cue, so that must have been played.
    // Synths line up in the order added, all ahead of the master synth.
    _engine->add(synth, NodePosition::tail(_preMasterGroup));
}

void BrellinEventList::addPostMaster(const std::shared_ptr<Synthesizer>& synth) {
    // Behind the master synth in the master group, again in the order added, and under the same
    // condition as addPreMaster.
    _engine->add(synth, NodePosition::tail(_postMasterGroup));
}

}  // namespace brellin
