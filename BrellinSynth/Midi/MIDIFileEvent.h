#pragma once
// One event of a Standard MIDI File as the model keeps it: a position in
// beats (quarter notes from the start), the track that holds it, and what it
// is: a channel message or one of the meta events worth keeping. Plain values.
#include "BrellinSynth/Midi/MIDIMessage.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brellin {

class MIDIFileEventKind {
public:
    struct Tempo {
        std::uint32_t microsecondsPerQuarter;
        friend bool operator==(const Tempo&, const Tempo&) = default;
    };
    struct TimeSignature {
        std::uint8_t numerator, denominatorPow2, midiClocksPerBeat, thirtySecondsPerQuarter;
        friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
    };
    /// Sharps above 0, flats below; mode 0 is major, 1 minor.
    struct KeySignature {
        std::int8_t sharpsFlats;
        std::uint8_t mode;
        friend bool operator==(const KeySignature&, const KeySignature&) = default;
    };
    /// A text-like meta, in UTF-8; `Meta` tells the kinds apart.
    template <int Meta>
    struct TextCase {
        std::string text;
        friend bool operator==(const TextCase&, const TextCase&) = default;
    };
    using TrackName = TextCase<0x03>;
    using InstrumentName = TextCase<0x04>;
    using Text = TextCase<0x01>;
    using Copyright = TextCase<0x02>;
    using Lyric = TextCase<0x05>;
    using Marker = TextCase<0x06>;
    using CuePoint = TextCase<0x07>;
    struct EndOfTrack {
        friend bool operator==(EndOfTrack, EndOfTrack) = default;
    };

    using Value = std::variant<MIDIMessage, Tempo, TimeSignature, KeySignature, TrackName, InstrumentName, Text,
                               Copyright, Lyric, Marker, CuePoint, EndOfTrack>;

    /// The case, numbered as Value's alternatives.
    enum class Tag : std::uint8_t {
        midi, tempo, timeSignature, keySignature, trackName, instrumentName, text, copyright, lyric, marker,
        cuePoint, endOfTrack,
    };

    MIDIFileEventKind() = default;
    MIDIFileEventKind(Value value) : _value(std::move(value)) {}
    template <class Case>
        requires MIDICaseOf<Case, Value, MIDIFileEventKind>
    MIDIFileEventKind(Case&& c) : _value(std::forward<Case>(c)) {}
    /// Builds the case in place, so that no payload is moved:
    /// `MIDIFileEventKind(std::in_place_type<MIDIMessage>, MIDIMessage::fromBytes, s, d1, d2)`.
    template <class Case, class... Args>
    explicit MIDIFileEventKind(std::in_place_type_t<Case> c, Args&&... args) : _value(c, std::forward<Args>(args)...) {}

    Tag tag() const noexcept { return static_cast<Tag>(_value.index()); }
    const Value& value() const noexcept { return _value; }
    template <class Case>
    const Case* as() const noexcept { return std::get_if<Case>(&_value); }

    /// Beats per minute of a tempo of non-zero length; none otherwise.
    std::optional<double> bpm() const noexcept;

    /// "tempo(500000)", "lyric(\"la\")", "noteOn(0, 60, 100)": for test failures.
    std::string description() const;

    friend bool operator==(const MIDIFileEventKind&, const MIDIFileEventKind&) = default;

private:
    Value _value;
};

std::ostream& operator<<(std::ostream& out, const MIDIFileEventKind& kind);

struct MIDIFileEvent {
    using Kind = MIDIFileEventKind;

    double beat = 0.0;
    int trackIndex = 0;
    MIDIFileEventKind kind;

    bool isChannelMessage() const noexcept { return kind.tag() == Kind::Tag::midi; }
    std::optional<MIDIMessage> midiMessage() const;

    friend bool operator==(const MIDIFileEvent&, const MIDIFileEvent&) = default;
};

std::ostream& operator<<(std::ostream& out, const MIDIFileEvent& event);

}  // namespace brellin
