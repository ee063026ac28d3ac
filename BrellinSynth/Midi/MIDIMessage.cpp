/*
 * Turns a message into packet words and into readable text, and defines the out-of-line byte
 * reader. The word path splits on whether the message is a SysEx: its payload goes to the
 * platform's SysEx writer, and everything else passes through bytes() into a single word.
 * umpWords() sizes its vector with umpWordCount() and fills it with writeUmpWords(), so those two
 * must agree for every message.
 */
#include "BrellinSynth/Midi/MIDIMessage.h"

#include "Platform/Midi/MidiWords.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <ostream>

namespace brellin {

namespace {

// Gathers the call operators of several lambdas into one object, so that std::visit picks by the
// alternative's type. An alternative no lambda accepts does not compile: a new case in Value needs
// its line in description().
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

MIDIMessage MIDIMessage::from(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
    return MIDIMessage(fromBytes, status, data1, data2);
}

std::size_t MIDIMessage::umpWordCount() const noexcept {
    if (const SysEx* s = as<SysEx>()) return platform::midi::sysexWordCount(s->bytes.size());
    return 1;
}

std::size_t MIDIMessage::writeUmpWords(std::span<std::uint32_t> out) const noexcept {
    // Must come before bytes(), which drops a SysEx payload.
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
        // Room for two digits and the terminator; the mask below keeps a value to two digits, so 5
        // gives "05".
        char text[4];
        std::snprintf(text, sizeof text, "%02X", v & 0xFF);
        return std::string(text);
    };
    // The int list widens the byte fields, so they print as numbers: {0, 60, 100} gives "(0, 60,
    // 100)".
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
                // Twenty bytes show sixteen and then " ...)"; exactly sixteen close with ")", and
                // an empty payload gives "sysex(0 bytes)".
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
