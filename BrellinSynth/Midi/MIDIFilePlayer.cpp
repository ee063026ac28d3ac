#include "BrellinSynth/Midi/MIDIFilePlayer.h"

#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"

#include <utility>
#include <vector>

namespace brellin {

MIDIFilePlayer::MIDIFilePlayer(MIDIFile file, std::shared_ptr<SynthesisEngine> engine,
                               std::shared_ptr<BrellinClock> clock, bool applyTempoMap)
    : _file(std::move(file)), _clock(std::move(clock)), _applyTempoMap(applyTempoMap), _engine(std::move(engine)) {}

void MIDIFilePlayer::play(Handler handler, MetaHandler metaHandler) {
    auto events = std::make_shared<const std::vector<MIDIFileEvent>>(_file.allEvents());

    std::shared_ptr<BrellinRoutine> previous;
    {
        std::lock_guard lock(_mutex);
        previous = std::move(_routine);
    }
    // From the previous routine's own body this only asks it to stop.
    if (previous) previous->reset();

    auto routine = std::make_shared<BrellinRoutine>(
        [events, handler = std::move(handler), metaHandler = std::move(metaHandler), applyTempoMap = _applyTempoMap,
         clock = _clock](BrellinRoutineContext& context) {
            double previousBeat = 0.0;
            for (const MIDIFileEvent& event : *events) {
                const double delta = event.beat - previousBeat;
                // Each wait counts from the previous deadline: a late wake
                // does not shift the events after it.
                if (delta > 0.0) context.wait(delta * 60.0 / context.tempo());
                // A stop asked for by a handler (or anyone) takes effect before
                // the next call, not at the next wait: one beat's events come
                // back to back.
                context.checkStopped();
                previousBeat = event.beat;

                if (const MIDIMessage* message = event.kind.as<MIDIMessage>()) {
                    if (handler) handler(*message);
                    continue;
                }
                if (const auto* tempo = event.kind.as<MIDIFileEventKind::Tempo>();
                    tempo != nullptr && tempo->microsecondsPerQuarter != 0) {
                    const double bpm = 60'000'000.0 / tempo->microsecondsPerQuarter;
                    // The file's tempo times the waits that follow, whether or
                    // not the clock is to follow it.
                    context.setTempo(bpm);
                    if (applyTempoMap) {
                        if (clock) clock->setBpm(bpm);
                        continue;
                    }
                }
                if (metaHandler) metaHandler(event.kind);
            }
        });
    {
        std::lock_guard lock(_mutex);
        _routine = routine;
    }
    routine->start(_engine);
}

std::shared_ptr<BrellinRoutine> MIDIFilePlayer::current() const {
    std::lock_guard lock(_mutex);
    return _routine;
}

void MIDIFilePlayer::reset() {
    if (auto routine = current()) routine->reset();
}

void MIDIFilePlayer::stop() {
    if (auto routine = current()) routine->stop();
}

BrellinRoutine::State MIDIFilePlayer::state() const {
    auto routine = current();
    return routine ? routine->state() : BrellinRoutine::State::idle;
}

}  // namespace brellin
