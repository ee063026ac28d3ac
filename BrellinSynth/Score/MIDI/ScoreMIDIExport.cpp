#include "BrellinSynth/Score/MIDI/ScoreMIDIExport.h"

#include "BrellinSynth/Midi/MIDIFileWriting.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>

namespace brellin {

namespace {

constexpr std::size_t maxParts = 65534;
constexpr std::uint32_t maxTempoField = 0xFFFFFF;

void checkTicksPerQuarter(int ticksPerQuarter) {
    if (ticksPerQuarter < 1 || ticksPerQuarter > maxScoreTicksPerQuarter)
        platform::preconditionFailure("scoreMIDIFileData: ticks per quarter " + std::to_string(ticksPerQuarter) +
                                      " is outside 1..." + std::to_string(maxScoreTicksPerQuarter));
}

/// Rounded half away from zero, then clamped to what a delta can reach; NaN gives 0.
std::uint32_t clampedTick(double ticks) {
    const double rounded = roundHalfAwayFromZero(ticks);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= static_cast<double>(maxVariableLengthQuantity)) return maxVariableLengthQuantity;
    return static_cast<std::uint32_t>(rounded);
}

std::uint8_t noteOnVelocity(double velocity) {
    const double rounded = roundHalfAwayFromZero(velocity * 127.0);
    if (!(rounded >= 1.0)) return 1;  // NaN too
    return rounded > 127.0 ? 127 : static_cast<std::uint8_t>(rounded);
}

/// The tempo as microseconds per quarter, clamped to the 24-bit field: a tempo
/// slower than the field holds is written as the slowest it does, never as
/// its low bits.
std::uint32_t tempoField(double bpm) {
    const double micros = roundHalfAwayFromZero(60'000'000.0 / bpm);
    if (!(micros >= 1.0)) return 1;
    return micros >= maxTempoField ? maxTempoField : static_cast<std::uint32_t>(micros);
}

// push_back, not a range insert: g++ 12 warns of a bogus overflow for the latter.
void appendTag(const char* tag, std::vector<std::uint8_t>& out) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(tag[k]));
}

void appendEndOfTrack(std::vector<std::uint8_t>& out) { out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00}); }

/// A MIDI pitch, the common case, without the general conversion's detour
/// through a real; the same note as Pitch::midiNote.
std::optional<int> midiNoteOf(const Pitch& pitch) {
    if (const Pitch::Midi* midi = pitch.as<Pitch::Midi>()) {
        if (midi->note < 0 || midi->note > Pitch::highestMIDINote) return std::nullopt;
        return static_cast<int>(midi->note);
    }
    return pitch.midiNote();
}

/// The note-ons and note-offs of a part apart, kept for the next part.
struct PendingEntries {
    std::vector<ScoreTickEntry> ons, offs;
};

/// The part's messages as written: by tick, every note-off before every
/// note-on at one tick, otherwise in lowering order. That is what a stable
/// sort of the on/off pairs gives; here the ons and the offs are each sorted
/// apart (in lowering order they mostly already are, and a check finds it)
/// and merged, offs first, which gives the same order without sorting the
/// whole. `entries` must be empty.
void appendEntries(const ScorePart& part, int ticksPerQuarter, PendingEntries& pending,
                   std::vector<ScoreTickEntry>& entries) {
    const std::vector<ScoreEvent> events = part.events();
    pending.ons.clear();
    pending.offs.clear();
    pending.ons.reserve(events.size());
    pending.offs.reserve(events.size());
    for (const ScoreEvent& event : events) {
        const std::optional<int> note = midiNoteOf(event.pitch);
        if (!note) continue;
        const std::uint32_t start = clampedTick(event.beat * ticksPerQuarter);
        std::uint32_t end = clampedTick((event.beat + event.gatedDuration()) * ticksPerQuarter);
        // The end may pass the delta limit by one tick: a four-byte delta
        // holds it, and the note still sounds.
        if (end <= start) end = start + 1;
        const auto channel = static_cast<std::uint8_t>(std::clamp(event.channel, 0, ScorePart::maxChannel));
        const auto key = static_cast<std::uint8_t>(*note);
        pending.ons.push_back({start, ScoreTickEntry::Kind::noteOn, channel, key, noteOnVelocity(event.velocity)});
        pending.offs.push_back({end, ScoreTickEntry::Kind::noteOff, channel, key, 0});
    }
    const auto byTick = [](const ScoreTickEntry& a, const ScoreTickEntry& b) { return a.tick < b.tick; };
    for (std::vector<ScoreTickEntry>* list : {&pending.ons, &pending.offs})
        if (!std::is_sorted(list->begin(), list->end(), byTick)) std::stable_sort(list->begin(), list->end(), byTick);
    entries.reserve(pending.ons.size() + pending.offs.size());
    // At equal ticks std::merge takes the first range's first.
    std::merge(pending.offs.begin(), pending.offs.end(), pending.ons.begin(), pending.ons.end(),
               std::back_inserter(entries), byTick);
}

void appendTrackData(const ScorePart& part, int ticksPerQuarter, PendingEntries& pending,
                     std::vector<ScoreTickEntry>& entries, std::vector<std::uint8_t>& out) {
    if (part.name.size() > maxVariableLengthQuantity)
        platform::preconditionFailure("scoreMIDIFileData: a part name of " + std::to_string(part.name.size()) +
                                      " bytes does not fit a track name");
    out.insert(out.end(), {0x00, 0xFF, 0x03});
    appendVariableLengthQuantity(static_cast<std::uint32_t>(part.name.size()), out);
    out.insert(out.end(), part.name.begin(), part.name.end());

    entries.clear();
    appendEntries(part, ticksPerQuarter, pending, entries);
    // The exact size first, then the notes written through one pointer.
    std::size_t size = 0;
    std::uint32_t previous = 0;
    for (const ScoreTickEntry& entry : entries) {
        const std::uint32_t delta = entry.tick - previous;
        platform::precondition(delta <= maxVariableLengthQuantity, "a variable-length quantity above 0x0FFFFFFF");
        size += variableLengthQuantitySize(delta) + 3;
        previous = entry.tick;
    }
    const std::size_t at = out.size();
    out.resize(at + size);
    std::uint8_t* p = out.data() + at;
    previous = 0;
    for (const ScoreTickEntry& entry : entries) {
        p = writeVariableLengthQuantity(entry.tick - previous, p);
        previous = entry.tick;
        *p++ = static_cast<std::uint8_t>((entry.kind == ScoreTickEntry::Kind::noteOn ? 0x90 : 0x80) | entry.channel);
        *p++ = static_cast<std::uint8_t>(entry.note & 0x7F);
        *p++ = static_cast<std::uint8_t>(entry.velocity & 0x7F);
    }
    appendEndOfTrack(out);
}

}  // namespace

std::vector<ScoreTickEntry> scoreTickEntries(const ScorePart& part, int ticksPerQuarter) {
    checkTicksPerQuarter(ticksPerQuarter);
    PendingEntries pending;
    std::vector<ScoreTickEntry> entries;
    appendEntries(part, ticksPerQuarter, pending, entries);
    return entries;
}

std::vector<std::uint8_t> scoreMIDITrackData(const ScorePart& part, int ticksPerQuarter) {
    checkTicksPerQuarter(ticksPerQuarter);
    PendingEntries pending;
    std::vector<ScoreTickEntry> entries;
    std::vector<std::uint8_t> out;
    appendTrackData(part, ticksPerQuarter, pending, entries, out);
    return out;
}

std::vector<std::uint8_t> scoreMIDIFileData(const Score& score, int ticksPerQuarter) {
    checkTicksPerQuarter(ticksPerQuarter);
    if (score.parts.size() > maxParts)
        platform::preconditionFailure("scoreMIDIFileData: " + std::to_string(score.parts.size()) +
                                      " parts are more than a file's 65,534 tracks");

    std::vector<std::uint8_t> out;
    appendTag("MThd", out);
    appendBigEndian32(6, out);
    appendBigEndian16(1, out);
    appendBigEndian16(static_cast<std::uint16_t>(score.parts.size() + 1), out);
    appendBigEndian16(static_cast<std::uint16_t>(ticksPerQuarter), out);

    appendTag("MTrk", out);
    appendBigEndian32(19, out);
    appendTempoEvent(0, tempoField(score.bpm), out);
    const TimeSignature& signature = score.timeSignature;
    const auto numerator = static_cast<std::uint8_t>(std::clamp<std::int64_t>(signature.numerator(), 1, 255));
    // The power of two at or below the denominator: exact for the powers of
    // two the format knows, and something for a 7/3 a finished score can hold.
    const auto exponent =
        static_cast<std::uint8_t>(std::bit_width(static_cast<std::uint64_t>(std::max<std::int64_t>(signature.denominator(), 1))) - 1);
    out.insert(out.end(), {0x00, 0xFF, 0x58, 0x04, numerator, exponent, 0x18, 0x08});
    appendEndOfTrack(out);

    PendingEntries pending;
    std::vector<ScoreTickEntry> entries;
    for (const ScorePart& part : score.parts) {
        appendTag("MTrk", out);
        const std::size_t lengthAt = out.size();
        appendBigEndian32(0, out);
        appendTrackData(part, ticksPerQuarter, pending, entries, out);
        const std::size_t length = out.size() - lengthAt - 4;
        if (length > 0xFFFFFFFFu)
            platform::preconditionFailure("scoreMIDIFileData: a track of " + std::to_string(length) +
                                          " bytes does not fit a chunk");
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        std::memcpy(out.data() + lengthAt, bytes, 4);
    }
    return out;
}

}  // namespace brellin
