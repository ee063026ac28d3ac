#include "Platform/Midi/MidiByteStream.h"

#include "Platform/Midi/MidiWords.h"

namespace platform::midi {

void MidiByteDecoder::decode(std::span<const std::uint8_t> bytes, MidiPacketList& out) {
    for (const std::uint8_t b : bytes)
        byte(b, out);
    flushSysEx(out);
}

void MidiByteDecoder::reset() noexcept {
    _running = 0;
    _dataHave = 0;
    _inSysEx = false;
    _sysexStarted = false;
    _pendingCount = 0;
    _sysexWords.clear();
}

void MidiByteDecoder::byte(std::uint8_t b, MidiPacketList& out) {
    if (b >= 0xF8) {
        // Real time: passes through a message or a SysEx without touching it.
        // What the SysEx cut so far leaves first, keeping word order.
        flushSysEx(out);
        const std::uint32_t word = messageWord(b, 0, 0);
        out.add(std::span(&word, 1));
        return;
    }
    if (_inSysEx) {
        if (b < 0x80) {
            sysexByte(b);
            return;
        }
        endSysEx(out);
        if (b == 0xF7)
            return;
    }
    if (b == 0xF0) {
        _inSysEx = true;
        _sysexStarted = false;
        _pendingCount = 0;
        _running = 0;
        return;
    }
    if (b >= 0x80) {
        _dataHave = 0;
        if (b == 0xF7) {  // an end with no SysEx open
            _running = 0;
            return;
        }
        _running = b;
    } else {
        if (_running == 0)
            return;  // a data byte with no status to belong to
        _data[_dataHave++] = b;
    }
    const std::size_t length = messageLength(_running);
    if (_dataHave + 1 < length)
        return;
    const std::uint32_t word = messageWord(_running, _dataHave > 0 ? _data[0] : 0, _dataHave > 1 ? _data[1] : 0);
    out.add(std::span(&word, 1));
    _dataHave = 0;
    // Channel messages keep their status for the next data bytes; system
    // common messages end it.
    if (_running >= 0xF0)
        _running = 0;
}

void MidiByteDecoder::sysexByte(std::uint8_t b) {
    // Six bytes wait until a seventh shows the SysEx goes on, so a short one
    // read whole is one complete packet.
    if (_pendingCount == _pending.size()) {
        const std::size_t at = _sysexWords.size();
        _sysexWords.resize(at + 2);
        writeSysExPacket(_sysexStarted ? SysExPacketStatus::continues : SysExPacketStatus::start, _pending,
                         _sysexWords.data() + at);
        _sysexStarted = true;
        _pendingCount = 0;
    }
    _pending[_pendingCount++] = b;
}

void MidiByteDecoder::endSysEx(MidiPacketList& out) {
    const std::size_t at = _sysexWords.size();
    _sysexWords.resize(at + 2);
    writeSysExPacket(_sysexStarted ? SysExPacketStatus::end : SysExPacketStatus::complete,
                     std::span(_pending.data(), _pendingCount), _sysexWords.data() + at);
    _inSysEx = false;
    _sysexStarted = false;
    _pendingCount = 0;
    flushSysEx(out);
}

void MidiByteDecoder::flushSysEx(MidiPacketList& out) {
    if (_sysexWords.empty())
        return;
    out.add(_sysexWords);
    _sysexWords.clear();
}

namespace {

// Words a packet of each type takes, from the packet format's table.
constexpr std::size_t wordsOfType(std::uint32_t type) noexcept {
    constexpr std::size_t sizes[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    return sizes[type & 0xF];
}

}  // namespace

std::vector<std::vector<std::uint8_t>> messagesFromWords(std::span<const std::uint32_t> words) {
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<std::uint8_t> sysex;
    bool sysexOpen = false;
    const auto closeSysEx = [&] {
        sysex.push_back(0xF7);
        messages.push_back(std::move(sysex));
        sysex.clear();
        sysexOpen = false;
    };
    for (std::size_t i = 0; i < words.size(); i += wordsOfType(wordType(words[i]))) {
        const std::uint32_t word = words[i];
        const std::uint32_t type = wordType(word);
        if (type == systemWordType || type == channelVoiceWordType) {
            const std::uint8_t status = wordStatus(word);
            const std::size_t length = messageLength(status);
            const bool fitsType = type == systemWordType ? status >= 0xF0 : status >= 0x80 && status < 0xF0;
            if (length == 0 || !fitsType)
                continue;
            // On the wire any status but real time ends a SysEx, so the open
            // one is closed first and each event stays a whole message. Real
            // time may fall inside a SysEx: it leaves on its own and the SysEx
            // goes on whole.
            if (sysexOpen && status < 0xF8)
                closeSysEx();
            const std::uint8_t all[3] = {status, wordData1(word), wordData2(word)};
            messages.emplace_back(all, all + length);
        } else if (type == sysexWordType) {
            const SysExPacket packet = readSysExPacket(word, i + 1 < words.size() ? &words[i + 1] : nullptr);
            if (packet.status > static_cast<std::uint8_t>(SysExPacketStatus::end))
                continue;  // statuses past end mean nothing
            const auto status = static_cast<SysExPacketStatus>(packet.status);
            const bool opens = status == SysExPacketStatus::complete || status == SysExPacketStatus::start;
            if (opens && sysexOpen)
                closeSysEx();
            // A continue or end whose start went elsewhere still leaves framed,
            // so a receiver never reads its payload as stray data bytes.
            if (!sysexOpen) {
                sysex.assign(1, 0xF0);
                sysexOpen = true;
            }
            const auto payload = packet.payload();
            sysex.insert(sysex.end(), payload.begin(), payload.end());
            if (status == SysExPacketStatus::complete || status == SysExPacketStatus::end)
                closeSysEx();
        }
    }
    if (sysexOpen)
        messages.push_back(std::move(sysex));
    return messages;
}

}  // namespace platform::midi
