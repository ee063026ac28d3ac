#include "BrellinSynth/Score/MIDI/ScoreMIDIImport.h"

#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace brellin {

namespace {

using Kind = MIDIFileEventKind;

struct TempoAndMetre {
    double bpm = 120.0;
    TimeSignature timeSignature = TimeSignature::fourFour();
};

constexpr int maxDenominatorExponent = 30;

TimeSignature importedTimeSignature(const Kind::TimeSignature& signature) {
    const std::int64_t numerator = signature.numerator == 0 ? 1 : signature.numerator;
    const std::int64_t denominator = std::int64_t{1} << std::min<int>(signature.denominatorPow2, maxDenominatorExponent);
    std::vector<std::int64_t> grouping;
    if ((denominator == 8 || denominator == 16) && numerator > 3 && numerator % 3 == 0)
        grouping.assign(static_cast<std::size_t>(numerator / 3), 3);
    else
        grouping.assign(static_cast<std::size_t>(numerator), 1);
    return TimeSignature(numerator, denominator, std::move(grouping));
}

/// The first event of a case in allEvents() order (by beat, then track, then
/// file order) that `wanted` accepts; found track by track, without building
/// and sorting the whole list.
template <class Case, class Wanted>
const Case* firstInFile(const MIDIFile& file, Wanted&& wanted) {
    const Case* found = nullptr;
    double foundBeat = 0.0;
    for (const MIDIFileTrack& track : file.tracks) {
        for (const MIDIFileEvent& event : track.events) {
            const Case* c = event.kind.as<Case>();
            if (c == nullptr || !wanted(*c)) continue;
            // Tracks come in index order, so only an earlier beat wins.
            if (found == nullptr || event.beat < foundBeat) {
                found = c;
                foundBeat = event.beat;
            }
        }
    }
    return found;
}

TempoAndMetre scanTempoAndMetre(const MIDIFile& file) {
    TempoAndMetre found;
    if (const auto* tempo = firstInFile<Kind::Tempo>(
            file, [](const Kind::Tempo& t) { return t.microsecondsPerQuarter != 0; }))
        found.bpm = 60'000'000.0 / tempo->microsecondsPerQuarter;
    if (const auto* signature = firstInFile<Kind::TimeSignature>(file, [](const Kind::TimeSignature&) { return true; }))
        found.timeSignature = importedTimeSignature(*signature);
    return found;
}

struct PairedNote {
    double beat;
    double duration;
    std::uint8_t note;
    std::uint8_t velocity;
};

struct Pending {
    double beat;
    std::uint8_t velocity;
};

/// Note-ons waiting for their note-off, one stack per (channel, note); the
/// stacks keep their room from track to track.
class PendingNotes {
public:
    std::vector<Pending>& at(std::uint8_t channel, std::uint8_t note) { return _stacks[key(channel, note)]; }

    /// Every waiting note, ended at `end`, in ascending (channel, note) order
    /// and oldest first within a key; the stacks are left empty.
    void flush(double end, std::vector<PairedNote>& out) {
        for (std::size_t k = 0; k < _stacks.size(); ++k) {
            for (const Pending& pending : _stacks[k])
                out.push_back({pending.beat, std::max(end - pending.beat, 0.0), static_cast<std::uint8_t>(k & 0xFF),
                               pending.velocity});
            _stacks[k].clear();
        }
    }

private:
    static std::size_t key(std::uint8_t channel, std::uint8_t note) { return (std::size_t{channel} & 0x0F) << 8 | note; }

    std::array<std::vector<Pending>, 16 * 256> _stacks;
};

std::optional<int> channelOf(const MIDIMessage& message) {
    return std::visit(
        [](const auto& m) -> std::optional<int> {
            if constexpr (requires { m.channel; }) return m.channel;
            else return std::nullopt;
        },
        message.value());
}

std::vector<PairedNote> pairNotes(const MIDIFileTrack& track, PendingNotes& pending) {
    std::vector<PairedNote> notes;
    const auto release = [&](double beat, std::uint8_t channel, std::uint8_t note) {
        std::vector<Pending>& stack = pending.at(channel, note);
        if (stack.empty()) return;
        const Pending on = stack.back();
        stack.pop_back();
        notes.push_back({on.beat, std::max(beat - on.beat, 0.0), note, on.velocity});
    };
    for (const MIDIFileEvent& event : track.events) {
        const MIDIMessage* message = event.kind.as<MIDIMessage>();
        if (message == nullptr) continue;
        if (const auto* on = message->as<MIDIMessage::NoteOn>()) {
            if (on->velocity > 0)
                pending.at(on->channel, on->note).push_back({event.beat, on->velocity});
            else
                release(event.beat, on->channel, on->note);
        } else if (const auto* off = message->as<MIDIMessage::NoteOff>()) {
            release(event.beat, off->channel, off->note);
        }
    }
    pending.flush(track.lastBeat(), notes);
    std::stable_sort(notes.begin(), notes.end(), [](const PairedNote& a, const PairedNote& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.note < b.note;
    });
    return notes;
}

/// A length on the time grid, in grid steps, as the lowering will take it.
std::int64_t gridSteps(double beats) {
    return *roundedToInt64(beats * static_cast<double>(Fraction::gridDivisions));
}

/// The notes one after another from a cursor, with rests in the gaps, as long
/// as the part's written length stays within the horizon. Beyond it the
/// exact lengths the lowering sums would no longer fit. The running length is
/// counted in grid steps, where the lowering's exact sum of the same lengths
/// is a plain integer sum.
std::vector<ScoreElement> partElements(const std::vector<PairedNote>& notes) {
    constexpr std::int64_t horizonSteps = std::int64_t{1} << 51;  // 2^31 quarters
    static_assert(scoreImportHorizonBeats * Fraction::gridDivisions == static_cast<double>(horizonSteps));
    std::vector<ScoreElement> elements;
    elements.reserve(notes.size() * 2);
    double cursor = 0.0;
    std::int64_t written = 0;
    for (const PairedNote& note : notes) {
        if (!(note.beat < scoreImportHorizonBeats)) break;  // sorted by beat: so are all after it
        // Both below the horizon, so on the grid both fit 52 bits.
        const double duration = std::min(note.duration, scoreImportHorizonBeats - note.beat);
        const double gap = note.beat - cursor;
        const std::int64_t total = written + (gap > 0.0 ? gridSteps(gap) : 0) + gridSteps(duration);
        if (total > horizonSteps) break;
        written = total;
        if (gap > 0.0) elements.push_back(ScoreElement::rest(NoteDuration::beats(gap)));
        elements.push_back(ScoreElement::note({.pitch = Pitch::midi(note.note),
                                               .duration = NoteDuration::beats(duration),
                                               .dynamic = Dynamic::raw(note.velocity / 127.0),
                                               .articulation = Articulation::normal,
                                               .voice = 0,
                                               .tie = false}));
        cursor = note.beat + duration;
    }
    return elements;
}

}  // namespace

Score scoreFromMIDIFile(const MIDIFile& file, std::string defaultPartName, bool skipEmptyTracks) {
    const TempoAndMetre tempoAndMetre = scanTempoAndMetre(file);
    auto pending = std::make_unique<PendingNotes>();
    std::vector<ScorePart> parts;
    for (const MIDIFileTrack& track : file.tracks) {
        const std::vector<PairedNote> notes = pairNotes(track, *pending);
        if (skipEmptyTracks && notes.empty()) continue;
        int channel = 0;
        for (const MIDIFileEvent& event : track.events) {
            const MIDIMessage* message = event.kind.as<MIDIMessage>();
            if (message == nullptr) continue;
            if (const std::optional<int> c = channelOf(*message)) {
                channel = *c & 0x0F;
                break;
            }
        }
        std::string name = track.name ? *track.name : defaultPartName + " " + std::to_string(track.index);
        parts.emplace_back(ScorePartParameters{.name = name, .channel = channel, .clef = Clef::treble,
                                               .elements = partElements(notes), .id = name});
    }
    return Score::fromParts({.bpm = tempoAndMetre.bpm,
                             .timeSignature = tempoAndMetre.timeSignature,
                             .keySignature = KeySignature::cMajor,
                             .parts = std::move(parts)});
}

}  // namespace brellin
