#include "BrellinSynth/Midi/MIDIFile.h"

#include "BrellinSynth/Midi/MIDIFileError.h"
#include "Platform/OutsideFile.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace brellin {

namespace {

/// Whether `bytes` are well-formed UTF-8: shortest forms only, no surrogates,
/// nothing above U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint8_t low = 0x80, high = 0xBF;  // bounds of the first continuation byte
        if (b >= 0xC2 && b <= 0xDF) extra = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else
            return false;
        if (bytes.size() - i <= extra) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

/// Meta text: UTF-8 when it is valid, otherwise ISO Latin-1, which maps every byte.
std::string metaText(std::span<const std::uint8_t> bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            text.push_back(static_cast<char>(0xC0 | b >> 6));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

/// The meta of `type` with `data` as the model keeps it; none for a type it
/// does not keep or a length that does not fit the type.
std::optional<MIDIFileEventKind> metaKind(std::uint8_t type, std::span<const std::uint8_t> data) {
    using K = MIDIFileEventKind;
    switch (type) {
        case 0x51:
            if (data.size() != 3) return std::nullopt;
            return K::Tempo{std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2]};
        case 0x58:
            if (data.size() != 4) return std::nullopt;
            return K::TimeSignature{data[0], data[1], data[2], data[3]};
        case 0x59:
            if (data.size() != 2) return std::nullopt;
            return K::KeySignature{static_cast<std::int8_t>(data[0]), data[1]};
        case 0x03: return K::TrackName{metaText(data)};
        case 0x04: return K::InstrumentName{metaText(data)};
        case 0x01: return K::Text{metaText(data)};
        case 0x02: return K::Copyright{metaText(data)};
        case 0x05: return K::Lyric{metaText(data)};
        case 0x06: return K::Marker{metaText(data)};
        case 0x07: return K::CuePoint{metaText(data)};
        case 0x2F: return K::EndOfTrack{};
        default: return std::nullopt;
    }
}

/// One read position over the data. Positions and lengths are 64-bit, so a
/// length near 2^32 added to a position can never wrap.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : _data(data) {}

    std::uint64_t position() const { return _position; }
    std::uint64_t size() const { return _data.size(); }
    void moveTo(std::uint64_t position) { _position = position; }

    std::uint8_t peek() const {
        if (_position >= _data.size()) throw MIDIFileError::unexpectedEndOfData();
        return _data[_position];
    }
    std::uint8_t byte() {
        const std::uint8_t b = peek();
        ++_position;
        return b;
    }
    void skip(std::uint64_t count) {
        if (count > _data.size() - std::min<std::uint64_t>(_position, _data.size()))
            throw MIDIFileError::unexpectedEndOfData();
        _position += count;
    }
    std::span<const std::uint8_t> take(std::uint64_t count) {
        const std::uint64_t from = _position;
        skip(count);
        return _data.subspan(from, count);
    }
    std::uint16_t bigEndian16() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    std::uint32_t bigEndian32() {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) value = value << 8 | byte();
        return value;
    }
    /// At most four bytes, so at most 28 bits.
    std::uint32_t variableLengthQuantity() {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        throw MIDIFileError::malformedVariableLengthQuantity();
    }
    /// Moves past `tag` when the next four bytes are it; otherwise throws `error`.
    void expect(const char (&tag)[5], const MIDIFileError& error) {
        if (_data.size() - std::min<std::uint64_t>(_position, _data.size()) < 4) throw error;
        for (std::uint64_t k = 0; k < 4; ++k)
            if (_data[_position + k] != static_cast<std::uint8_t>(tag[k])) throw error;
        _position += 4;
    }

private:
    std::span<const std::uint8_t> _data;
    std::uint64_t _position = 0;
};

/// A channel event that builds itself straight into the track's storage
/// (`events.emplace_back(ChannelEvent{...})`): the model's event holds a
/// variant holding a variant, and moving one in costs a visit of each.
struct ChannelEvent {
    double beat;
    int trackIndex;
    std::uint8_t status, data1, data2;

    operator MIDIFileEvent() const {
        return {beat, trackIndex,
                MIDIFileEventKind(std::in_place_type<MIDIMessage>, MIDIMessage::fromBytes, status, data1, data2)};
    }
};

MIDIFileTrack parseTrack(ByteReader& in, int index, int ticksPerQuarter) {
    in.expect("MTrk", MIDIFileError::missingTrackHeader(index));
    const std::uint64_t length = in.bigEndian32();
    const std::uint64_t end = in.position() + length;
    if (end > in.size()) throw MIDIFileError::trackTruncated(index);

    MIDIFileTrack track{.index = index, .name = std::nullopt, .events = {}};
    // Room for a track's events in one step, reserved only once the length
    // has proved to lie within the data. A channel event under running
    // status with a one-byte delta, the densest usual form, takes three
    // bytes. Capped, so that a long track of few events (its bytes in SysEx,
    // say) does not reserve many times the file's size.
    track.events.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length / 3, 1 << 16)));
    std::uint64_t ticks = 0;
    const double reciprocal = 1.0 / ticksPerQuarter;
    std::uint8_t runningStatus = 0;  // 0: none; a status byte has bit 7 set
    while (in.position() < end) {
        ticks += in.variableLengthQuantity();
        const double beat = static_cast<double>(ticks) * reciprocal;
        const std::uint8_t s = in.peek();
        if (s == 0xF0 || s == 0xF7) {
            in.byte();
            const std::uint64_t n = in.variableLengthQuantity();
            if (in.position() + n > end) throw MIDIFileError::trackTruncated(index);
            in.skip(n);
            runningStatus = 0;
            continue;
        }
        if (s == 0xFF) {
            in.byte();
            const std::uint8_t type = in.byte();
            const std::uint64_t n = in.variableLengthQuantity();
            if (in.position() + n > end) throw MIDIFileError::trackTruncated(index);
            runningStatus = 0;
            if (std::optional<MIDIFileEventKind> kind = metaKind(type, in.take(n))) {
                if (const auto* name = kind->as<MIDIFileEventKind::TrackName>(); name != nullptr && !track.name)
                    track.name = name->text;
                track.events.push_back({beat, index, std::move(*kind)});
            }
            continue;
        }
        std::uint8_t status;
        if (s & 0x80) {
            if (s >= 0xF1 && s <= 0xF6) throw MIDIFileError::unsupportedSystemCommonStatus(index, s);
            in.byte();
            status = s;
            runningStatus = s;
        } else {
            if (runningStatus == 0) throw MIDIFileError::missingRunningStatus(index);
            status = runningStatus;
        }
        const std::uint8_t data1 = in.byte();
        const std::uint8_t data2 = status >= 0xC0 && status <= 0xDF ? 0 : in.byte();
        track.events.emplace_back(ChannelEvent{beat, index, status, data1, data2});
    }
    // An event that ran past the declared end does not move the next track.
    in.moveTo(end);
    return track;
}

}  // namespace

std::vector<MIDIFileEvent> MIDIFileTrack::channelEvents() const {
    std::vector<MIDIFileEvent> out;
    for (const MIDIFileEvent& e : events)
        if (e.isChannelMessage()) out.push_back(e);
    return out;
}

MIDIFile MIDIFile::parse(std::span<const std::uint8_t> data) {
    ByteReader in(data);
    in.expect("MThd", MIDIFileError::notAStandardMIDIFile());
    const std::uint32_t headerLength = in.bigEndian32();
    if (headerLength != 6) throw MIDIFileError::invalidHeaderLength(headerLength);
    const int format = in.bigEndian16();
    if (format > 1) throw MIDIFileError::unsupportedFormat(format);
    const int trackCount = in.bigEndian16();
    if (trackCount == 0) throw MIDIFileError::noTracks();
    const std::uint16_t division = in.bigEndian16();
    if (division & 0x8000) throw MIDIFileError::unsupportedDivision();
    if (division == 0) throw MIDIFileError::invalidDivision();

    MIDIFile file{.format = format, .ticksPerQuarter = division, .tracks = {}};
    // Every track takes at least eight bytes: a header declaring more tracks
    // than the data can hold reserves no more than the data could.
    file.tracks.reserve(std::min<std::uint64_t>(trackCount, (in.size() - in.position()) / 8));
    for (int index = 0; index < trackCount; ++index)
        file.tracks.push_back(parseTrack(in, index, division));
    return file;
}

MIDIFile MIDIFile::read(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = platform::readOutsideFile(path, maxFileBytes);
    } catch (const platform::OutsideFileError& error) {
        throw MIDIFileError::fileReadFailed(path.string(), error.detail());
    }
    return parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<MIDIFileEvent> MIDIFile::allEvents() const {
    std::size_t total = 0;
    for (const MIDIFileTrack& track : tracks) total += track.events.size();
    std::vector<MIDIFileEvent> events;
    events.reserve(total);
    for (const MIDIFileTrack& track : tracks) events.insert(events.end(), track.events.begin(), track.events.end());
    // Concatenated in track order, so a stable sort by beat leaves one beat's
    // events by track, and one track's in file order.
    std::stable_sort(events.begin(), events.end(),
                     [](const MIDIFileEvent& a, const MIDIFileEvent& b) { return a.beat < b.beat; });
    return events;
}

std::vector<MIDIFileEvent> MIDIFile::allChannelEvents() const {
    std::vector<MIDIFileEvent> events = allEvents();
    std::erase_if(events, [](const MIDIFileEvent& e) { return !e.isChannelMessage(); });
    return events;
}

std::vector<MIDIFileEvent> MIDIFile::tempoMap() const {
    std::vector<MIDIFileEvent> events = allEvents();
    std::erase_if(events, [](const MIDIFileEvent& e) { return e.kind.tag() != MIDIFileEventKind::Tag::tempo; });
    return events;
}

double MIDIFile::totalBeats() const noexcept {
    double beats = 0.0;
    for (const MIDIFileTrack& track : tracks) beats = std::max(beats, track.lastBeat());
    return beats;
}

}  // namespace brellin
