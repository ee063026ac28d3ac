// The event list's timeline: recording on the engine's sample clock, the
// file, and the replay that hands each event to the main thread a little
// before its sample so that its starts land exactly on it.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/BrellinProcessError.h"
#include "BrellinSynth/Performance/BrellinTimelineError.h"
#include "BrellinSynth/Performance/TimelineFile.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "Platform/AtomicFile.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace brellin {
namespace {

// Only the ids go into the timeline: an entry keeps no process alive and can be written to the
// file as text.
std::vector<std::string> processIDs(const std::vector<std::shared_ptr<BrellinProcess>>& processes) {
    std::vector<std::string> ids;
    ids.reserve(processes.size());
    for (const auto& process : processes) ids.push_back(process->id());
    return ids;
}

/// Seconds between two samples, rounded to 0.1 ms, halves away from zero.
double roundedOffset(std::int64_t samples, double rate) {
    // At 44100 Hz, 22051 samples come to 5000.23 tenths of a millisecond, which round to 5000 and
    // give 0.5 s. At 48 kHz one step is 4.8 samples, so a replay can land about 2.4 samples away
    // from the recorded play.
    return std::round(static_cast<double>(samples) * 10000.0 / rate) / 10000.0;
}

// Stable, so entries with equal offsets, which the rounding to 0.1 ms can produce, keep the order
// they had in the timeline or across the files.
void sortByOffset(std::vector<BrellinTimelineEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BrellinTimelineEntry& a, const BrellinTimelineEntry& b) { return a.offset < b.offset; });
}

}  // namespace

// While no origin is set the entry gets offset 0, whatever sample it played on, and sets the
// origin. Later ones count from `_startSampleTime`: with a start at 48000 and a rate of 48 kHz, an
// event on sample 72000 gets 0.5.
void BrellinEventList::recordEntry(std::int64_t eventIndex, const BrellinEvent& event, std::int64_t sampleTime) {
    double offset = 0.0;
    if (_timelineOriginSet && _startSampleTime) {
        offset = roundedOffset(sampleTime - *_startSampleTime, _engine->sampleRate());
    }
    _timelineOriginSet = true;
    BrellinTimelineEntry entry{offset, eventIndex, processIDs(event.starts), processIDs(event.releases)};
    std::lock_guard lock(_timelineMutex);
    _timeline.push_back(std::move(entry));
}

std::vector<BrellinTimelineEntry> BrellinEventList::timeline() const {
    std::lock_guard lock(_timelineMutex);
    return _timeline;
}

void BrellinEventList::saveTimeline(const std::filesystem::path& path) const {
    // Encoded under the lock rather than from a copy: copying every entry's
    // ids cost as much as the encoding. The disk write happens outside it.
    std::string text;
    {
        std::lock_guard lock(_timelineMutex);
        text = timelineFileText(_timeline);
    }
    platform::writeFileAtomically(path, text);
}

// With three events the indices 0 to 2 pass, and one bad entry refuses the whole set.
void BrellinEventList::validate(const std::vector<BrellinTimelineEntry>& entries) const {
    checkTimelineOffsets(entries);
    for (const auto& entry : entries) {
        if (entry.eventIndex < 0 || entry.eventIndex >= eventCount()) {
            throw BrellinTimelineError::eventIndexOutOfRange(entry.offset, entry.eventIndex);
        }
    }
}

// Validation comes before the lock and the move, so a throw leaves the old timeline whole. The
// entries stay in the order given; the replay sorts its own copy.
void BrellinEventList::install(std::vector<BrellinTimelineEntry> entries) {
    validate(entries);
    std::lock_guard lock(_timelineMutex);
    _timeline = std::move(entries);
}

void BrellinEventList::loadTimeline(const std::filesystem::path& path) {
    install(readTimelineFile(path));
}

void BrellinEventList::setTimeline(std::vector<BrellinTimelineEntry> entries) {
    install(std::move(entries));
}

// Only the entries go. `_timelineOriginSet` stays as it is, so in a run under way the next
// recorded event still counts from the run's start instead of getting 0.
void BrellinEventList::clearTimeline() {
    std::lock_guard lock(_timelineMutex);
    _timeline.clear();
}

std::vector<double> BrellinEventList::fireTimes(std::int64_t event) const {
    std::vector<double> times;
    std::lock_guard lock(_timelineMutex);
    for (const auto& entry : _timeline)
        if (entry.eventIndex == event) times.push_back(entry.offset);
    return times;
}

// First in timeline order, which need not be the earliest: for entries set at 2.0 and then 0.5 the
// answer is 2.0.
std::optional<double> BrellinEventList::firstFireTime(std::int64_t event) const {
    std::lock_guard lock(_timelineMutex);
    for (const auto& entry : _timeline)
        if (entry.eventIndex == event) return entry.offset;
    return std::nullopt;
}

void BrellinEventList::setReplayLookahead(double seconds) {
    // A NaN compares false with 0, so it is the finite test that refuses it. playTimeline reads
    // the value once at its start; a replay already going keeps the old one.
    if (!std::isfinite(seconds) || seconds < 0.0) {
        throw std::invalid_argument("replay lookahead: seconds must be finite and at least 0");
    }
    _replayLookahead = seconds;
}

void BrellinEventList::playTimeline(const BrellinClock&) {
    stopTimelinePlayback();
    std::vector<BrellinTimelineEntry> entries = timeline();
    // The earlier replay has been stopped by now, so an empty timeline leaves replayState at none.
    if (entries.empty()) {
        return;
    }
    sortByOffset(entries);
    _isPlayingTimeline = true;
    _isReplaying = true;
    _lateReplayWarned = false;
    const double rate = _engine->sampleRate();
    const std::int64_t start = _engine->currentTime();
    // At 48 kHz, 0.05 s is 2400 samples. With a start at 100000, an offset of 0.5 gives the target
    // 124000, and the event is posted at 121600.
    const auto lookahead = static_cast<std::int64_t>(std::llround(_replayLookahead * rate));

    struct Cue {
        std::int64_t eventIndex;
        std::int64_t target;
    };
    std::vector<Cue> cues;
    cues.reserve(entries.size());
    for (const auto& entry : entries) {
        // Offsets are bounded when installed, so the product fits; an entry
        // before the start plays at the start.
        cues.push_back({entry.eventIndex, start + std::max<std::int64_t>(0, std::llround(rate * entry.offset))});
    }
    // The routine owns its cues, so changes to the timeline during the replay do not reach it. The
    // executor is fetched here, on the main thread, for use on the routine's thread.
    _timelineRoutine = std::make_unique<BrellinRoutine>(
        [cues = std::move(cues), lookahead, executor = platform::MainExecutor::currentShared(),
         weakSelf = weak_from_this()](BrellinRoutineContext& context) {
            // The waits run one after another, hence the sorting: a later target in front would
            // hold back the ones behind it.
            for (const Cue& cue : cues) {
                context.waitUntilSampleTime(cue.target - lookahead);
                executor->post([weakSelf, cue] {
                    // Locked inside the posted job, so the routine's thread never owns the list
                    // and cannot be the one that destroys it.
                    if (auto self = weakSelf.lock()) self->playReplayed(cue.eventIndex, cue.target);
                });
            }
        });
    _timelineRoutine->start(_engine);
}

void BrellinEventList::playReplayed(std::int64_t eventIndex, std::int64_t target) {
    const std::int64_t now = _engine->currentTime();
    // Arriving exactly on the target is in time. Each late event is counted but only the first of
    // a replay is reported: playTimeline resets the warning, not the count.
    if (now > target) {
        ++_lateReplayCount;
        if (!_lateReplayWarned) {
            _lateReplayWarned = true;
            BrellinMessageCenter::shared().warning("BrellinEventList " + identityText() + " replay: event " +
                                                       std::to_string(eventIndex) + " reached the main thread " +
                                                       std::to_string(now - target) +
                                                       " samples after its target and played late",
                                                   "BrellinEventList.playTimeline");
        }
    }
    play(eventIndex, target);
}

void BrellinEventList::stopTimelinePlayback() {
    if (auto routine = std::move(_timelineRoutine)) {
        // The body only waits on the engine's clock and posts: it never waits
        // for this thread, so waiting for it here cannot deadlock.
        routine->reset();
    }
    _isPlayingTimeline = false;
    _isReplaying = false;
}

// `_isPlayingTimeline` outlives the routine's run: once the last cue is posted the state is
// finished, until stopTimelinePlayback clears the flag.
BrellinEventList::ReplayState BrellinEventList::replayState() const {
    if (!_isPlayingTimeline) {
        return ReplayState::none;
    }
    if (_timelineRoutine && _timelineRoutine->state() == BrellinRoutine::State::running) {
        return ReplayState::replaying;
    }
    return ReplayState::finished;
}

std::shared_ptr<BrellinEventList> BrellinEventList::buildFromFiles(Parameters parameters,
                                                                   const std::map<std::string, ProcessFactory>& factories,
                                                                   double tolerance,
                                                                   const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) {
        throw BrellinProcessError::buildFromFileNoInput();
    }
    // The negated test refuses a NaN too. An infinite tolerance passes and merges everything into
    // one event.
    if (!(tolerance >= 0.0)) {
        throw BrellinProcessError::invalidTolerance(tolerance);
    }
    std::vector<BrellinTimelineEntry> entries;
    for (const auto& path : paths) {
        auto file = readTimelineFile(path);
        entries.insert(entries.end(), std::make_move_iterator(file.begin()), std::make_move_iterator(file.end()));
    }
    sortByOffset(entries);

    struct Gathered {
        double firstOffset;
        std::vector<std::string> started;
        std::vector<std::string> released;
    };
    std::vector<Gathered> groups;
    for (auto& entry : entries) {
        // Measured from the group's first entry, not its last, so close entries cannot chain: with
        // a tolerance of 0.02 the offsets 0, 0.015 and 0.03 give one group of the first two and
        // another of the third. The entries' event indices are not used.
        if (groups.empty() || entry.offset - groups.back().firstOffset > tolerance) {
            groups.push_back({entry.offset, {}, {}});
        }
        auto& group = groups.back();
        group.started.insert(group.started.end(), entry.startedProcessIDs.begin(), entry.startedProcessIDs.end());
        group.released.insert(group.released.end(), entry.releasedProcessIDs.begin(), entry.releasedProcessIDs.end());
    }

    std::map<std::string, std::int64_t> counters;
    std::map<std::string, std::shared_ptr<BrellinProcess>> latest;
    std::vector<BrellinEvent> events;
    for (const auto& group : groups) {
        BrellinEvent event;
        for (const auto& baseID : group.started) {
            const auto factory = factories.find(baseID);
            if (factory == factories.end() || !factory->second) {
                throw BrellinProcessError::unknownProcessFactory(baseID);
            }
            // The counters run over all files together: a second "pad" becomes "pad_1" even when
            // it comes from another file.
            auto process = factory->second(baseID + "_" + std::to_string(counters[baseID]++));
            if (!process) {
                throw std::invalid_argument("the process factory of '" + baseID + "' made no process");
            }
            latest[baseID] = process;
            event.starts.push_back(std::move(process));
        }
        // The group's starts are all made by now, so a release may name a process started in the
        // same event.
        for (const auto& baseID : group.released) {
            const auto instance = latest.find(baseID);
            if (instance == latest.end()) {
                throw BrellinProcessError::releaseBeforeStart(baseID);
            }
            event.releases.push_back(instance->second);
        }
        // A group whose entries name no process makes no event, so indices in the new list can
        // differ from the recorded ones.
        if (!event.starts.empty() || !event.releases.empty()) {
            events.push_back(std::move(event));
        }
    }
    parameters.events = std::move(events);
    return make(std::move(parameters));
}

}  // namespace brellin
