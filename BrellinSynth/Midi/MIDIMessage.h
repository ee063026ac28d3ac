#pragma once
// The engine's typed MIDI 1.0 message. Every MIDI path speaks it: the MIDI
// client turns incoming packet words into messages and messages into outgoing
// words, and the controllers above read them. A plain value; nothing here
// blocks, locks or fails.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brellin {

class MIDIMessage {
public:
    // The cases, in the order of their index. Channels are 0...15 and data
    // values 0...127; the types do not enforce either.
    struct NoteOn {
        std::uint8_t channel = 0, note = 0, velocity = 0;
        friend bool operator==(const NoteOn&, const NoteOn&) = default;
    };
    struct NoteOff {
        std::uint8_t channel = 0, note = 0, velocity = 0;
        friend bool operator==(const NoteOff&, const NoteOff&) = default;
    };
    struct ControlChange {
        std::uint8_t channel = 0, controller = 0, value = 0;
        friend bool operator==(const ControlChange&, const ControlChange&) = default;
    };
    /// Bend relative to the centre, -8192...8191; 0 is no bend.
    struct PitchBend {
        std::uint8_t channel = 0;
        std::int16_t value = 0;
        friend bool operator==(const PitchBend&, const PitchBend&) = default;
    };
    struct ProgramChange {
        std::uint8_t channel = 0, program = 0;
        friend bool operator==(const ProgramChange&, const ProgramChange&) = default;
    };
    /// Channel pressure.
    struct Aftertouch {
        std::uint8_t channel = 0, pressure = 0;
        friend bool operator==(const Aftertouch&, const Aftertouch&) = default;
    };
    /// Key pressure.
    struct PolyAftertouch {
        std::uint8_t channel = 0, note = 0, pressure = 0;
        friend bool operator==(const PolyAftertouch&, const PolyAftertouch&) = default;
    };
    /// The data bytes between F0 and F7; the framing bytes are not held.
    struct SysEx {
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const SysEx&, const SysEx&) = default;
    };
    /// Any status no other case covers, kept verbatim.
    struct Other {
        std::uint8_t status = 0, data1 = 0, data2 = 0;
        friend bool operator==(const Other&, const Other&) = default;
    };
    struct Clock { friend bool operator==(Clock, Clock) = default; };
    struct Start { friend bool operator==(Start, Start) = default; };
    struct Continue { friend bool operator==(Continue, Continue) = default; };
    struct Stop { friend bool operator==(Stop, Stop) = default; };
    struct ActiveSensing { friend bool operator==(ActiveSensing, ActiveSensing) = default; };
    struct Reset { friend bool operator==(Reset, Reset) = default; };

    using Value = std::variant<NoteOn, NoteOff, ControlChange, PitchBend, ProgramChange, Aftertouch, PolyAftertouch,
                               SysEx, Other, Clock, Start, Continue, Stop, ActiveSensing, Reset>;

    /// The case, numbered as Value's alternatives.
    enum class Kind : std::uint8_t {
        noteOn, noteOff, controlChange, pitchBend, programChange, aftertouch, polyAftertouch,
        sysex, other, clock, start, continue_, stop, activeSensing, reset,
    };

    /// A status byte and its two data bytes, as the three-byte form carries them.
    struct Bytes {
        std::uint8_t status = 0, data1 = 0, data2 = 0;
        friend bool operator==(const Bytes&, const Bytes&) = default;
    };

    /// noteOn(0, 0, 0), so that messages can sit in preallocated storage.
    MIDIMessage() = default;
    MIDIMessage(Value value) : _value(std::move(value)) {}
    template <class Case>
        requires std::is_constructible_v<Value, Case&&> && (!std::is_same_v<std::remove_cvref_t<Case>, Value>) &&
                 (!std::is_same_v<std::remove_cvref_t<Case>, MIDIMessage>)
    MIDIMessage(Case&& c) : _value(std::forward<Case>(c)) {}

    static MIDIMessage noteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) { return NoteOn{channel, note, velocity}; }
    static MIDIMessage noteOff(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) { return NoteOff{channel, note, velocity}; }
    static MIDIMessage controlChange(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) {
        return ControlChange{channel, controller, value};
    }
    static MIDIMessage pitchBend(std::uint8_t channel, std::int16_t value) { return PitchBend{channel, value}; }
    static MIDIMessage programChange(std::uint8_t channel, std::uint8_t program) { return ProgramChange{channel, program}; }
    static MIDIMessage aftertouch(std::uint8_t channel, std::uint8_t pressure) { return Aftertouch{channel, pressure}; }
    static MIDIMessage polyAftertouch(std::uint8_t channel, std::uint8_t note, std::uint8_t pressure) {
        return PolyAftertouch{channel, note, pressure};
    }
    static MIDIMessage sysex(std::vector<std::uint8_t> bytes) { return SysEx{std::move(bytes)}; }
    static MIDIMessage other(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) { return Other{status, data1, data2}; }
    static MIDIMessage clock() { return Clock{}; }
    static MIDIMessage start() { return Start{}; }
    static MIDIMessage continue_() { return Continue{}; }
    static MIDIMessage stop() { return Stop{}; }
    static MIDIMessage activeSensing() { return ActiveSensing{}; }
    static MIDIMessage reset() { return Reset{}; }

    /// Reads a status byte and two data bytes. Never fails: a status without
    /// a case of its own (a data byte included; there is no running status)
    /// is kept as `Other`. Data bytes are taken unmasked, and a note-on of
    /// velocity 0 reads as a note-off.
    static MIDIMessage from(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;

    /// The three-byte form. A missing data byte is 0; a SysEx reads (F0, 0, 0)
    /// and is never sent this way. The channel is or-ed into the status byte
    /// unmasked, and a bend is encoded only for -8192...8191.
    Bytes bytes() const noexcept;

    /// Packet words for a MIDI 1.0 event list: one type-1 or type-2 word, or
    /// the type-3 packets of a SysEx (none for an empty one).
    std::vector<std::uint32_t> umpWords() const;
    /// How many words umpWords() holds.
    std::size_t umpWordCount() const noexcept;
    /// umpWords() into caller storage of at least umpWordCount() words;
    /// returns the words written.
    std::size_t writeUmpWords(std::span<std::uint32_t> out) const noexcept;

    Kind kind() const noexcept { return static_cast<Kind>(_value.index()); }
    const Value& value() const noexcept { return _value; }
    /// The payload when the message is that case, else null.
    template <class Case>
    const Case* as() const noexcept { return std::get_if<Case>(&_value); }

    /// "noteOn(0, 60, 100)", "pitchBend(0, -8192)", "sysex(3 bytes: 01 02 03)",
    /// "other(F2, 10, 20)", "clock": for logs and test failures.
    std::string description() const;

    friend bool operator==(const MIDIMessage&, const MIDIMessage&) = default;

private:
    Value _value;
};

std::ostream& operator<<(std::ostream& out, const MIDIMessage& message);

}  // namespace brellin
