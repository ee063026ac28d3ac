#include "BrellinSynth/Score/MIDI/ScorePlayer.h"

#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace brellin {

namespace {

/// The player whose routine body runs on this thread, if any: a call from
/// there never waits for a routine of that player, its own or another's, so
/// handlers that restart playback cannot wait for each other.
thread_local std::uint64_t playingFor = 0;

std::uint64_t nextPlayerIdentity() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

double beatOf(const ScoreEvent& event) { return event.beat; }
double beatOf(const ScorePlayer::MIDIBeatEntry& entry) { return entry.beat; }

void deliver(const ScorePlayer::EventHandler& handler, const ScoreEvent& event) { handler(event); }
void deliver(const ScorePlayer::MIDIHandler& handler, const ScorePlayer::MIDIBeatEntry& entry) {
    handler(entry.message);
}

/// 0 for a note-off, 1 for a note-on, 2 for anything else.
int deliveryRank(const MIDIMessage& message) {
    switch (message.kind()) {
        case MIDIMessage::Kind::noteOff: return 0;
        case MIDIMessage::Kind::noteOn: return 1;
        default: return 2;
    }
}

std::uint8_t sentVelocity(double velocity) {
    if (velocity >= 1.0) return 127;
    if (!(velocity > 0.0)) return 0;  // NaN too
    return static_cast<std::uint8_t>(std::min(roundHalfAwayFromZero(velocity * 127.0), 127.0));
}

}  // namespace

ScorePlayer::ScorePlayer(Score score, std::shared_ptr<SynthesisEngine> engine, std::shared_ptr<BrellinClock> clock)
    : _score(std::move(score)), _engine(std::move(engine)), _clock(std::move(clock)), _identity(nextPlayerIdentity()) {}

ScorePlayer::~ScorePlayer() = default;

std::vector<ScorePlayer::MIDIBeatEntry> ScorePlayer::midiEntries(const std::vector<ScoreEvent>& events) {
    std::vector<MIDIBeatEntry> entries;
    entries.reserve(2 * events.size());
    for (const ScoreEvent& event : events) {
        const std::optional<int> note = event.pitch.midiNote();
        if (!note) continue;
        const auto channel = static_cast<std::uint8_t>(std::clamp(event.channel, 0, ScorePart::maxChannel));
        const auto key = static_cast<std::uint8_t>(*note);
        entries.push_back({event.beat, MIDIMessage::noteOn(channel, key, sentVelocity(event.velocity))});
        entries.push_back({event.beat + event.gatedDuration(), MIDIMessage::noteOff(channel, key, 0)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const MIDIBeatEntry& a, const MIDIBeatEntry& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return deliveryRank(a.message) < deliveryRank(b.message);
    });
    return entries;
}

void ScorePlayer::play(bool applyScoreTempo, EventHandler handler) {
    start(applyScoreTempo, _score.lowerToEvents(), std::move(handler));
}

void ScorePlayer::playMIDI(bool applyScoreTempo, MIDIHandler handler) {
    start(applyScoreTempo, midiEntries(_score.lowerToEvents()), std::move(handler));
}

template <class Entry, class Handler>
void ScorePlayer::start(bool applyScoreTempo, std::vector<Entry> entries, Handler handler) {
    // The running routine holds itself through this slot, so that releasing
    // the player does not end it; the body lets go as it ends.
    auto self = std::make_shared<std::shared_ptr<BrellinRoutine>>();
    auto routine = std::make_shared<BrellinRoutine>(
        [self, entries = std::move(entries), handler = std::move(handler), clock = _clock, applyScoreTempo,
         bpm = _score.bpm, identity = _identity](BrellinRoutineContext& context) {
            struct Release {
                const std::shared_ptr<std::shared_ptr<BrellinRoutine>>& slot;
                ~Release() {
                    playingFor = 0;
                    slot->reset();
                }
            } release{self};
            playingFor = identity;
            if (applyScoreTempo && clock) clock->setBpm(bpm);
            // The waits run at the score's tempo when it is applied, else at
            // the clock's, never at the context's own default.
            context.setTempo(applyScoreTempo || !clock ? bpm : clock->bpm());
            double previous = 0.0;
            for (const Entry& entry : entries) {
                const double gap = beatOf(entry) - previous;
                if (gap > 0.0) context.waitBeats(gap);
                // A stop asked for by a handler takes effect before the next
                // call, not only at the next wait.
                context.checkStopped();
                if (handler) deliver(handler, entry);
                previous = beatOf(entry);
            }
        });

    std::uint64_t generation = 0;
    {
        std::lock_guard lock(_mutex);
        _routine = routine;
        generation = ++_generation;
    }
    endStarted();
    std::lock_guard lock(_mutex);
    // A later start or a stop came in while the earlier playback ended: theirs
    // is the last word, and this routine never runs.
    if (generation != _generation) return;
    *self = routine;
    try {
        routine->start(_engine);
    } catch (...) {
        self->reset();
        throw;
    }
    _started.push_back(std::move(routine));
}

void ScorePlayer::endStarted() {
    std::vector<std::shared_ptr<BrellinRoutine>> started;
    {
        std::lock_guard lock(_mutex);
        started = _started;
    }
    const bool fromOwnRoutine = playingFor == _identity;
    for (const std::shared_ptr<BrellinRoutine>& routine : started) {
        if (fromOwnRoutine)
            routine->stop();
        else
            routine->reset();
    }
    std::lock_guard lock(_mutex);
    std::erase_if(_started, [](const std::shared_ptr<BrellinRoutine>& routine) {
        return !routine->control().threadActive.load();
    });
}

void ScorePlayer::stop() {
    {
        std::lock_guard lock(_mutex);
        _routine.reset();
        ++_generation;
    }
    endStarted();
}

BrellinRoutine::State ScorePlayer::state() const {
    std::lock_guard lock(_mutex);
    return _routine ? _routine->state() : BrellinRoutine::State::idle;
}

void ScorePlayer::signalRoutine() {
    std::lock_guard lock(_mutex);
    if (_routine) _routine->stop();
}

}  // namespace brellin
