#include "BrellinSynth/Midi/MIDIPacketDecoder.h"

#include "Platform/Log.h"
#include "Platform/Midi/MidiWords.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace brellin {

namespace mw = platform::midi;

namespace {
// Storage a finished message leaves behind for the next one.
constexpr std::size_t retainedCapacity = 64 * 1024;
}  // namespace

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
            out.emplace_back(MIDIMessage::fromBytes, mw::wordStatus(word), mw::wordData1(word), mw::wordData2(word));
            i += 1;
        } else if (type == mw::sysexWordType) {
            i = decodeSysExPackets(words, i, out);
        } else {
            i += 1;
        }
    }
}

std::size_t MIDIPacketDecoder::decodeSysExPackets(std::span<const std::uint32_t> words, std::size_t i,
                                                  std::vector<MIDIMessage>& out) {
    // A run of packets in a loop of its own, the pending size in a local
    // (as a member it would be reloaded after every byte store into the
    // buffer, which may alias it), and the continue packet that fits taken
    // without a call: everything else goes out of line, so that the loop
    // keeps its state in registers.
    std::size_t size = _size;
    const std::size_t n = words.size();
    for (; i < n && mw::wordType(words[i]) == mw::sysexWordType; i += 2) {
        const mw::SysExPacket packet = mw::readSysExPacket(words[i], i + 1 < n ? &words[i + 1] : nullptr);
        if (packet.status == static_cast<std::uint8_t>(mw::SysExPacketStatus::continues) && !_dropping &&
            size + mw::sysexBytesPerPacket <= _capacity && size + packet.count <= _limit) {
            std::memcpy(_buffer.get() + size, packet.bytes.data(), mw::sysexBytesPerPacket);
            size += packet.count;
            continue;
        }
        size = decodeSysExPacket(packet, size, out);
    }
    _size = size;
    // A packet cut short by the end of the list still counts two words.
    return std::min(i, n);
}

std::size_t MIDIPacketDecoder::decodeSysExPacket(const mw::SysExPacket& packet, std::size_t size,
                                                 std::vector<MIDIMessage>& out) {
    switch (static_cast<mw::SysExPacketStatus>(packet.status)) {
        case mw::SysExPacketStatus::complete:
            // The bound holds for a message of one packet as for an accumulated
            // one; a pending message it interrupts is left as it was.
            if (packet.count > _limit)
                countDrop("of " + std::to_string(packet.count) + " bytes is longer than " + std::to_string(_limit) +
                          " and was dropped");
            else
                out.emplace_back(MIDIMessage::SysEx{{packet.bytes.begin(), packet.bytes.begin() + packet.count}});
            _dropping = false;
            return size;
        case mw::SysExPacketStatus::start:
            _dropping = false;
            return append(0, packet.bytes.data(), packet.count);
        case mw::SysExPacketStatus::continues:
            return _dropping ? size : append(size, packet.bytes.data(), packet.count);
        case mw::SysExPacketStatus::end:
            if (_dropping) return size;
            size = append(size, packet.bytes.data(), packet.count);
            if (_dropping) return size;
            out.emplace_back(MIDIMessage::SysEx{{_buffer.get(), _buffer.get() + size}});
            if (_capacity > retainedCapacity) release();
            return 0;
        default: return size;
    }
}

std::size_t MIDIPacketDecoder::append(std::size_t size, const std::uint8_t* bytes, std::size_t count) {
    if (size + count > _limit) {
        drop();
        return 0;
    }
    if (_capacity - size < mw::sysexBytesPerPacket) grow(size, size + count);
    // A whole packet's worth at once where it fits: a fixed-size copy the
    // compiler does in two moves instead of a call.
    if (_capacity - size >= mw::sysexBytesPerPacket)
        std::memcpy(_buffer.get() + size, bytes, mw::sysexBytesPerPacket);
    else
        std::memcpy(_buffer.get() + size, bytes, count);
    return size + count;
}

void MIDIPacketDecoder::grow(std::size_t size, std::size_t needed) {
    // Doubling, but never past the limit: plain vector growth could reserve
    // up to twice the bound for a message that stays within it.
    const std::size_t capacity = std::min(_limit, std::max({needed, _capacity * 2, std::size_t{256}}));
    if (capacity <= _capacity) return;
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size > 0) std::memcpy(buffer.get(), _buffer.get(), size);
    _buffer = std::move(buffer);
    _capacity = capacity;
}

void MIDIPacketDecoder::release() noexcept {
    _buffer.reset();
    _size = 0;
    _capacity = 0;
}

void MIDIPacketDecoder::drop() {
    _dropping = true;
    // Give the memory back: a sender that overflowed once may never end.
    release();
    countDrop("grew past " + std::to_string(_limit) +
              " bytes and was dropped; its remaining packets are ignored until the next message starts");
}

void MIDIPacketDecoder::countDrop(const std::string& what) {
    ++_dropped;
    platform::logLine("[Brellin] Warning: a MIDI System Exclusive message " + what + " (" + std::to_string(_dropped) +
                      " dropped so far)");
}

void MIDIPacketDecoder::reset() noexcept {
    release();
    _dropping = false;
}

}  // namespace brellin
