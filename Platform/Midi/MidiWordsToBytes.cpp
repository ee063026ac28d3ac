/*
 * Writes packet words out as MIDI bytes, at most one finished event per call. convert returns as
 * soon as an event ends, so the caller comes back with the words from wordsRead on until none are
 * left. Whether a SysEx is open is the only state carried between calls, and it decides when F0
 * and F7 are added.
 */
#include "Platform/Midi/MidiWordsToBytes.h"

#include "Platform/Midi/MidiWords.h"

namespace platform::midi {

MidiWordsToBytes::Progress MidiWordsToBytes::convert(std::span<const std::uint32_t> words,
                                                     std::span<std::uint8_t> out) noexcept {
    Progress p;
    const auto room = [&] { return out.size() - p.bytesWritten; };
    const auto put = [&](std::uint8_t byte) { out[p.bytesWritten++] = byte; };
    while (p.wordsRead < words.size()) {
        const std::uint32_t word = words[p.wordsRead];
        const std::uint32_t type = wordType(word);
        if (type == systemWordType || type == channelVoiceWordType) {
            const std::uint8_t status = wordStatus(word);
            const std::size_t length = messageLength(status);
            if (length == 0) {
                ++p.wordsRead;
                continue;
            }
            // The F7 is an event of its own call and the word stays unread. With a SysEx open, a
            // note word 20903C40 first gives F7 with this word not counted, and the next call
            // gives 90 3C 40.
            if (_inSysEx) {
                if (room() < 1) return p;
                put(0xF7);
                _inSysEx = false;
                p.eventEnds = true;
                return p;
            }
            if (room() < length) return p;
            const std::uint8_t bytes[3] = {status, wordData1(word), wordData2(word)};
            for (std::size_t i = 0; i < length; ++i) put(bytes[i]);
            ++p.wordsRead;
            p.eventEnds = true;
            return p;
        }
        if (type != sysexWordType) {
            ++p.wordsRead;
            continue;
        }
        const bool hasSecond = p.wordsRead + 1 < words.size();
        const SysExPacket packet = readSysExPacket(word, hasSecond ? &words[p.wordsRead + 1] : nullptr);
        // A packet cut off by the end of the list counts as one word, so wordsRead never passes
        // words.size().
        const std::size_t packetWords = hasSecond ? 2 : 1;
        if (packet.status > static_cast<std::uint8_t>(SysExPacketStatus::end)) {
            p.wordsRead += packetWords;
            continue;
        }
        const auto status = static_cast<SysExPacketStatus>(packet.status);
        const bool opens = status == SysExPacketStatus::complete || status == SysExPacketStatus::start;
        if (opens && _inSysEx) {
            if (room() < 1) return p;
            put(0xF7);
            _inSysEx = false;
            p.eventEnds = true;
            return p;
        }
        const bool closes = status == SysExPacketStatus::complete || status == SysExPacketStatus::end;
        const bool needsF0 = !_inSysEx;
        // Checked for the whole packet before its first byte is put, so a packet is written
        // entirely or left unread for a call with more room. A complete packet of six bytes needs
        // 8, a continue inside an open SysEx needs 6.
        if (room() < packet.count + std::size_t{needsF0} + std::size_t{closes}) return p;
        if (needsF0) put(0xF0);
        for (std::uint8_t b : packet.payload()) put(b);
        p.wordsRead += packetWords;
        if (closes) {
            put(0xF7);
            _inSysEx = false;
            p.eventEnds = true;
            return p;
        }
        // No return here: the next packet joins the same event while words and room last. If
        // either runs out, eventEnds stays false and the next call goes on without a second F0.
        _inSysEx = true;
    }
    return p;
}

}  // namespace platform::midi
