#include "BrellinSynth/Midi/MIDIPacketDecoder.h"

#include "Platform/Log.h"
#include "Platform/Midi/MidiWords.h"

#include <algorithm>
#include <string>

namespace brellin {

namespace mw = platform::midi;

MIDIPacketDecoder::MIDIPacketDecoder(std::size_t sysexLimit) : _limit(std::max<std::size_t>(sysexLimit, 1)) {}

std::vector<MIDIMessage> MIDIPacketDecoder::decode(std::span<const std::uint32_t> words) {
    std::vector<MIDIMessage> out;
    decode(words, out);
    return out;
}

void MIDIPacketDecoder::decode(std::span<const std::uint32_t> words, std::vector<MIDIMessage>& out) {
    const std::size_t n = words.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint32_t word = words[i];
        const std::uint32_t type = mw::wordType(word);
        if (type == mw::systemWordType || type == mw::channelVoiceWordType) {
            out.push_back(MIDIMessage::from(mw::wordStatus(word), mw::wordData1(word), mw::wordData2(word)));
            i += 1;
            continue;
        }
        if (type != mw::sysexWordType) {
            i += 1;
            continue;
        }
        const mw::SysExPacket packet = mw::readSysExPacket(word, i + 1 < n ? &words[i + 1] : nullptr);
        i += 2;
        switch (static_cast<mw::SysExPacketStatus>(packet.status)) {
            case mw::SysExPacketStatus::complete: {
                const auto bytes = packet.payload();
                out.push_back(MIDIMessage::SysEx{{bytes.begin(), bytes.end()}});
                _dropping = false;
                break;
            }
            case mw::SysExPacketStatus::start:
                _accumulator.clear();
                _dropping = false;
                append(packet.payload());
                break;
            case mw::SysExPacketStatus::continues:
                if (!_dropping) append(packet.payload());
                break;
            case mw::SysExPacketStatus::end:
                if (_dropping) break;
                append(packet.payload());
                if (_dropping) break;
                out.push_back(MIDIMessage::SysEx{std::move(_accumulator)});
                _accumulator = {};
                break;
            default: break;
        }
    }
}

void MIDIPacketDecoder::append(std::span<const std::uint8_t> chunk) {
    const std::size_t needed = _accumulator.size() + chunk.size();
    if (needed > _limit) {
        drop();
        return;
    }
    // Grow by doubling, but never past the limit: the plain vector growth
    // could reserve up to twice the bound for a message that stays within it.
    if (needed > _accumulator.capacity())
        _accumulator.reserve(std::min(_limit, std::max({needed, _accumulator.capacity() * 2, std::size_t{64}})));
    _accumulator.insert(_accumulator.end(), chunk.begin(), chunk.end());
}

void MIDIPacketDecoder::drop() {
    ++_dropped;
    _dropping = true;
    // Give the memory back: a sender that overflowed once may never end.
    std::vector<std::uint8_t>().swap(_accumulator);
    platform::logLine("[Brellin] Warning: a MIDI System Exclusive message grew past " + std::to_string(_limit) +
                      " bytes and was dropped; its remaining packets are ignored until the next message starts (" +
                      std::to_string(_dropped) + " dropped so far)");
}

void MIDIPacketDecoder::reset() noexcept {
    std::vector<std::uint8_t>().swap(_accumulator);
    _dropping = false;
}

}  // namespace brellin
