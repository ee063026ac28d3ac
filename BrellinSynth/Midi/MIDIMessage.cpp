#include "BrellinSynth/Midi/MIDIMessage.h"

#include "Platform/Midi/MidiWords.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <ostream>

namespace brellin {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

MIDIMessage MIDIMessage::from(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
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
        case 0x9: return data2 == 0 ? MIDIMessage(NoteOff{channel, data1, 0}) : MIDIMessage(NoteOn{channel, data1, data2});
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

MIDIMessage::Bytes MIDIMessage::bytes() const noexcept {
    using B = Bytes;
    auto withChannel = [](std::uint8_t kind, std::uint8_t channel) { return static_cast<std::uint8_t>(kind | channel); };
    return std::visit(
        Overloaded{
            [&](const NoteOn& m) { return B{withChannel(0x90, m.channel), m.note, m.velocity}; },
            [&](const NoteOff& m) { return B{withChannel(0x80, m.channel), m.note, m.velocity}; },
            [&](const ControlChange& m) { return B{withChannel(0xB0, m.channel), m.controller, m.value}; },
            [&](const PitchBend& m) {
                // Masks and shifts, not division: the offset value is never
                // negative in range, and outside it the bits still wrap
                // rather than round toward zero.
                const int u = int{m.value} + 8192;
                return B{withChannel(0xE0, m.channel), static_cast<std::uint8_t>(u & 0x7F),
                         static_cast<std::uint8_t>(u >> 7 & 0x7F)};
            },
            [&](const ProgramChange& m) { return B{withChannel(0xC0, m.channel), m.program, 0}; },
            [&](const Aftertouch& m) { return B{withChannel(0xD0, m.channel), m.pressure, 0}; },
            [&](const PolyAftertouch& m) { return B{withChannel(0xA0, m.channel), m.note, m.pressure}; },
            [](const SysEx&) { return B{0xF0, 0, 0}; },
            [](const Other& m) { return B{m.status, m.data1, m.data2}; },
            [](Clock) { return B{0xF8, 0, 0}; },
            [](Start) { return B{0xFA, 0, 0}; },
            [](Continue) { return B{0xFB, 0, 0}; },
            [](Stop) { return B{0xFC, 0, 0}; },
            [](ActiveSensing) { return B{0xFE, 0, 0}; },
            [](Reset) { return B{0xFF, 0, 0}; },
        },
        _value);
}

std::size_t MIDIMessage::umpWordCount() const noexcept {
    if (const SysEx* s = as<SysEx>()) return platform::midi::sysexWordCount(s->bytes.size());
    return 1;
}

std::size_t MIDIMessage::writeUmpWords(std::span<std::uint32_t> out) const noexcept {
    if (const SysEx* s = as<SysEx>()) return platform::midi::writeSysExWords(s->bytes, out);
    const Bytes b = bytes();
    out[0] = platform::midi::messageWord(b.status, b.data1, b.data2);
    return 1;
}

std::vector<std::uint32_t> MIDIMessage::umpWords() const {
    std::vector<std::uint32_t> words(umpWordCount());
    writeUmpWords(words);
    return words;
}

std::string MIDIMessage::description() const {
    auto hex = [](unsigned v) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", v & 0xFF);
        return std::string(text);
    };
    auto numbers = [](std::initializer_list<int> values) {
        std::string text;
        for (int v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
        return "(" + text + ")";
    };
    return std::visit(
        Overloaded{
            [&](const NoteOn& m) { return "noteOn" + numbers({m.channel, m.note, m.velocity}); },
            [&](const NoteOff& m) { return "noteOff" + numbers({m.channel, m.note, m.velocity}); },
            [&](const ControlChange& m) { return "controlChange" + numbers({m.channel, m.controller, m.value}); },
            [&](const PitchBend& m) { return "pitchBend" + numbers({m.channel, m.value}); },
            [&](const ProgramChange& m) { return "programChange" + numbers({m.channel, m.program}); },
            [&](const Aftertouch& m) { return "aftertouch" + numbers({m.channel, m.pressure}); },
            [&](const PolyAftertouch& m) { return "polyAftertouch" + numbers({m.channel, m.note, m.pressure}); },
            [&](const SysEx& m) {
                // Long payloads show their first bytes only: enough to tell two apart in a failure.
                std::string text = "sysex(" + std::to_string(m.bytes.size()) + " bytes";
                const std::size_t shown = std::min<std::size_t>(m.bytes.size(), 16);
                for (std::size_t i = 0; i < shown; ++i) text += (i == 0 ? ": " : " ") + hex(m.bytes[i]);
                return text + (shown < m.bytes.size() ? " ...)" : ")");
            },
            [&](const Other& m) { return "other(" + hex(m.status) + ", " + hex(m.data1) + ", " + hex(m.data2) + ")"; },
            [](Clock) { return std::string("clock"); },
            [](Start) { return std::string("start"); },
            [](Continue) { return std::string("continue"); },
            [](Stop) { return std::string("stop"); },
            [](ActiveSensing) { return std::string("activeSensing"); },
            [](Reset) { return std::string("reset"); },
        },
        _value);
}

std::ostream& operator<<(std::ostream& out, const MIDIMessage& message) { return out << message.description(); }

}  // namespace brellin
