#include "BrellinSynth/Midi/MIDIFileWriting.h"

#include "BrellinSynth/Midi/MIDIFile.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <limits>

namespace brellin {

void appendBigEndian16(std::uint16_t value, std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendBigEndian32(std::uint32_t value, std::vector<std::uint8_t>& out) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

namespace {

inline void appendQuantity(std::uint32_t value, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    out.resize(static_cast<std::size_t>(writeVariableLengthQuantity(value, out.data() + at) - out.data()));
}

}  // namespace

void appendVariableLengthQuantity(std::uint32_t value, std::vector<std::uint8_t>& out) {
    platform::precondition(value <= maxVariableLengthQuantity, "a variable-length quantity above 0x0FFFFFFF");
    appendQuantity(value, out);
}

std::vector<std::uint8_t> variableLengthQuantity(std::uint32_t value) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4);
    appendVariableLengthQuantity(value, bytes);
    return bytes;
}

void appendTempoEvent(std::uint32_t delta, std::uint32_t microsecondsPerQuarter, std::vector<std::uint8_t>& out) {
    appendVariableLengthQuantity(delta, out);
    out.insert(out.end(), {0xFF, 0x51, 0x03});
    for (int shift = 16; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(microsecondsPerQuarter >> shift));
}

namespace {

using K = MIDIFileEventKind;

void appendMeta(std::uint8_t type, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    out.push_back(0xFF);
    out.push_back(type);
    const std::size_t length = std::min<std::size_t>(data.size(), maxVariableLengthQuantity);
    appendQuantity(static_cast<std::uint32_t>(length), out);
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
}

void appendTextMeta(std::uint8_t type, const std::string& text, std::vector<std::uint8_t>& out) {
    appendMeta(type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), out);
}

/// Whether the message can stand in a track as a status and its data bytes,
/// as the reader reads them back. A reset (0xFF) would read as a meta, and
/// the system-common statuses are refused by the reader.
bool writableAsStatus(std::uint8_t status) {
    return (status >= 0x80 && status <= 0xEF) || (status >= 0xF8 && status <= 0xFE);
}

/// The event's message when it is one of at most three bytes: anything but a SysEx.
const MIDIMessage* shortMessage(const MIDIFileEventKind& kind) {
    const MIDIMessage* message = kind.as<MIDIMessage>();
    return message != nullptr && message->kind() != MIDIMessage::Kind::sysex ? message : nullptr;
}

/// The event's bytes after its delta, for every event but the messages the
/// track loop writes itself (see shortMessage).
void appendEventBody(const MIDIFileEventKind& kind, std::vector<std::uint8_t>& out) {
    switch (kind.tag()) {
        case K::Tag::midi: {
            const MIDIMessage::SysEx& sysex = *kind.as<MIDIMessage>()->as<MIDIMessage::SysEx>();
            const std::size_t length = std::min<std::size_t>(sysex.bytes.size() + 1, maxVariableLengthQuantity);
            out.push_back(0xF0);
            appendVariableLengthQuantity(static_cast<std::uint32_t>(length), out);
            out.insert(out.end(), sysex.bytes.begin(), sysex.bytes.begin() + static_cast<std::ptrdiff_t>(length - 1));
            out.push_back(0xF7);
            return;
        }
        case K::Tag::tempo: {
            const std::uint32_t tempo = kind.as<K::Tempo>()->microsecondsPerQuarter;
            const std::uint8_t data[] = {static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                                         static_cast<std::uint8_t>(tempo)};
            appendMeta(0x51, data, out);
            return;
        }
        case K::Tag::timeSignature: {
            const K::TimeSignature& t = *kind.as<K::TimeSignature>();
            const std::uint8_t data[] = {t.numerator, t.denominatorPow2, t.midiClocksPerBeat, t.thirtySecondsPerQuarter};
            appendMeta(0x58, data, out);
            return;
        }
        case K::Tag::keySignature: {
            const K::KeySignature& k = *kind.as<K::KeySignature>();
            const std::uint8_t data[] = {static_cast<std::uint8_t>(k.sharpsFlats), k.mode};
            appendMeta(0x59, data, out);
            return;
        }
        case K::Tag::trackName: appendTextMeta(0x03, kind.as<K::TrackName>()->text, out); return;
        case K::Tag::instrumentName: appendTextMeta(0x04, kind.as<K::InstrumentName>()->text, out); return;
        case K::Tag::text: appendTextMeta(0x01, kind.as<K::Text>()->text, out); return;
        case K::Tag::copyright: appendTextMeta(0x02, kind.as<K::Copyright>()->text, out); return;
        case K::Tag::lyric: appendTextMeta(0x05, kind.as<K::Lyric>()->text, out); return;
        case K::Tag::marker: appendTextMeta(0x06, kind.as<K::Marker>()->text, out); return;
        case K::Tag::cuePoint: appendTextMeta(0x07, kind.as<K::CuePoint>()->text, out); return;
        case K::Tag::endOfTrack: appendMeta(0x2F, {}, out); return;
    }
}

/// round(beat x ticksPerQuarter), halves away from zero, kept at 0 and above.
/// By hand, with std::round's results: the library call costs more than the
/// rest of a channel event's writing.
std::uint64_t tickOf(double beat, int ticksPerQuarter) {
    const double ticks = beat * ticksPerQuarter;
    if (!(ticks >= 0.5)) return 0;  // below a half, negative and NaN alike
    // The largest double below 2^64; every double this large is whole.
    if (ticks >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
    const auto whole = static_cast<std::uint64_t>(ticks);
    // Exact: the whole part of a double converts back without rounding, and
    // what it leaves is its fraction.
    return ticks - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

void appendTrack(const MIDIFileTrack& track, int ticksPerQuarter, std::vector<std::uint8_t>& out) {
    appendBigEndian32(0x4D54726B, out);  // "MTrk"
    appendBigEndian32(0, out);            // the length, filled in below
    const std::size_t lengthAt = out.size() - 4;
    const std::size_t bodyStart = out.size();

    // A name given without a track-name event is written as one, so that it
    // is not lost.
    const auto nameInEvents = [&] {
        return std::any_of(track.events.begin(), track.events.end(),
                           [](const MIDIFileEvent& e) { return e.kind.tag() == K::Tag::trackName; });
    };
    if (track.name && !nameInEvents()) {
        out.push_back(0);
        appendTextMeta(0x03, *track.name, out);
    }

    std::uint64_t previous = 0;
    for (const MIDIFileEvent& event : track.events) {
        const std::uint64_t tick = tickOf(event.beat, ticksPerQuarter);
        // A clamped delta leaves the event earlier; the next delta counts from there.
        const auto delta =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(tick > previous ? tick - previous : 0, maxVariableLengthQuantity));
        if (const MIDIMessage* message = shortMessage(event.kind)) {
            // Most events: room made once for the delta and the message, then
            // written through a pointer.
            const MIDIMessage::Bytes bytes = message->bytes();
            if (!writableAsStatus(bytes.status)) continue;  // a message no track can carry
            const std::size_t at = out.size();
            out.resize(at + 7);
            std::uint8_t* p = writeVariableLengthQuantity(delta, out.data() + at);
            *p++ = bytes.status;
            *p++ = bytes.data1;
            if (bytes.status < 0xC0 || bytes.status > 0xDF) *p++ = bytes.data2;
            out.resize(static_cast<std::size_t>(p - out.data()));
        } else {
            appendQuantity(delta, out);
            appendEventBody(event.kind, out);
        }
        previous += delta;
    }
    if (track.events.empty() || track.events.back().kind.tag() != K::Tag::endOfTrack) {
        out.push_back(0);
        appendMeta(0x2F, {}, out);
    }

    const std::size_t length = out.size() - bodyStart;
    platform::precondition(length <= 0xFFFFFFFFu, "a track longer than a chunk can say");
    for (int k = 0; k < 4; ++k) out[lengthAt + k] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
}

}  // namespace

std::vector<std::uint8_t> midiFileData(const MIDIFile& file) {
    platform::precondition(file.tracks.size() <= 0xFFFF, "more tracks than a file header can count");
    platform::precondition(file.ticksPerQuarter >= 1 && file.ticksPerQuarter <= 0x7FFF,
                           "ticks per quarter outside 1...32767");
    std::size_t estimate = 14;
    // A channel event takes three to five bytes with its delta; metas are rarer.
    for (const MIDIFileTrack& track : file.tracks) estimate += 12 + track.events.size() * 5;
    std::vector<std::uint8_t> out;
    out.reserve(estimate);
    appendBigEndian32(0x4D546864, out);  // "MThd"
    appendBigEndian32(6, out);
    appendBigEndian16(static_cast<std::uint16_t>(file.format), out);
    appendBigEndian16(static_cast<std::uint16_t>(file.tracks.size()), out);
    appendBigEndian16(static_cast<std::uint16_t>(file.ticksPerQuarter), out);
    for (const MIDIFileTrack& track : file.tracks) appendTrack(track, file.ticksPerQuarter, out);
    return out;
}

}  // namespace brellin
