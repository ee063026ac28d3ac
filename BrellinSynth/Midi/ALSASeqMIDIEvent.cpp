/*
 * Turns a sequencer event, held as a variant, into a MIDIMessage. The branch for each alternative
 * is picked at compile time: channel events become a status byte and two data bytes, the second
 * being 0 where the kind has only one, and the remaining alternatives are handed to MIDIMessage as
 * they are.
 */
#include "BrellinSynth/Midi/ALSASeqMIDIEvent.h"

#include <algorithm>
#include <type_traits>

namespace brellin {

namespace {

// The kind fills the high four bits and the channel the low four: 0x90 with channel 2 gives 0x92.
// The mask keeps a larger channel from altering the kind.
std::uint8_t status(std::uint8_t kind, std::uint8_t channel) { return static_cast<std::uint8_t>(kind | (channel & 0x0F)); }

}  // namespace

MIDIMessage ALSASeqMIDIEvent::midiMessage() const {
    return std::visit(
        [](const auto& e) -> MIDIMessage {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, NoteOn>) return MIDIMessage::from(status(0x90, e.channel), e.note, e.velocity);
            else if constexpr (std::is_same_v<E, NoteOff>) return MIDIMessage::from(status(0x80, e.channel), e.note, e.velocity);
            else if constexpr (std::is_same_v<E, KeyPressure>) return MIDIMessage::from(status(0xA0, e.channel), e.note, e.pressure);
            else if constexpr (std::is_same_v<E, Controller>) return MIDIMessage::from(status(0xB0, e.channel), e.param, e.value);
            else if constexpr (std::is_same_v<E, ProgramChange>) return MIDIMessage::from(status(0xC0, e.channel), e.program, 0);
            else if constexpr (std::is_same_v<E, ChannelPressure>) return MIDIMessage::from(status(0xD0, e.channel), e.pressure, 0);
            else if constexpr (std::is_same_v<E, PitchBend>) {
                // Low seven bits, then bits 13-7 with bit 13 inverted: the
                // offset-binary form, by masks and shifts so negative values
                // need no rounding rule.
                const long v = std::clamp(e.value, -8192L, 8191L);
                // As d1, d2: -8192 gives 0x00, 0x00; 0 gives 0x00, 0x40; 8191 gives 0x7F, 0x7F.
                const auto d1 = static_cast<std::uint8_t>(v & 0x7F);
                const auto d2 = static_cast<std::uint8_t>(((v >> 7) & 0x7F) ^ 0x40);
                return MIDIMessage::from(status(0xE0, e.channel), d1, d2);
            } else {
                // SysEx and the real-time cases share MIDIMessage's types.
                return MIDIMessage(e);
            }
        },
        _value);
}

}  // namespace brellin
