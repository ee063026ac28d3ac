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

/// A case payload that converts into `Wrapper`, a class around the variant
/// `Value`: anything the variant takes, other than the variant or the class.
template <class Case, class Value, class Wrapper>
concept MIDICaseOf = std::is_constructible_v<Value, Case&&> && !std::is_same_v<std::remove_cvref_t<Case>, Value> &&
                     !std::is_same_v<std::remove_cvref_t<Case>, Wrapper>;

class MIDIMessage {
public:
    // The cases, in the order of their index. Channels are 0...15 and data
    // values 0...127; the types do not enforce either. Plain aggregates with
    // no member initialisers (`NoteOn{}` is all zero): an initialiser inside
    // the enclosing class would leave the variant below not default-constructible.
    struct NoteOn {
        std::uint8_t channel, note, velocity;
        friend bool operator==(const NoteOn&, const NoteOn&) = default;
    };
    struct NoteOff {
        std::uint8_t channel, note, velocity;
        friend bool operator==(const NoteOff&, const NoteOff&) = default;
    };
    struct ControlChange {
        std::uint8_t channel, controller, value;
        friend bool operator==(const ControlChange&, const ControlChange&) = default;
    };
    /// Bend relative to the centre, -8192...8191; 0 is no bend.
    struct PitchBend {
        std::uint8_t channel;
        std::int16_t value;
        friend bool operator==(const PitchBend&, const PitchBend&) = default;
    };
    struct ProgramChange {
        std::uint8_t channel, program;
        friend bool operator==(const ProgramChange&, const ProgramChange&) = default;
    };
    /// Channel pressure.
    struct Aftertouch {
        std::uint8_t channel, pressure;
        friend bool operator==(const Aftertouch&, const Aftertouch&) = default;
    };
    /// Key pressure.
    struct PolyAftertouch {
        std::uint8_t channel, note, pressure;
        friend bool operator==(const PolyAftertouch&, const PolyAftertouch&) = default;
    };
    /// The data bytes between F0 and F7; the framing bytes are not held.
    struct SysEx {
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const SysEx&, const SysEx&) = default;
    };
    /// Any status no other case covers, kept verbatim.
    struct Other {
        std::uint8_t status, data1, data2;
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
        std::uint8_t status, data1, data2;
        friend bool operator==(const Bytes&, const Bytes&) = default;
    };

    /// noteOn(0, 0, 0), so that messages can sit in preallocated storage.
    MIDIMessage() = default;
    MIDIMessage(Value value) : _value(std::move(value)) {}
    template <class Case>
        requires MIDICaseOf<Case, Value, MIDIMessage>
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
    /// The same reading as from(), as a constructor, so that a decoder can
    /// build messages in place: `out.emplace_back(MIDIMessage::fromBytes, s, d1, d2)`.
    struct FromBytes {};
    static constexpr FromBytes fromBytes{};
    MIDIMessage(FromBytes, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
        : _value(valueFrom(status, data1, data2)) {}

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
    static Value valueFrom(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;

    Value _value;
};

std::ostream& operator<<(std::ostream& out, const MIDIMessage& message);

// Inline: the packet decoder builds every channel and system message through it.
inline MIDIMessage::Value MIDIMessage::valueFrom(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
    switch (status) {
        case 0xF8: return Clock{};
        case 0xFA: return Start{};
        case 0xFB: return Continue{};
        case 0xFC: return Stop{};
        case 0xFE: return ActiveSensing{};
        case 0xFF: return Reset{};
        default: break;
    }
    if (status < 0x80 || status >= 0xF0) return Other{status, data1, data2};
    const std::uint8_t channel = status & 0x0F;
    switch (status >> 4) {
        case 0x8: return NoteOff{channel, data1, data2};
        case 0x9: return data2 == 0 ? Value(NoteOff{channel, data1, 0}) : Value(NoteOn{channel, data1, data2});
        case 0xA: return PolyAftertouch{channel, data1, data2};
        case 0xB: return ControlChange{channel, data1, data2};
        case 0xC: return ProgramChange{channel, data1};
        case 0xD: return Aftertouch{channel, data1};
        default: {
            // Fourteen bits, least significant seven first, centred at 8192.
            const int raw = int{data2} << 7 | int{data1};
            return PitchBend{channel, static_cast<std::int16_t>(raw - 8192)};
        }
    }
}

// Inline, a switch on the case: file writers and the packet encoder call it
// once a message, and a visit through the variant's table costs more than
// the bytes it returns.
inline MIDIMessage::Bytes MIDIMessage::bytes() const noexcept {
    const auto withChannel = [](std::uint8_t kind, std::uint8_t channel) {
        return static_cast<std::uint8_t>(kind | channel);
    };
    switch (kind()) {
        case Kind::noteOn: {
            const NoteOn& m = *std::get_if<NoteOn>(&_value);
            return {withChannel(0x90, m.channel), m.note, m.velocity};
        }
        case Kind::noteOff: {
            const NoteOff& m = *std::get_if<NoteOff>(&_value);
            return {withChannel(0x80, m.channel), m.note, m.velocity};
        }
        case Kind::controlChange: {
            const ControlChange& m = *std::get_if<ControlChange>(&_value);
            return {withChannel(0xB0, m.channel), m.controller, m.value};
        }
        case Kind::pitchBend: {
            const PitchBend& m = *std::get_if<PitchBend>(&_value);
            // Masks and shifts, not division: the offset value is never
            // negative in range, and outside it the bits still wrap rather
            // than round toward zero.
            const int u = int{m.value} + 8192;
            return {withChannel(0xE0, m.channel), static_cast<std::uint8_t>(u & 0x7F),
                    static_cast<std::uint8_t>(u >> 7 & 0x7F)};
        }
        case Kind::programChange: {
            const ProgramChange& m = *std::get_if<ProgramChange>(&_value);
            return {withChannel(0xC0, m.channel), m.program, 0};
        }
        case Kind::aftertouch: {
            const Aftertouch& m = *std::get_if<Aftertouch>(&_value);
            return {withChannel(0xD0, m.channel), m.pressure, 0};
        }
        case Kind::polyAftertouch: {
            const PolyAftertouch& m = *std::get_if<PolyAftertouch>(&_value);
            return {withChannel(0xA0, m.channel), m.note, m.pressure};
        }
        case Kind::sysex: return {0xF0, 0, 0};
        case Kind::other: {
            const Other& m = *std::get_if<Other>(&_value);
            return {m.status, m.data1, m.data2};
        }
        case Kind::clock: return {0xF8, 0, 0};
        case Kind::start: return {0xFA, 0, 0};
        case Kind::continue_: return {0xFB, 0, 0};
        case Kind::stop: return {0xFC, 0, 0};
        case Kind::activeSensing: return {0xFE, 0, 0};
        case Kind::reset: return {0xFF, 0, 0};
    }
    return {0xFF, 0, 0};  // every case returns above
}

}  // namespace brellin
