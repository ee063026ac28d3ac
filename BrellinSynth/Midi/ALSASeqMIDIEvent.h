#pragma once
// An event in the shape of the Linux ALSA sequencer's event kinds, converting
// into MIDIMessage. The sequencer's own fields are wider than MIDI's: channels
// are masked to four bits and bends clamped on the way in.
#include "BrellinSynth/Midi/MIDIMessage.h"

#include <cstdint>
#include <iosfwd>
#include <variant>

namespace brellin {

class ALSASeqMIDIEvent {
public:
    // Cases whose payload matches a MIDIMessage case share its type.
    using NoteOn = MIDIMessage::NoteOn;
    using NoteOff = MIDIMessage::NoteOff;
    using KeyPressure = MIDIMessage::PolyAftertouch;
    struct Controller {
        std::uint8_t channel = 0, param = 0, value = 0;
        friend bool operator==(const Controller&, const Controller&) = default;
    };
    using ProgramChange = MIDIMessage::ProgramChange;
    using ChannelPressure = MIDIMessage::Aftertouch;
    /// The sequencer's bend: centre 0, any machine-word value.
    struct PitchBend {
        std::uint8_t channel = 0;
        long value = 0;
        friend bool operator==(const PitchBend&, const PitchBend&) = default;
    };
    using SysEx = MIDIMessage::SysEx;
    using Clock = MIDIMessage::Clock;
    using Start = MIDIMessage::Start;
    using Continue = MIDIMessage::Continue;
    using Stop = MIDIMessage::Stop;
    using ActiveSensing = MIDIMessage::ActiveSensing;
    using Reset = MIDIMessage::Reset;

    using Value = std::variant<NoteOn, NoteOff, KeyPressure, Controller, ProgramChange, ChannelPressure, PitchBend,
                               SysEx, Clock, Start, Continue, Stop, ActiveSensing, Reset>;

    ALSASeqMIDIEvent() = default;
    ALSASeqMIDIEvent(Value value) : _value(std::move(value)) {}
    template <class Case>
        requires std::is_constructible_v<Value, Case&&> && (!std::is_same_v<std::remove_cvref_t<Case>, Value>) &&
                 (!std::is_same_v<std::remove_cvref_t<Case>, ALSASeqMIDIEvent>)
    ALSASeqMIDIEvent(Case&& c) : _value(std::forward<Case>(c)) {}

    const Value& value() const noexcept { return _value; }

    /// The same event as a message, read through MIDIMessage::from (so a
    /// note-on of velocity 0 becomes a note-off). The channel keeps its low
    /// four bits, and a bend is clamped to -8192...8191.
    MIDIMessage midiMessage() const;

    friend bool operator==(const ALSASeqMIDIEvent&, const ALSASeqMIDIEvent&) = default;

private:
    Value _value;
};

}  // namespace brellin
